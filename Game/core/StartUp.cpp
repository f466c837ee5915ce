#include "Game/core/StartUp.h"

#include <memory>
#include <sstream>

#include "Game/core/TextTable.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"

TCommandLine ReadCommandLine(const std::string& commandLine) {
    TCommandLine result;
    std::istringstream words(commandLine);
    std::string word;
    while (words >> word) {
        const std::string rest = word.substr(1);
        if (rest == "w")
            result.windowed = true;
        else if (rest == "profile")
            result.forceLauncher = true;
    }
    return result;
}

TCommandLine ReadCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) (line += argv[i]) += ' ';
    return ReadCommandLine(line);
}

int ReadLanguageFile(CDirLoader& loader) {
    Handle fh = loader.FindFile("l");
    if (!fh.Valid()) return 0;
    char* data = nullptr;
    const int length = LoadFileIntoMemory(fh, &data, false);
    if (length < 0) return 0;
    std::unique_ptr<char[]> owner(data);
    std::istringstream words(std::string(data, static_cast<size_t>(length)));
    std::string code;
    words >> code;
    const int language = LanguageFromCode(code.c_str());
    if (language < 0) gLog->LogError("Language file %s names the unknown language \"%s\".\n", loader.Entry(fh).realPath.c_str(), code.c_str());
    return language;
}
