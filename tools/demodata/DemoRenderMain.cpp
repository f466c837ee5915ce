// demorender <folder>: renders the demo's zones with the engine, into
// <folder>/<zone>/render.tga and <folder>/<zone>/<zone>.obs, which the demo
// data generator copies into the zones' folders. It draws on Mesa's software
// renderer without a display (SDL's offscreen video over EGL), so the
// pictures come out the same on every run.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/demodata/DemoZones.h"
#include "tools/demodata/ZoneRender.h"

namespace {

void Put(const std::filesystem::path& file, const std::vector<char>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    const std::filesystem::path temporary = file.string() + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("could not write " + file.string());
    std::filesystem::rename(temporary, file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    try {
        zonerender::CZoneRenderer renderer;
        std::string why;
        if (!renderer.Open(why)) {
            std::fprintf(stderr, "demorender: %s\n", why.c_str());
            return 1;
        }
        const std::filesystem::path out(argv[1]);
        for (const std::string& folder : demozones::Folders()) {
            const zonerender::TZoneImages images = renderer.Render(demozones::Zone(folder));
            Put(out / folder / "render.tga", scenekit::Tga(images.render));
            Put(out / folder / (folder + ".obs"), WriteObstacleFile(images.obstacles));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demorender: %s\n", e.what());
        return 1;
    }
    return 0;
}
