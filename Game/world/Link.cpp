#include "Game/world/PropMap.h"
