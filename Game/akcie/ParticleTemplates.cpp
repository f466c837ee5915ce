// The pool and emitter templates are header-only; this unit keeps the header
// compiling on its own.
#include "Game/akcie/ParticleTemplates.h"
