/*
 * Defines the one global set of save-list hooks; both functions stay empty until assigned.
 */
#include "Game/core/SaveListHooks.h"

TSaveListHooks gSaveListHooks;
