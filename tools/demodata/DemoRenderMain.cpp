// demorender <folder>: renders the demo's zones with the engine, into
// <folder>/<zone>/render.tga and <folder>/<zone>/<zone>.obs, and the world
// map from above into <folder>/MapToMap.tga (the map overview's picture),
// with the map's and the arena's ground pictures, all of which the demo data
// generator copies into the data. It draws on Mesa's software
// renderer without a display (SDL's offscreen video over EGL), so the
// pictures come out the same on every run.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/demodata/DemoMapScene.h"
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

// The map as a drawn map: its colours warmed towards old paper, darker
// towards its edges, inside a dark frame.
scenekit::TPicture MapLook(const scenekit::TPicture& view) {
    return scenekit::Picture(view.width, view.height, [&](int x, int y) {
        const uint32_t c = view.At(x, y);
        const float r = float(c >> 16 & 0xFF), g = float(c >> 8 & 0xFF), b = float(c & 0xFF);
        const float grey = 0.3f * r + 0.59f * g + 0.11f * b;
        const uint32_t paper = scenekit::Argb(255, int(grey * 1.08f + 20), int(grey * 0.98f + 12), int(grey * 0.78f));
        const float dx = (float(x) - view.width / 2.0f) / (view.width / 2.0f);
        const float dy = (float(y) - view.height / 2.0f) / (view.height / 2.0f);
        const float edge = std::min({x, y, view.width - 1 - x, view.height - 1 - y});
        if (edge < 6) return scenekit::Argb(255, 60, 40, 25);
        const float vignette = 1.0f - 0.35f * std::clamp(dx * dx + dy * dy - 0.35f, 0.0f, 1.0f);
        return scenekit::Shade(scenekit::Mix(c, paper, 0.4f), vignette);
    });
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
        const zonerender::TZoneImages overview = renderer.Render(demomapscene::Overview());
        Put(out / "MapToMap.tga", scenekit::Tga(MapLook(overview.render)));
        // The map's and the arena's ground pictures, painted once here.
        for (int block = 0; block < demomapscene::kBlocks * demomapscene::kBlocks; ++block)
            Put(out / "map" / (demomapscene::GroundTexture(block) + ".tga"),
                scenekit::Tga(demomapscene::GroundPicture(block)));
        Put(out / "fight" / "boj_zem.tga", scenekit::Tga(demomapscene::ArenaGround()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demorender: %s\n", e.what());
        return 1;
    }
    return 0;
}
