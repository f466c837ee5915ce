/*
 * Converts UTF-8 to game text; null gives empty text, and a failure returns the input.
 */
#include "GameText.h"

#include "platform/files/ospath.h"

std::string GameText(const char* utf8) {
    const std::string in = utf8 ? utf8 : "";
    std::string out;
    return dvfiles::OsToGame(in, out) ? out : in;
}
