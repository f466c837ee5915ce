#pragma once

#include "framework/LogFile.h"
#include "platform/dv_export.h"

// The log every engine line goes to: the one handed over with
// CEngine3D::SetEngineLog, else the library's own "log.txt".
DV_EXPORT CLogFile* EngineLog();

// Indents the engine log by n for a scope.
class CEngineLogIndent {
public:
    explicit CEngineLogIndent(int n) : log(EngineLog()), n(n) {
        if (log) log->IncIndent(n);
    }
    ~CEngineLogIndent() {
        if (log) log->DecIndent(n);
    }
    CEngineLogIndent(const CEngineLogIndent&) = delete;
    CEngineLogIndent& operator=(const CEngineLogIndent&) = delete;

private:
    CLogFile* log;
    int n;
};
