// Writes the seed inputs of the save container fuzz target into the folder
// named on the command line: a binary and a text-form save of a small record,
// and a text-form save whose name holds "%savegame".
#include <filesystem>
#include <fstream>
#include <string>

#include "Game/save/LoadSave.h"

namespace {

void Write(const std::filesystem::path& dir, const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::string text =
        "%savegame\n{\n\tversion 1\n\tgame-action \"map\"\n\t%script {\n\t}\n\t%map\n\t{\n\t\t%script {\n\t\t}\n\t}\n"
        "\t%scenar {\n\t}\n}\n";
    Write(dir, "text.sav", MakeSaveContainer({false, "20240102T030405", "text", text}));
    Write(dir, "binary.sav", MakeSaveContainer({true, "20240102T030405", "binary", text}));
    // A name that holds the record's keyword, as a text-form file can have it.
    Write(dir, "keyword-name.sav", "20240102T030405\nmy %savegame\n" + text);
    return 0;
}
