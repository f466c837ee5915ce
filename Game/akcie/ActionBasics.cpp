#include "Game/akcie/ActionImpl.h"
#include "Game/akcie/ActionRegistry.h"

void RegisterBasicActions() {}
