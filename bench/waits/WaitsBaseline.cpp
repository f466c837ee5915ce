// The baseline of a wait: what the wait must do at the least, written plainly.
// The files the game's wait opened are read with open/read/close, the images
// among them decoded by the game's own decoder (DDS by ours, the rest by
// stb_image), uploaded with glTexImage2D (mip levels as the file holds them,
// else made by glGenerateMipmap) and the scripts compiled by Ombric's
// compiler as the game compiles them, with a parent program. The script
// classes are registered and the OpenGL context made first, untimed: the game
// has them before any wait.

#include "Waits.h"

#include <epoxy/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "platform/d3d/core/ImageFile.h"
#include "tests/support/TestAssembly.h"
#include "../BenchClock.h"
#include "bench/PlainTarget.h"

namespace waits {

namespace fs = std::filesystem;

namespace {

struct TFile {
    std::string path;
    std::vector<char> bytes;
};

bool Extension(const std::string& path, std::initializer_list<std::string_view> extensions) {
    std::string e = fs::path(path).extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), e) != extensions.end();
}

bool IsImage(const std::string& path) { return Extension(path, {".dds", ".tga", ".bmp", ".jpg", ".jpeg", ".png"}); }
bool IsScript(const std::string& path) { return Extension(path, {".sc"}); }

bool ReadWhole(const std::string& path, std::vector<char>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    char chunk[64 * 1024];
    ssize_t n = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    ::close(fd);
    return n == 0;
}

// One timed pass over the files; the phases' real times, and the whole
// pass's real and processor time.
class CPass {
public:
    CPass(const std::vector<std::string>& files, TResults& results, const std::string& prefix)
        : results_(results), prefix_(prefix) {
        for (const std::string& file : files) files_.push_back({file, {}});
    }

    void Run(plaingl::PlainTarget& target, std::vector<std::unique_ptr<ombric::CProgram>>& chain) {
        const double real0 = WallSeconds(), cpu0 = CpuSeconds();
        Phase("read", [&] {
            for (TFile& f : files_) {
                if (!ReadWhole(f.path, f.bytes)) throw std::runtime_error("cannot read " + f.path);
                bytes_ += double(f.bytes.size());
            }
        });
        std::vector<dv::d3d::ImageFile> images;
        Phase("decode", [&] {
            for (const TFile& f : files_)
                if (IsImage(f.path)) {
                    dv::d3d::ImageFile image;
                    if (FAILED(dv::d3d::DecodeImage(f.bytes.data(), UINT(f.bytes.size()), image)))
                        throw std::runtime_error("cannot decode " + f.path);
                    images.push_back(std::move(image));
                }
        });
        std::vector<GLuint> textures(images.size());
        Phase("upload", [&] {
            target.MakeCurrent();
            if (!textures.empty()) glGenTextures(GLsizei(textures.size()), textures.data());
            for (size_t i = 0; i < images.size(); ++i) {
                const std::vector<dv::d3d::ImageLevel>& levels = images[i].faces.at(0);
                glBindTexture(GL_TEXTURE_2D, textures[i]);
                for (size_t level = 0; level < levels.size(); ++level)
                    glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, GLsizei(levels[level].width),
                                 GLsizei(levels[level].height * levels[level].depth), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                                 levels[level].argb.data());
                if (levels.size() == 1) glGenerateMipmap(GL_TEXTURE_2D);
            }
            glFinish();
        });
        std::vector<std::unique_ptr<ombric::CProgram>> programs;
        Phase("compile", [&] { Compile(chain, programs); });
        results_[prefix_ + "_real_ms"].push_back((WallSeconds() - real0) * 1e3);
        results_[prefix_ + "_cpu_ms"].push_back((CpuSeconds() - cpu0) * 1e3);
        results_[prefix_ + "_images"].push_back(double(images.size()));
        results_[prefix_ + "_scripts"].push_back(scripts_);
        results_[prefix_ + "_script_misses"].push_back(misses_);
        results_[prefix_ + "_files"].push_back(double(files_.size()));
        results_[prefix_ + "_kb"].push_back(bytes_ / 1024);
        if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
        // Children go before their parents.
        while (!programs.empty()) programs.pop_back();
    }

private:
    template <class Work>
    void Phase(const char* name, Work&& work) {
        const double start = WallSeconds();
        work();
        results_[prefix_ + "_" + name + "_ms"].push_back((WallSeconds() - start) * 1e3);
    }

    // The game's chain in its order with its parents when the wait compiled
    // it; then each other script under the first parent it compiles with:
    // the script compiled before it (a zone under its location, a place
    // under the map's), the game's program, the fight's.
    void Compile(std::vector<std::unique_ptr<ombric::CProgram>>& chain,
                 std::vector<std::unique_ptr<ombric::CProgram>>& programs) {
        std::vector<const TFile*> scripts;
        for (const TFile& f : files_)
            if (IsScript(f.path)) scripts.push_back(&f);
        auto source = [](const TFile& f) { return std::string(f.bytes.begin(), f.bytes.end()); };
        if (chain.empty()) {
            chain.resize(CDVGame::kScriptChain.size());
            for (size_t i = 0; i < chain.size(); ++i) {
                const CDVGame::TChainEntry& entry = CDVGame::kScriptChain[i];
                auto it = std::find_if(scripts.begin(), scripts.end(), [&](const TFile* f) {
                    return fs::path(f->path).filename().string() == entry.file;
                });
                if (it == scripts.end()) throw std::runtime_error(std::string("the wait read no ") + entry.file);
                chain[i] = CompileProgram(entry.file, source(**it),
                                          entry.parent < 0 ? nullptr : chain[size_t(entry.parent)].get());
                scripts.erase(it);
                ++scripts_;
            }
        }
        ombric::CProgram* previous = nullptr;
        for (const TFile* f : scripts) {
            std::unique_ptr<ombric::CProgram> program;
            for (ombric::CProgram* parent : {previous, chain[1].get(), chain[2].get()}) {
                if (!parent) continue;
                try {
                    program = CompileProgram(f->path, source(*f), parent);
                    break;
                } catch (const std::exception&) {
                    ++misses_;
                }
            }
            if (!program) throw std::runtime_error("no parent compiles " + f->path);
            previous = program.get();
            programs.push_back(std::move(program));
            ++scripts_;
        }
    }

    std::vector<TFile> files_;
    TResults& results_;
    std::string prefix_;
    double bytes_ = 0, scripts_ = 0, misses_ = 0;
};

// The game's script chain, compiled before the wait (the files read now).
std::vector<std::unique_ptr<ombric::CProgram>> CompileChain() {
    std::vector<std::unique_ptr<ombric::CProgram>> chain(CDVGame::kScriptChain.size());
    for (size_t i = 0; i < chain.size(); ++i) {
        const CDVGame::TChainEntry& entry = CDVGame::kScriptChain[i];
        std::vector<char> bytes;
        if (!ReadWhole(entry.file, bytes)) throw std::runtime_error(std::string("cannot read ") + entry.file);
        chain[i] = CompileProgram(entry.file, std::string(bytes.begin(), bytes.end()),
                                  entry.parent < 0 ? nullptr : chain[size_t(entry.parent)].get());
    }
    return chain;
}

}  // namespace

int RunBaselineSide(const std::string& data, const std::string& list, const std::string& out, int warm) {
    std::vector<std::string> files;
    {
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) files.push_back(line);
    }
    fs::current_path(data);
    TResults results;
    try {
        // The script classes as the program registers them at its start.
        CTestAssembly assembly;
        CTestHost host;
        BindGameScriptClass();
        InitScriptHost();
        plaingl::PlainTarget target;
        if (std::string why = target.Open(GL_DEPTH_COMPONENT24); !why.empty())
            throw std::runtime_error("no OpenGL context: " + why);
        // The game has drawn its title before any wait: the driver's first
        // texture, mip levels and draw are behind it too.
        {
            const uint32_t pixels[16] = {};
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
            glGenerateMipmap(GL_TEXTURE_2D);
            target.Bind();
            glClear(GL_COLOR_BUFFER_BIT);
            glFinish();
            glDeleteTextures(1, &texture);
        }
        const bool chainRead = std::any_of(files.begin(), files.end(), [](const std::string& f) {
            return fs::path(f).filename().string() == CDVGame::kScriptChain[0].file;
        });
        std::vector<std::unique_ptr<ombric::CProgram>> chain;
        if (!chainRead) chain = CompileChain();
        for (int i = 0; i <= warm; ++i) {
            if (chainRead) {
                while (!chain.empty()) chain.pop_back();
            }
            CPass(files, results, i == 0 ? "cold" : "warm").Run(target, chain);
        }
        while (!chain.empty()) chain.pop_back();
        ShutdownScriptHost();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_waits: baseline: %s\n", error.what());
        return 1;
    }
    WriteResults(out, results);
    return 0;
}

void WriteResults(const std::string& path, const TResults& results) {
    std::ofstream out(path);
    out.precision(17);
    for (const auto& [key, values] : results)
        for (double value : values) out << key << ' ' << value << '\n';
}

TResults ReadResults(const std::string& path) {
    TResults results;
    std::ifstream in(path);
    std::string key;
    double value = 0;
    while (in >> key >> value) results[key].push_back(value);
    return results;
}

}  // namespace waits
