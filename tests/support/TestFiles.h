#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

// A fresh folder per test under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("dv_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        Living().push_back({::getpid(), path});
    }
    ~TempDir() {
        std::filesystem::remove_all(path);
        std::erase_if(Living(), [this](const auto& made) { return made.second == path; });
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;

    // Ends a death test's child as std::_Exit does, after removing the folders
    // this process made: its destructors do not run. A forked child's parent
    // keeps its own.
    [[noreturn]] static void ExitRemovingOwn(int code) {
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        for (const auto& [pid, made] : Living())
            if (pid == ::getpid()) std::filesystem::remove_all(made, ignored);
        std::_Exit(code);
    }

private:
    static std::vector<std::pair<pid_t, std::filesystem::path>>& Living() {
        static std::vector<std::pair<pid_t, std::filesystem::path>> living;
        return living;
    }
};

// A runtime folder inside folder for the programs a test runs, when the
// session names none (XDG_RUNTIME_DIR unset, as under CI): the sound
// libraries then keep their runtime files there, not in new folders under
// /tmp. Empty when the session has its own.
inline std::string PrivateRuntimeFolder(const std::filesystem::path& folder) {
    if (std::getenv("XDG_RUNTIME_DIR")) return {};
    const std::filesystem::path runtime = folder / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return runtime.string();
}

inline std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

// How many times the part occurs in the text, overlaps included.
inline size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A 32-bit little-endian value as the binary streams store it.
inline std::string Le32(int32_t n) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &n, 4);
    return s;
}
