#pragma once

#include <string_view>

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

// One line of the engine log that a node's load writes in pieces: while the
// scope is open, the pieces of this thread gather and reach the log in one
// write when it closes (also when the load throws, so before the loader says
// why). Pieces written with no scope open go to the log at once. An inner
// scope leaves the gathering to the outer one.
class DV_EXPORT CEngineLogLine {
public:
    CEngineLogLine();
    ~CEngineLogLine();
    CEngineLogLine(const CEngineLogLine&) = delete;
    CEngineLogLine& operator=(const CEngineLogLine&) = delete;

    // The text as log->LogText(text, indent) writes it; nothing for a null log.
    static void Add(CLogFile* log, std::string_view text, bool indent);

private:
    bool outer;
};
