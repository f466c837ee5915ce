/*
 * Generates the vale's effect assets and the game scripts that drive them, all computed in code so
 * every run writes the same bytes. Small pixel functions are sampled over a square by Dds into DDS
 * textures. WaterDisc and RiverStrip build water meshes, which WellScene and MapRiverScene wrap in
 * scene files with one material each. LocationScript, MapRiverScript and ParticleScript return
 * script text that names these files and the flame function through the header's constants, so a
 * renamed asset must keep script and file name in step. WriteEffects writes everything through
 * PutFile, which throws on the first failed file and stops the rest.
 */
#include "tools/demodata/DemoEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "engine3D/core/EngineConstants.h"
#include "platform/d3d/core/ImageFile.h"
#include "tools/demodata/DemoMapScene.h"
#include "tools/meshdata/MeshData.h"
#include "engine3D/core/NodeLoader.h"

namespace demoeffects {

namespace {

namespace fs = std::filesystem;

// The first torch of the gate (its node "fakla", inches) and the second one
// beside it along x, metres from the first; the flames burn at the torches'
// heads, where the game's fire sprite of a "fakla" node burns too (13 inches
// over the node).
constexpr float kTorchSpacing = -200.0f / 39.37008f;
// 39.37008 inches make a metre, so the spacing is -200 × 0.0254 = -5.08 m and the flame height 13
// × 0.0254 = 0.3302 m; both are put into the location script as text through Number.
constexpr float kFlameHeight = 13.0f / 39.37008f;
// The yard's well (inches on the ground) and the water's radius in it.
constexpr float kWellX = 0.0f;
constexpr float kWellY = 60.0f;
constexpr float kWaterRadius = 36.0f;

// Each channel is rounded and clamped to 0..255 before packing, so callers may pass any float; for
// example Argb(300, -4, 12.6, 0) packs alpha 255, red 0, green 13, blue 0.
uint32_t Argb(float a, float r, float g, float b) {
    auto c = [](float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Samples the pixel function row by row (y outer, x inner), so the vector is in the row-major
// order EncodeDds is given, as a single level of side × side A8R8G8B8 pixels.
std::string Dds(int side, uint32_t (*pixel)(int, int, int)) {
    std::vector<uint32_t> argb;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) argb.push_back(pixel(x, y, side));
    return dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE,
                              {{dv::d3d::ImageLevel{UINT(side), UINT(side), 1, argb}}});
}

// A soft round spark, white in the middle: the gradient colours it.
uint32_t SparkPixel(int x, int y, int side) {
    // r is the distance of the pixel's centre from the image's centre, in half sides, so the spark
    // fades to clear at the inscribed circle; for side 32 the corner pixel has r ≈ 1.37 and is
    // clear, the middle pixel (16,16) has v ≈ 0.956 and packs as ARGB about 244, 244, 233, 223.
    const float half = float(side) / 2;
    const float r = std::hypot(float(x) + 0.5f - half, float(y) + 0.5f - half) / half;
    const float v = std::clamp(1.0f - r, 0.0f, 1.0f);
    // Green and blue fall off as v squared and cubed, so the edge turns from white towards red.
    return Argb(255 * v, 255 * v, 255 * v * v, 255 * v * v * v);
}

// Blue ripples, half transparent.
uint32_t WaterPixel(int x, int y, int side) {
    // The sines have whole-number frequencies in u and v, so the picture repeats without a seam
    // when the texture wraps; wave stays in 0..1, giving alpha 150..210.
    const float tau = 2 * std::numbers::pi_v<float>;
    const float u = float(x) / float(side), v = float(y) / float(side);
    const float wave = 0.5f + 0.25f * std::sin(tau * (2 * u + v)) + 0.25f * std::sin(tau * (3 * v - u));
    return Argb(150 + 60 * wave, 30 + 60 * wave, 80 + 80 * wave, 150 + 90 * wave);
}

// A disc of the water's radius around the well's middle at a height
// (inches), its faces turned up (clockwise seen from above).
std::vector<char> WaterDisc(float height, uint32_t material) {
    // Vertex 0 is the middle and vertices 1..24 the rim, counter-clockwise by angle; the rim's uv
    // maps the disc onto the texture's inscribed circle.
    constexpr int kSides = 24;
    std::vector<meshdata::TMeshVertex> verts;
    meshdata::TMeshVertex middle;
    middle.pos = {kWellX, kWellY, height};
    middle.u = middle.v = 0.5f;
    verts.push_back(middle);
    for (int i = 0; i < kSides; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * float(i) / kSides;
        meshdata::TMeshVertex rim;
        rim.pos = {kWellX + kWaterRadius * std::cos(a), kWellY + kWaterRadius * std::sin(a), height};
        rim.u = 0.5f + 0.5f * std::cos(a);
        rim.v = 0.5f + 0.5f * std::sin(a);
        verts.push_back(rim);
    }
    std::vector<TFace> faces;
    // Each face is middle, next rim vertex, this rim vertex; taking the rim backwards is what
    // makes the winding clockwise from above. The modulo closes the last face back to vertex 1.
    for (int i = 0; i < kSides; ++i) faces.push_back({{0, uint16_t(1 + (i + 1) % kSides), uint16_t(1 + i)}});
    // One entry covers all faces and all vertices with the given material, so the disc is drawn as
    // a single piece.
    return meshdata::MeshData(verts, faces, {{uint32_t(faces.size()), material, 0, uint32_t(verts.size())}});
}

// Two layers of water, the second a little higher.
std::vector<char> WellScene() {
    // The scene has one material, index 0, which both discs take; the two layers are one inch
    // apart, at 1 and 2 inches.
    scenefile::TScene scene;
    scenefile::TMaterialRecord water;
    water.name = "voda (mtl=voda)";
    water.diffuse[0] = water.diffuse[1] = water.diffuse[2] = 1.0f;
    water.textures = {kWaterTexture};
    scene.materials = {water};
    scenefile::TNodeRecord low = scenefile::Node(MESH_NODE, "voda1");
    low.typeData = WaterDisc(1.0f, 0);
    scenefile::TNodeRecord high = scenefile::Node(MESH_NODE, "voda2");
    high.typeData = WaterDisc(2.0f, 0);
    scene.root = scenefile::Node(0, "studna", {low, high});
    return scenefile::SceneFile(scene);
}

// Streaks of foam along the flow (v), half transparent.
uint32_t RiverPixel(int x, int y, int side) {
    const float tau = 2 * std::numbers::pi_v<float>;
    const float u = float(x) / float(side), v = float(y) / float(side);
    // streak lies in 0..1; foam is non-zero only above 0.7, so most of the texture is plain water
    // and the crests get whiter and less transparent. For streak 0.85, foam is 0.5, giving ARGB
    // 170, 130, 160, 200.
    const float streak =
        0.5f + 0.3f * std::sin(tau * (3 * u + 0.5f * std::sin(tau * v))) + 0.2f * std::sin(tau * (2 * v + u));
    const float foam = std::clamp((streak - 0.7f) / 0.3f, 0.0f, 1.0f);
    return Argb(120 + 100 * foam, 40 + 180 * foam, 90 + 140 * foam, 160 + 80 * foam);
}

// A strip along the map's river over its whole length, at a height over the
// blocks' water; u across the river, v along it (one repeat every 300 inches).
std::vector<char> RiverStrip(float height, uint32_t material) {
    // Rows are 50 inches apart from the map's south end; the +1 lets a row fall on kLength itself.
    // Vertices come in pairs per row, left bank at the even index and right bank at the odd one,
    // following RiverX so the strip bends with the river.
    constexpr float kStep = 50, kLength = demomapscene::kBlocks * demomapscene::kBlockSide;
    std::vector<meshdata::TMeshVertex> verts;
    for (float y = 0; y <= kLength + 1; y += kStep)
        for (float side : {-1.0f, 1.0f}) {
            meshdata::TMeshVertex v;
            v.pos = {demomapscene::RiverX(y) + side * demomapscene::kWaterHalf, y, height};
            v.u = side < 0 ? 0.0f : 1.0f;
            // v falls by 1 every 300 inches of y, so the texture repeats along the river; the
            // river effect's scrolling then moves it along the flow.
            v.v = -y / 300;
            verts.push_back(v);
        }
    std::vector<TFace> faces;
    // Up: clockwise seen from above (left bank, right bank, each row north).
    for (uint16_t i = 0; size_t(i) + 3 < verts.size(); i = uint16_t(i + 2)) {
        faces.push_back({{i, uint16_t(i + 2), uint16_t(i + 3)}});
        faces.push_back({{i, uint16_t(i + 3), uint16_t(i + 1)}});
    }
    return meshdata::MeshData(verts, faces, {{uint32_t(faces.size()), material, 0, uint32_t(verts.size())}});
}

// Two layers of flowing water over the map's river, the second a little higher.
std::vector<char> MapRiverScene() {
    // Built like the well's scene: one material, two strips one inch apart just over the blocks'
    // water, under a root named kMapRiverNode.
    scenefile::TScene scene;
    scenefile::TMaterialRecord water;
    water.name = "rieka (mtl=voda)";
    water.diffuse[0] = water.diffuse[1] = water.diffuse[2] = 1.0f;
    water.textures = {kRiverTexture};
    scene.materials = {water};
    scenefile::TNodeRecord low = scenefile::Node(MESH_NODE, "rieka1");
    low.typeData = RiverStrip(demomapscene::kWaterHeight + 2, 0);
    scenefile::TNodeRecord high = scenefile::Node(MESH_NODE, "rieka2");
    high.typeData = RiverStrip(demomapscene::kWaterHeight + 3, 0);
    scene.root = scenefile::Node(0, kMapRiverNode, {low, high});
    return scenefile::SceneFile(scene);
}

// Drawn after the zone's background, blended by the texture's alpha.
constexpr const char* kWaterMaterial =
    "needSorting = 1\npass {\n  TEX = 0 0\n  RS = D3DRS_ZWRITEENABLE 0\n  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
    "  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_COLORARG2 D3DTA_DIFFUSE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n}\n";

// std::to_string prints six decimals, so kTorchSpacing becomes "-5.080000" and kFlameHeight
// "0.330200" in the script.
std::string Number(float v) {
    std::string text = std::to_string(v);
    return text;
}

}  // namespace

// The stream is checked after close, so a failed open, write or flush all end in the exception; an
// existing file is truncated and replaced.
void PutFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("could not write " + file.string());
}

std::string FireTexture() { return Dds(32, SparkPixel); }

// Cells are 32 pixels in the 128-pixel atlas; only the top row of cells is drawn, each pixel
// taking the spark pixel at x modulo 32 (x = 70 takes column 6 of the third spark), and every
// other pixel is 0, fully clear.
std::string FireAtlasTexture() {
    return Dds(128, [](int x, int y, int side) {
        const int cell = side / 4;
        return y < cell ? SparkPixel(x % cell, y, cell) : 0u;
    });
}

// The script text is joined with the header's names; Torch creates the shared "fire" gradient only
// on its first call, and the End functions stop only ids at or above 0 and reset them to -1, so
// ending twice or before starting does nothing.
std::string LocationScript() {
    return "// The vale: a court and a yard.\n"
           "int visits = 0;\n"
           "// The effects of the zones: action ids, -1 while none runs.\n"
           "int torch1 = -1;\nint torch2 = -1;\nint water = -1;\n"
           "int fireGradient = 0;\n"
           "void OnLocationEnter() {\n"
           "  game.PlayMusic(\"" +
           kValeMusic +
           "\");\n"
           "  loc.ConfigureSoundChannel(0, 1.0, 3.0, \"\", 0.0);\n"
           "  loc.AddSoundToChannel(0, \"" +
           kWindSound +
           "\", 0.6);\n"
           "  loc.ConfigureSoundChannel(1, 2.0, 5.0, \"\", 0.0);\n"
           "  loc.AddSoundToChannel(1, \"" +
           kBirdsSound +
           "\", 0.8);\n"
           "}\n"
           "// A torch's fire: flames from the particle script, added to what is drawn.\n"
           "int Torch(float offsetY) {\n"
           "  if (fireGradient == 0) {\n"
           "    CDVColorGradient g = game.CreateColorGradient(\"fire\");\n"
           "    g.Add(0.0, 0xFFFFF0A0); g.Add(0.4, 0xFFFF8020); g.Add(1.0, 0xFF000000);\n"
           "    fireGradient = 1;\n"
           "  }\n"
           "  CActionParticles p = game.CAParticles(game.LinkNode(\"fakla\"), 0.0, \"" +
           kFireTexture +
           "\");\n"
           "  p.SetPropString(\"function\", \"" +
           kFlameFunction +
           "\");\n"
           "  p.SetPropString(\"gradient\", \"fire\");\n"
           "  p.SetPropFloat(\"posx\", offsetY);\n"
           "  p.SetPropFloat(\"posz\", " +
           Number(kFlameHeight) +
           ");\n"
           "  p.SetPropFloat(\"growFor\", 0.1);\n"
           "  p.SetBlendType(1);\n"
           "  p.ConfigureCreation(8, 0, 1, 40, 20, 0.03);\n"
           "  int id = p.GetActionId();\n"
           "  game.AddAction(id, 0.0);\n"
           "  return id;\n"
           "}\n"
           "void GateEffects() {\n"
           "  torch1 = Torch(0.0);\n"
           "  torch2 = Torch(" +
           Number(kTorchSpacing) +
           ");\n"
           "}\n"
           "void GateEffectsEnd() {\n"
           "  if (torch1 >= 0) game.RemoveActionThread(torch1);\n"
           "  if (torch2 >= 0) game.RemoveActionThread(torch2);\n"
           "  torch1 = -1;\n  torch2 = -1;\n"
           "}\n"
           "void YardEffects() {\n"
           "  water = game.CARiver(\"" +
           kWellScene +
           "\", 2, 0.05, 0.02, -0.03, 0.04, 0.0, 0.0);\n"
           "  game.AddAction(water, 0.0);\n"
           "}\n"
           "void YardEffectsEnd() {\n"
           "  if (water >= 0) game.RemoveActionThread(water);\n"
           "  water = -1;\n"
           "}\n";
}

// The river < 0 guard keeps repeated OnMapEnter calls from starting a second river while one runs;
// MapRiverEnd sets it back to -1 so the next OnMapEnter starts it again.
std::string MapRiverScript() {
    return "// The river's flowing water while the hero walks the map: an action id,\n"
           "// -1 while none runs.\n"
           "int river = -1;\n"
           "void OnMapEnter() {\n"
           "  if (river < 0) {\n"
           "    river = game.CARiver(\"" +
           kMapRiverScene +
           "\", 2, 0.02, 0.25, -0.03, 0.15, 0.0, 0.0);\n"
           "    game.AddAction(river, 0.0);\n"
           "  }\n"
           "}\n"
           "void MapRiverEnd() {\n"
           "  if (river >= 0) game.RemoveActionThread(river);\n"
           "  river = -1;\n"
           "}\n";
}

// PARTICLE_SCALE multiplies every flame's size; the flame gets a small random start round the
// emitter, a random sideways drift, an upward speed of 0.5 plus RandFloat1(0.4), and a random
// turn.
std::string ParticleScript() {
    return "float PARTICLE_SCALE = 1.0;\n"
           "// A flame: born in the torch's head, rising and swaying, turning as it goes.\n"
           "void " +
           kFlameFunction +
           "(CParticleScriptable p) {\n"
           "  p.x = game.RandFloat2(-0.05, 0.05);\n"
           "  p.y = game.RandFloat2(-0.05, 0.05);\n"
           "  p.vx = game.RandFloat2(-0.1, 0.1);\n"
           "  p.vy = game.RandFloat2(-0.1, 0.1);\n"
           "  p.vz = 0.5 + game.RandFloat1(0.4);\n"
           "  p.size = (0.25 + game.RandFloat1(0.15)) * PARTICLE_SCALE;\n"
           "  p.life = 0.6 + game.RandFloat1(0.4);\n"
           "  p.rotCount = game.RandFloat2(-0.5, 0.5);\n"
           "}\n";
}

// The gate's and the yard's files go under "vale", the river's under "map/vale" and the material
// under "Materials"; the scenes' byte vectors are copied into strings for PutFile.
void WriteEffects(const fs::path& folder) {
    PutFile(folder / "vale" / "gate" / kFireTexture, FireTexture());
    PutFile(folder / "vale" / "yard" / kWaterTexture, Dds(64, WaterPixel));
    const std::vector<char> well = WellScene();
    PutFile(folder / "vale" / "yard" / kWellScene, std::string(well.begin(), well.end()));
    PutFile(folder / "Materials" / "voda.mtl", kWaterMaterial);
    PutFile(folder / "map" / "vale" / kRiverTexture, Dds(64, RiverPixel));
    const std::vector<char> river = MapRiverScene();
    PutFile(folder / "map" / "vale" / kMapRiverScene, std::string(river.begin(), river.end()));
}

}  // namespace demoeffects
