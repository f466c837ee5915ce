#include "ConfigParseError.h"

CConfigParseError::CConfigParseError(const std::string& message, int line) : CExceptionBase(message), line(line) {}

CConfigParseError::CConfigParseError(const CConfigParseError& other) = default;
CConfigParseError& CConfigParseError::operator=(const CConfigParseError& other) = default;
CConfigParseError::~CConfigParseError() = default;
