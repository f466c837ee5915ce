#pragma once

#include <string>

class CDirLoader;

// What the command line asks for. Its words are separated by white space; each
// non-empty word loses its first character ("-w", "/w" and "xw" alike) and the
// rest is compared exactly: "w" runs in a window, "profile" shows the launcher.
// Other words are ignored.
struct TCommandLine {
    bool windowed = false;
    bool forceLauncher = false;
};
TCommandLine ReadCommandLine(const std::string& commandLine);
// The words after the program's name.
TCommandLine ReadCommandLine(int argc, const char* const* argv);

// The language named by the first word of the file "l" found through the
// loader: 0 (Slovak) when there is no such file, -1 for a code that is not a
// language's (logged).
int ReadLanguageFile(CDirLoader& loader);
