#pragma once

#include <string>

// The game's own texts are Windows-1250 bytes; the sources are UTF-8. A text
// that has no Windows-1250 form is returned as it is.
std::string GameText(const char* utf8);
