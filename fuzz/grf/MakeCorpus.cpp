// Writes the seed inputs of the group-file fuzz target into the folder named
// on the command line: well-formed files and a few damaged ones.
#include <filesystem>
#include <fstream>

#include "tests/support/GroupFileWriter.h"

namespace {

void Write(const std::filesystem::path& dir, const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::string valid =
        MakeGroupFile({{"walls\\rock.dds", std::string(40, '\x7f')}, {"readme.txt", "hello"}, {"empty", ""}}, "user");
    Write(dir, "valid.grf", valid);
    Write(dir, "empty.grf", MakeGroupFile({}));
    Write(dir, "low.grf", MakeGroupFile({{"low2_rock.tga", "ab"}, {"a\\b\\c\\d.wav", "cd"}}));
    Write(dir, "short.grf", valid.substr(0, 30));
    std::string count = valid;
    PutLE32(count, 4, 0xFFFFFFFFu);
    Write(dir, "count.grf", count);
    std::string offset = valid;
    PutLE32(offset, 24 + 15, 0x7FFFFFF0u);
    Write(dir, "offset.grf", offset);
    // Names that would lead out of the group file's folder.
    Write(dir, "climbing.grf", MakeGroupFile({{"music\\..\\..\\..\\secret.ogg", "not a sound"}}));
    Write(dir, "absolute.grf", MakeGroupFile({{"readme.txt", "hello"}, {"/etc/hostname", "x"}}));
    return 0;
}
