// Any bytes as a group file: it is either skipped whole or every entry it adds
// lies inside the file, loads exactly the bytes at its offset and is named
// below the group file's folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/DirLoader.h"
#include "framework/LogFile.h"

namespace {

uint32_t Word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

struct Workspace {
    Workspace() : log("/dev/null", false) {
        dir = std::filesystem::temp_directory_path() / ("dv_fuzz_grf_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        gLog = &log;
    }
    ~Workspace() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    CLogFile log;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Workspace workspace;
    std::ofstream(workspace.dir / "input.grf", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    // The loader indexes its working directory, the group file with it.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(workspace.dir);
    CDirLoader loader;
    size_t inside = 0;
    for (size_t i = 0; i < loader.entries.size(); ++i) {
        const TFileEntry& e = loader.entries[i];
        if (!e.groupFile) continue;
        ++inside;
        const std::string folder = (workspace.dir / "input").string() + "/";
        if (e.realPath.compare(0, folder.size(), folder) != 0 || e.realPath.find("/../") != std::string::npos)
            std::abort();
        if (e.length < 0 || uint64_t{e.offset} + static_cast<uint64_t>(e.length) > size) std::abort();
        char* out = nullptr;
        const int n = LoadFileIntoMemory(Handle{static_cast<int>(i), &loader}, &out, true);
        if (n != e.length + 1 || out[e.length] != '\0' ||
            std::memcmp(out, data + e.offset, static_cast<size_t>(e.length)))
            std::abort();
        delete[] out;
    }
    // Accepted whole, with the count it names, or not at all.
    if (loader.groupFiles.empty() ? inside != 0 : (size < 8 || inside != Word(data + 4))) std::abort();
    std::filesystem::current_path(old);
    return 0;
}
