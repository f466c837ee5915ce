#pragma once

#include "framework/LogFile.h"
#include "platform/dv_export.h"

// The log every engine line goes to: the one handed over with
// CEngine3D::SetEngineLog, else the library's own "log.txt".
DV_EXPORT CLogFile* EngineLog();
