#pragma once

#include <string>

#include "framework/Exceptions.h"
#include "platform/dv_export.h"

// Raised by the property-file reader: the message, the line it was found at
// (-1 when unknown) and a file name a caller may fill in before raising it again.
// Once a file is named, what() begins with it and the line: "file, line 3: ...".
class DV_EXPORT CConfigParseError : public CExceptionBase {
public:
    explicit CConfigParseError(const std::string& message, int line = -1);
    CConfigParseError(const CConfigParseError& other);
    CConfigParseError& operator=(const CConfigParseError& other);
    ~CConfigParseError() override;

    const char* what() const noexcept override;

    int line;
    std::string fileName;
};
