/*
 * Carries the line of a property-file error and, once a caller sets fileName, makes what() prefix
 * the file name and line.
 */
#include "ConfigParseError.h"

CConfigParseError::CConfigParseError(const std::string& message, int line) : CExceptionBase(message), line(line) {}

CConfigParseError::CConfigParseError(const CConfigParseError& other) = default;
CConfigParseError& CConfigParseError::operator=(const CConfigParseError& other) = default;
CConfigParseError::~CConfigParseError() = default;

const char* CConfigParseError::what() const noexcept {
    // Without a file name the base text is returned. With line -1 the built text starts "a.mnu: ",
    // then kind and message, then a blank line.
    if (fileName.empty()) return CExceptionBase::what();
    try {
        fullText = fileName;
        if (line >= 0) fullText += ", line " + std::to_string(line);
        fullText += ": ";
        fullText += kind;
        fullText += message;
        fullText += "\n\n";
    } catch (...) {
        return "CConfigParseError";
    }
    return fullText.c_str();
}
