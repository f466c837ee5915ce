/*
 * Default report manager: writes each failed check to the global log, or nothing when there is no
 * log. Every severity logs the message and locus; errors add a call-stack block, and critical
 * errors also add a block headed by the severity name.
 */
#include "Checks.h"

#include "LogFile.h"

CReportManager::~CReportManager() = default;

const char* CReportManager::SeverityName(int severity) {
    switch (severity) {
    case kCriticalError: return "Critical error";
    case kTrivialError: return "Trivial error";
    case kReport: return "Report";
    default: return "unknown";
    }
}

const char* CReportManager::GetName() { return "Default report manager"; }

void CReportManager::Report(int severity, const std::string& message, const char* locus) {
    if (!gLog) return;
    const char* name = SeverityName(severity);
    gLog->Log("%s: %s\n", name, message.c_str());
    gLog->Log("Locus: %s\n", locus);
    if (severity != kReport) gLog->Log("%s", (std::string(locus) + "\n\n" + message + "\n\nCall stack:\n").c_str());
    if (severity == kCriticalError)
        gLog->Log("%s", (std::string(name) + ":\n" + locus + "\n\n" + message + "\n\n").c_str());
}
