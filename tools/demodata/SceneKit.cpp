/*
 * Builds the demo scenes' data: square textures drawn pixel by pixel from hash and noise
 * functions, meshes assembled from simple shapes, and the records and TGA files that describe
 * them. A TScene gathers materials, looked up by name, and meshes; the Add functions append
 * vertices and faces to a TMesh, orienting each face by its vertices' normals. SceneRecords turns
 * the materials and every mesh with faces into one node tree, and TextureFiles draws each distinct
 * texture named by a material and encodes it as TGA. The pixel functions share Hash, Noise and
 * Fractal, each with its own seeds, so a given name and side always give the same picture.
 */
#include "tools/demodata/SceneKit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>

#include "engine3D/core/EngineConstants.h"
#include "platform/d3d/core/ImageFile.h"
#include "tools/meshdata/MeshData.h"

namespace scenekit {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

int Clamp255(float v) { return std::clamp(int(std::lround(v)), 0, 255); }

// Smoothstep: maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, so Noise shows no
// creases along lattice lines.
float Smooth(float t) { return t * t * (3 - 2 * t); }

uint32_t Rgb(float r, float g, float b) { return Argb(255, Clamp255(r), Clamp255(g), Clamp255(b)); }

// Wraps a lattice coordinate into 0..period-1.
uint32_t Wrap(int v, int period) { return uint32_t(((v % period) + period) % period); }

// --- the pictures, each from the position in a square of side s

// Rows of blocks of stone in mortar, every block its own tint.
uint32_t StonePixel(int x, int y, int s) {
    // Eight rows of blocks per square; for s = 256 each row is 32 pixels high and odd rows shift
    // by 24 so the joints stagger.
    const int rowHeight = s / 8;
    const int row = y / rowHeight;
    const int shift = (row % 2) * (rowHeight * 3 / 4);
    const int bx = (x + shift) % s;
    // Blocks of one to two rows' height in width, by the row's own sequence.
    int start = 0, block = 0;
    // Walks the row's blocks from its start until it reaches the block holding bx. With rowHeight
    // 32 and widths 40 then 50, bx = 60 passes block 0 (ending at 40) and stops in block 1, so
    // start is 40.
    while (true) {
        // Each width lies between rowHeight and 2 * rowHeight - 1, chosen by the row and block
        // number.
        const int width = rowHeight + int(Hash(uint32_t(row), uint32_t(block), 21) % uint32_t(rowHeight));
        // The second test stops early when the next block would reach the square's edge, so the
        // last block takes up the rest of the row.
        if (start + width > bx || start + width >= s) break;
        start += width;
        ++block;
    }
    const int inY = y % rowHeight;
    // Mortar is the top two pixel lines of every row and the first two columns of every block.
    const bool mortar = inY < 2 || bx - start < 2;
    const float grain = Fractal(float(x) / s * 16, float(y) / s * 16, 16, 3, 22);
    if (mortar) return Rgb(95 + 30 * grain, 90 + 30 * grain, 82 + 25 * grain);
    // Same row and block as the width, another seed: a tint of -20 to 19 per block.
    const float tint = float(Hash(uint32_t(row), uint32_t(block), 23) % 40) - 20;
    // Distance to the block's top or bottom edge, capped at four pixels and scaled to 0..1, so
    // blocks darken by up to 25 towards their edges.
    const float edge = std::min({float(inY - 2), float(rowHeight - inY), 4.0f}) / 4.0f;
    const float v = 130 + tint + 60 * (grain - 0.5f) - 25 * (1 - edge);
    return Rgb(v + 6, v, v - 10);
}

// Round cobbles: the nearest of jittered points per cell, dark between them.
uint32_t CobblePixel(int x, int y, int s) {
    // Ten cells across; each cell holds one point placed 0.2 to 0.8 into it by its hash, and the
    // pixel takes the nearest and second-nearest of the nine surrounding points.
    constexpr int kCells = 10;
    const float cell = float(s) / kCells;
    const float fx = float(x) / cell, fy = float(y) / cell;
    const int cx = int(std::floor(fx)), cy = int(std::floor(fy));
    float best = 1e9f, second = 1e9f;
    uint32_t bestId = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int gx = cx + dx, gy = cy + dy;
            // Cells are wrapped only for hashing, so a neighbour past the edge gets the same point
            // offset as the cell on the far side, while its position stays unwrapped.
            const uint32_t h = Hash(Wrap(gx, kCells), Wrap(gy, kCells), 31);
            const float px = float(gx) + 0.2f + 0.6f * float(h & 0xFF) / 255.0f;
            const float py = float(gy) + 0.2f + 0.6f * float((h >> 8) & 0xFF) / 255.0f;
            const float d = std::hypot(fx - px, fy - py);
            if (d < best) {
                second = best;
                best = d;
                bestId = h;
            } else if (d < second) {
                second = d;
            }
        }
    // The gap is zero where two points are equally near, which is the line between two cobbles;
    // under 0.07 of a cell it is drawn as a dark joint.
    const float gap = second - best;
    const float grain = Fractal(float(x) / s * 32, float(y) / s * 32, 32, 2, 32);
    if (gap < 0.07f) return Rgb(58 + 20 * grain, 52 + 20 * grain, 44 + 15 * grain);
    // Bits 16 to 21 of the winning hash give 0..63, shifted to -32..31 and weakened by 0.6.
    const float tint = float(bestId >> 16 & 0x3F) - 32;
    // Rises from 0 at the joint to 1 at a gap of one third of a cell, lightening each cobble
    // towards its middle.
    const float dome = std::clamp(gap * 3.0f, 0.0f, 1.0f);
    const float v = 98 + tint * 0.6f + 35 * dome + 28 * (grain - 0.5f);
    return Rgb(v + 10, v + 3, v - 8);
}

// Packed earth with small stones.
uint32_t DirtPixel(int x, int y, int s) {
    // Brightness factor v runs from 0.75 to 1.25 with the noise.
    const float n = Fractal(float(x) / s * 8, float(y) / s * 8, 8, 4, 41);
    const uint32_t h = Hash(uint32_t(x), uint32_t(y), 42);
    // Single pixels whose hash is divisible by 97, roughly one in 97, become light pebbles.
    const bool pebble = h % 97 == 0;
    const float v = 0.75f + 0.5f * n;
    if (pebble) return Rgb(150, 140, 125);
    return Rgb(125 * v, 98 * v, 68 * v);
}

// Grass: green with lighter and yellower patches and blades of grain.
uint32_t GrassPixel(int x, int y, int s) {
    const float patch = Fractal(float(x) / s * 4, float(y) / s * 4, 4, 3, 51);
    const float tuft = Fractal(float(x) / s * 24, float(y) / s * 12, 24, 2, 54);
    // Hashing y / 2 makes each blade two pixels tall.
    const float blade = float(Hash(uint32_t(x), uint32_t(y / 2), 52) % 100) / 100.0f;
    // Zero where the coarse noise is below 0.55 and full at about 0.88, so only the noise's peaks
    // turn yellow.
    const float dry = std::clamp((Fractal(float(x) / s * 2, float(y) / s * 2, 2, 2, 53) - 0.55f) * 3, 0.0f, 1.0f);
    const float v = 0.55f + 0.35f * patch + 0.35f * tuft + 0.25f * (blade - 0.5f);
    return Rgb((55 + 60 * dry) * v, (110 + 15 * dry) * v, (40 + 5 * dry) * v);
}

// Planks across the picture, each its own shade, with grain along them.
uint32_t PlankPixel(int x, int y, int s) {
    // Four planks down the picture, each with a two-pixel joint at its top.
    const int plankHeight = s / 4;
    const int plank = y / plankHeight;
    const float tint = float(Hash(uint32_t(plank), 0, 61) % 30) - 15;
    const float grain = Noise(float(x) / s * 4, float(y) / s * 48, 48, 62);
    const bool joint = y % plankHeight < 2;
    // Each plank's end cut sits a third of the square further along than the one above, so the
    // cuts stagger.
    const bool cut = (x + plank * s / 3) % s < 2;
    if (joint || cut) return Rgb(55, 35, 20);
    const float v = 128 + tint + 40 * (grain - 0.5f);
    return Rgb(v, v * 0.68f, v * 0.38f);
}

// Dark beams' wood.
uint32_t BeamPixel(int x, int y, int s) {
    // Noise stretched 32 times down y against 4 across x gives grain lines along x.
    const float grain = Noise(float(x) / s * 4, float(y) / s * 32, 32, 71);
    const float v = 70 + 30 * grain;
    return Rgb(v, v * 0.62f, v * 0.4f);
}

// Lime plaster, pale with faint stains.
uint32_t PlasterPixel(int x, int y, int s) {
    const float stain = Fractal(float(x) / s * 4, float(y) / s * 4, 4, 4, 81);
    // Adds 0 to 11 of per-pixel speckle.
    const float fine = float(Hash(uint32_t(x), uint32_t(y), 82) % 12);
    const float v = 200 + 40 * (stain - 0.5f) + fine;
    return Rgb(v, v * 0.96f, v * 0.86f);
}

// Rows of rounded shingles, red-brown.
uint32_t ShinglePixel(int x, int y, int s) {
    // An eight by eight grid of shingles, odd rows shifted by half a shingle.
    const int rowHeight = s / 8;
    const int row = y / rowHeight;
    const int width = s / 8;
    const int shift = (row % 2) * width / 2;
    const int col = ((x + shift) % s) / width;
    // inX runs from -0.5 to 0.5 across a shingle and inY from 0 to 1 down its row.
    const float inX = float((x + shift) % width) / width - 0.5f;
    const float inY = float(y % rowHeight) / rowHeight;
    // The lower edge of each shingle is round.
    const bool below = inY > 0.75f + 0.25f * std::sqrt(std::max(0.0f, 1 - 4 * inX * inX)) - 0.25f;
    const float tint = float(Hash(uint32_t(row), uint32_t(col), 91) % 40) - 20;
    // Each shingle brightens from 0.75 at its top to 1.1 at its foot.
    const float shade = 0.75f + 0.35f * inY;
    // Pixels in the lowest fifth of a row are drawn as a dark strip.
    if (below && inY > 0.8f) return Rgb(60, 30, 22);
    return Rgb((150 + tint) * shade, (70 + tint / 2) * shade, (50 + tint / 3) * shade);
}

// Thatch: straw in streaks down the slope.
uint32_t ThatchPixel(int x, int y, int s) {
    // Fine noise across x and coarse down y give vertical streaks.
    const float streak = Noise(float(x) / s * 64, float(y) / s * 4, 64, 101);
    // Position within one of six bands down the picture; v darkens by up to 0.2 towards each
    // band's foot.
    const float row = float((y % (s / 6))) / float(s / 6);
    const float v = 0.7f + 0.4f * streak - 0.2f * row;
    return Rgb(190 * v, 160 * v, 95 * v);
}

// Bark in dark upright furrows.
uint32_t BarkPixel(int x, int y, int s) {
    // Sixteen cells across and three down make the furrows long and upright.
    const float furrow = Noise(float(x) / s * 16, float(y) / s * 3, 16, 111);
    const float fine = Fractal(float(x) / s * 32, float(y) / s * 32, 32, 2, 112);
    const float v = 55 + 50 * furrow + 20 * fine;
    return Rgb(v, v * 0.75f, v * 0.55f);
}

// Leaves: clumps of greens with light tips.
uint32_t LeafPixel(int x, int y, int s) {
    const float clump = Fractal(float(x) / s * 8, float(y) / s * 8, 8, 3, 121);
    const uint32_t h = Hash(uint32_t(x), uint32_t(y), 122);
    const float speck = float(h % 100) / 100.0f;
    const float v = 0.5f + 0.7f * clump + 0.25f * (speck - 0.5f);
    return Rgb(45 * v, 100 * v, 35 * v);
}

// Awning cloth: broad red and cream stripes.
uint32_t ClothPixel(int x, int y, int s) {
    // x * 4 / s gives 0 to 3, so four equal stripes, the even ones red.
    const bool red = (x * 4 / s) % 2 == 0;
    // Alternates 0.92 and 1.0 in a checkerboard for a faint weave.
    const float weave = 0.92f + 0.08f * float((x + y) % 2);
    return red ? Rgb(170 * weave, 45 * weave, 40 * weave) : Rgb(225 * weave, 210 * weave, 175 * weave);
}

// Iron with a little rust.
uint32_t IronPixel(int x, int y, int s) {
    const float n = Fractal(float(x) / s * 8, float(y) / s * 8, 8, 3, 131);
    const float v = 80 + 40 * n;
    return Rgb(v + 10 * n, v, v - 5);
}

// Water: dark blue-green with ripples.
uint32_t WaterPixel(int x, int y, int s) {
    const float tau = 2 * kPi;
    const float u = float(x) / float(s), v = float(y) / float(s);
    // Both sines have whole frequencies in u and v, so the ripples repeat across the square; wave
    // stays within 0..1.
    const float wave = 0.5f + 0.25f * std::sin(tau * (3 * u + 2 * v)) + 0.25f * std::sin(tau * (5 * v - 2 * u));
    const float n = Fractal(u * 8, v * 8, 8, 2, 141);
    return Rgb(40 + 30 * wave + 20 * n, 85 + 40 * wave + 20 * n, 120 + 50 * wave);
}

// Rock: grey with cracks and lichen.
uint32_t RockPixel(int x, int y, int s) {
    const float n = Fractal(float(x) / s * 8, float(y) / s * 8, 8, 4, 151);
    // Zero below 0.6 and full at 0.85 of the coarse noise.
    const float lichen = std::clamp((Fractal(float(x) / s * 4, float(y) / s * 4, 4, 2, 152) - 0.6f) * 4, 0.0f, 1.0f);
    const float v = 95 + 70 * n;
    return Rgb(v - 15 * lichen, v + 5 * lichen, v - 10 - 10 * lichen);
}

// Sand of a river's bank.
uint32_t SandPixel(int x, int y, int s) {
    const float n = Fractal(float(x) / s * 16, float(y) / s * 16, 16, 3, 161);
    const float v = 0.85f + 0.3f * n;
    return Rgb(190 * v, 170 * v, 125 * v);
}

// Hay: golden stalks criss-cross.
uint32_t HayPixel(int x, int y, int s) {
    // Noise along the two diagonals x + y and x - y; taking the larger of the two lets stalks of
    // both directions cross.
    const float a = Noise(float(x + y) / s * 24, float(x - y) / s * 4, 24, 171);
    const float b = Noise(float(x - y + s) / s * 24, float(x + y) / s * 4, 24, 172);
    const float v = 0.65f + 0.45f * std::max(a, b);
    return Rgb(205 * v, 170 * v, 90 * v);
}

using TPixel = uint32_t (*)(int, int, int);
// Name to pixel function; Texture searches it and TextureNames lists its names in this order.
const std::vector<std::pair<std::string, TPixel>>& Pixels() {
    static const std::vector<std::pair<std::string, TPixel>> pixels = {
        {"kamen", StonePixel},  {"dlazba", CobblePixel}, {"hlina", DirtPixel},      {"trava", GrassPixel},
        {"dosky", PlankPixel},  {"tramy", BeamPixel},    {"omietka", PlasterPixel}, {"skridla", ShinglePixel},
        {"slama", ThatchPixel}, {"kora", BarkPixel},     {"listie", LeafPixel},     {"latka", ClothPixel},
        {"zelezo", IronPixel},  {"voda", WaterPixel},    {"skala", RockPixel},      {"piesok", SandPixel},
        {"seno", HayPixel}};
    return pixels;
}

// Texture coordinates of a point on a plane spanned by the axes.
void PlanarUV(TVertex& v, const D3DXVECTOR3& uAxis, const D3DXVECTOR3& vAxis, float tile) {
    // Projects the position onto each axis and divides by the tile size in world units; pos ·
    // uAxis = 3 with tile 1.5 gives u = 2.
    v.u = D3DXVec3Dot(&v.pos, &uAxis) / tile;
    v.v = D3DXVec3Dot(&v.pos, &vAxis) / tile;
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

}  // namespace

uint32_t Argb(int a, int r, int g, int b) {
    // Each channel is clamped, so Argb(255, 300, -5, 10) packs as 255, 255, 0, 10.
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t Shade(uint32_t argb, float f) {
    // Scales the three colour channels and keeps alpha; results are truncated, and factors above
    // one clamp at 255.
    return Argb(int(argb >> 24), int(float(argb >> 16 & 0xFF) * f), int(float(argb >> 8 & 0xFF) * f),
                int(float(argb & 0xFF) * f));
}

// Blends all four channels, alpha included, with rounding; t = 0 gives a, t = 1 gives b, and 0 to
// 200 at t = 0.25 gives 50.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float x = float(a >> shift & 0xFF), y = float(b >> shift & 0xFF);
        out |= uint32_t(Clamp255(x + (y - x) * t)) << shift;
    }
    return out;
}

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    // Mixes the three inputs by multiplication and xor, then folds high bits down; unsigned
    // overflow wraps, so the result is the same on every call.
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

float Noise(float x, float y, int period, uint32_t seed) {
    // Value noise: corner values come from the low 16 bits of the hashed corners, scaled to 0..1,
    // and are blended with smoothstep weights, so the result stays in 0..1.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float tx = Smooth(x - float(x0)), ty = Smooth(y - float(y0));
    // Corners are wrapped at period, so Noise(x + period, y) equals Noise(x, y); x = 2.5 uses
    // corners 2 and 3 with tx = 0.5.
    auto at = [&](int i, int j) { return float(Hash(Wrap(i, period), Wrap(j, period), seed) & 0xFFFF) / 65535.0f; };
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
    return a + (b - a) * ty;
}

float Fractal(float x, float y, int period, int octaves, uint32_t seed) {
    float sum = 0, weight = 0, amplitude = 1;
    // Each octave doubles the frequency and period and halves the weight; three octaves weigh 1,
    // 0.5 and 0.25, and the sum is divided by 1.75 to stay in 0..1.
    for (int o = 0; o < octaves; ++o) {
        // Each octave gets its own seed, so octaves do not repeat one another's pattern.
        sum += amplitude * Noise(x, y, period, seed + uint32_t(o));
        weight += amplitude;
        amplitude *= 0.5f;
        x *= 2;
        y *= 2;
        period *= 2;
    }
    return sum / weight;
}

TPicture Picture(int width, int height, const std::function<uint32_t(int, int)>& colour) {
    TPicture picture{width, height, {}};
    picture.argb.reserve(size_t(width) * size_t(height));
    // Row-major order: the pixel at (x, y) lands at index y * width + x.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.argb.push_back(colour(x, y));
    return picture;
}

std::vector<char> Tga(const TPicture& picture) {
    // The encoded file comes back as a string and is copied byte for byte into the vector.
    const std::string file = dv::d3d::EncodeTga(picture.argb.data(), UINT(picture.width), UINT(picture.height));
    return {file.begin(), file.end()};
}

TPicture Texture(const std::string& name, int side) {
    for (const auto& [known, pixel] : Pixels())
        if (known == name) {
            const auto draw = pixel;
            // The lambda keeps a copy of the function pointer and refers to side, which stays
            // alive because Picture runs before Texture returns.
            return Picture(side, side, [&, draw](int x, int y) { return draw(x, y, side); });
        }
    // An unknown name gives a square of one flat fallback colour instead of failing.
    return Picture(side, side, [](int, int) { return 0xFFFF00FFu; });
}

const std::vector<std::string>& TextureNames() {
    // Built once, on the first call, from the table's names.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& entry : Pixels()) out.push_back(entry.first);
        return out;
    }();
    return names;
}

// --- geometry

void AddTriangle(TMesh& mesh, const TVertex& a, const TVertex& b, const TVertex& c) {
    // The three corners are appended as new vertices, never shared with earlier ones.
    const auto first = uint16_t(mesh.verts.size());
    mesh.verts.push_back(a);
    mesh.verts.push_back(b);
    mesh.verts.push_back(c);
    TFace face{{first, uint16_t(first + 1), uint16_t(first + 2)}};
    const D3DXVECTOR3 n = Cross(b.pos - a.pos, c.pos - a.pos);
    const D3DXVECTOR3 out = a.normal + b.normal + c.normal;
    // If the triangle's winding faces against the sum of its vertex normals, two corners are
    // swapped so the front follows the normals.
    if (D3DXVec3Dot(&n, &out) < 0) std::swap(face.v[1], face.v[2]);
    mesh.faces.push_back(face);
}

namespace {

// Faces between already appended vertices, turned by their normals.
void Face(TMesh& mesh, uint16_t a, uint16_t b, uint16_t c) {
    TFace face{{a, b, c}};
    const D3DXVECTOR3 n = Cross(mesh.verts[b].pos - mesh.verts[a].pos, mesh.verts[c].pos - mesh.verts[a].pos);
    const D3DXVECTOR3 out = mesh.verts[a].normal + mesh.verts[b].normal + mesh.verts[c].normal;
    if (D3DXVec3Dot(&n, &out) < 0) std::swap(face.v[1], face.v[2]);
    mesh.faces.push_back(face);
}

// Appends one vertex and returns its index.
uint16_t Vertex(TMesh& mesh, const TVertex& v) {
    mesh.verts.push_back(v);
    return uint16_t(mesh.verts.size() - 1);
}

}  // namespace

void AddQuad(TMesh& mesh, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXVECTOR3& d,
             float tile) {
    // The corners go round the quad in order; the normal comes from edges a to b and a to d, and
    // the quad is split into triangles a b c and a c d.
    const D3DXVECTOR3 normal = Normalized(Cross(b - a, d - a));
    const D3DXVECTOR3 uAxis = Normalized(b - a);
    // v runs down the face: from d towards a, kept square to u.
    D3DXVECTOR3 down = a - d;
    // Removes the part of the down direction along u, so v stays square to u even when the quad is
    // not a rectangle. For the box's south side u runs along +x and v along -z, so v grows
    // downward.
    down -= uAxis * D3DXVec3Dot(&down, &uAxis);
    const D3DXVECTOR3 vAxis = Normalized(down);
    const auto first = uint16_t(mesh.verts.size());
    for (const D3DXVECTOR3* p : {&a, &b, &c, &d}) {
        TVertex v;
        v.pos = *p;
        v.normal = normal;
        PlanarUV(v, uAxis, vAxis, tile);
        mesh.verts.push_back(v);
    }
    Face(mesh, first, uint16_t(first + 1), uint16_t(first + 2));
    Face(mesh, first, uint16_t(first + 2), uint16_t(first + 3));
}

// Five sides always; the bottom only when asked, as it is often hidden on the ground.
void AddBox(TMesh& mesh, const D3DXVECTOR3& l, const D3DXVECTOR3& h, float tile, bool bottom) {
    // Each side counter-clockwise seen from outside, its first edge along the bottom.
    AddQuad(mesh, {l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}, {l.x, l.y, h.z}, tile);  // south
    AddQuad(mesh, {h.x, l.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {h.x, l.y, h.z}, tile);  // east
    AddQuad(mesh, {h.x, h.y, l.z}, {l.x, h.y, l.z}, {l.x, h.y, h.z}, {h.x, h.y, h.z}, tile);  // north
    AddQuad(mesh, {l.x, h.y, l.z}, {l.x, l.y, l.z}, {l.x, l.y, h.z}, {l.x, h.y, h.z}, tile);  // west
    AddQuad(mesh, {l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}, tile);  // top
    if (bottom) AddQuad(mesh, {l.x, h.y, l.z}, {h.x, h.y, l.z}, {h.x, l.y, l.z}, {l.x, l.y, l.z}, tile);
}

// The box is centred on x and y, rests on z = 0 and is turned about z before being moved to base;
// it is built in its own mesh so Transform touches only its vertices, and its indices are shifted
// by the vertices already present.
void AddTurnedBox(TMesh& mesh, const D3DXVECTOR3& base, float sx, float sy, float sz, float angle, float tile) {
    TMesh box;
    AddBox(box, {-sx / 2, -sy / 2, 0}, {sx / 2, sy / 2, sz}, tile);
    D3DXMATRIX turn, move;
    D3DXMatrixRotationZ(&turn, angle);
    D3DXMatrixTranslation(&move, base.x, base.y, base.z);
    Transform(box, turn * move);
    const auto offset = uint16_t(mesh.verts.size());
    mesh.verts.insert(mesh.verts.end(), box.verts.begin(), box.verts.end());
    for (TFace f : box.faces) {
        for (uint16_t& i : f.v) i = uint16_t(i + offset);
        mesh.faces.push_back(f);
    }
}

void AddCylinder(TMesh& mesh, const D3DXVECTOR3& base, float radius, float topRadius, float height, int sides,
                 float tile, bool cap) {
    // How much the radius shrinks per unit of height; radius 1, top 0.5 and height 2 give 0.25,
    // which tilts the normals upward on a cone.
    const float slope = (radius - topRadius) / height;
    const auto first = uint16_t(mesh.verts.size());
    // Sides + 1 columns: the last repeats the first position with its own u, so the texture does
    // not run backwards over the seam.
    for (int i = 0; i <= sides; ++i) {
        const float a = 2 * kPi * float(i) / float(sides);
        const D3DXVECTOR3 dir(std::cos(a), std::sin(a), 0);
        const D3DXVECTOR3 normal = Normalized(D3DXVECTOR3(dir.x, dir.y, slope));
        for (const auto& [r, z] : {std::pair{radius, 0.0f}, {topRadius, height}}) {
            TVertex v;
            v.pos = base + dir * r + D3DXVECTOR3(0, 0, z);
            v.normal = normal;
            // u wraps round(circumference / tile) times around, at least once, so the texture
            // meets itself at the seam.
            v.u = float(i) / float(sides) * std::max(1.0f, std::round(2 * kPi * radius / tile));
            v.v = -z / tile;
            mesh.verts.push_back(v);
        }
    }
    // Column i has its bottom vertex at first + 2i and its top at first + 2i + 1; each side is two
    // triangles between neighbouring columns.
    for (int i = 0; i < sides; ++i) {
        const auto a = uint16_t(first + 2 * i);
        Face(mesh, a, uint16_t(a + 2), uint16_t(a + 3));
        Face(mesh, a, uint16_t(a + 3), uint16_t(a + 1));
    }
    // Only the top gets a cap, and not when it narrows to a point.
    if (!cap || topRadius <= 0) return;
    TVertex middle;
    middle.pos = base + D3DXVECTOR3(0, 0, height);
    middle.u = middle.pos.x / tile;
    middle.v = -middle.pos.y / tile;
    const uint16_t centre = Vertex(mesh, middle);
    const auto rim = uint16_t(mesh.verts.size());
    for (int i = 0; i < sides; ++i) {
        const float a = 2 * kPi * float(i) / float(sides);
        TVertex v = middle;
        v.pos += D3DXVECTOR3(std::cos(a), std::sin(a), 0) * topRadius;
        v.u = v.pos.x / tile;
        v.v = -v.pos.y / tile;
        mesh.verts.push_back(v);
    }
    for (int i = 0; i < sides; ++i) Face(mesh, centre, uint16_t(rim + i), uint16_t(rim + (i + 1) % sides));
}

void AddTube(TMesh& mesh, const D3DXVECTOR3& from, const D3DXVECTOR3& to, float radius, int sides, float tile) {
    const D3DXVECTOR3 axis = to - from;
    const float length = D3DXVec3Length(&axis);
    const D3DXVECTOR3 w = Normalized(axis);
    // Any vector not parallel to the axis works for the cross product; z is used unless the axis
    // is nearly vertical.
    const D3DXVECTOR3 helper = std::fabs(w.z) < 0.9f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(1, 0, 0);
    // p, q and w form a right-angled frame, with p and q spanning the tube's cross section.
    const D3DXVECTOR3 p = Normalized(Cross(helper, w));
    const D3DXVECTOR3 q = Cross(w, p);
    const auto first = uint16_t(mesh.verts.size());
    for (int i = 0; i <= sides; ++i) {
        const float a = 2 * kPi * float(i) / float(sides);
        const D3DXVECTOR3 dir = p * std::cos(a) + q * std::sin(a);
        for (float t : {0.0f, 1.0f}) {
            TVertex v;
            v.pos = from + axis * t + dir * radius;
            v.normal = dir;
            v.u = float(i) / float(sides) * std::max(1.0f, std::round(2 * kPi * radius / tile));
            v.v = t * length / tile;
            mesh.verts.push_back(v);
        }
    }
    for (int i = 0; i < sides; ++i) {
        const auto a = uint16_t(first + 2 * i);
        Face(mesh, a, uint16_t(a + 2), uint16_t(a + 3));
        Face(mesh, a, uint16_t(a + 3), uint16_t(a + 1));
    }
    // Both ends closed.
    for (float t : {0.0f, 1.0f}) {
        TVertex middle;
        middle.pos = from + axis * t;
        // The start's cap faces back along the axis and the end's forward; the rim vertices copy
        // this normal, so Face turns each cap outward.
        middle.normal = t == 0 ? -w : w;
        const uint16_t centre = Vertex(mesh, middle);
        const auto rim = uint16_t(mesh.verts.size());
        for (int i = 0; i < sides; ++i) {
            const float a = 2 * kPi * float(i) / float(sides);
            TVertex v = middle;
            v.pos += (p * std::cos(a) + q * std::sin(a)) * radius;
            v.u = std::cos(a) * radius / tile;
            v.v = std::sin(a) * radius / tile;
            mesh.verts.push_back(v);
        }
        for (int i = 0; i < sides; ++i) Face(mesh, centre, uint16_t(rim + i), uint16_t(rim + (i + 1) % sides));
    }
}

void AddBlob(TMesh& mesh, const D3DXVECTOR3& centre, float radius, float squash, float roughness, uint32_t seed,
             float tile, int rings, int segments) {
    // A sphere of rings + 1 rows from the top pole to the bottom pole and segments + 1 columns,
    // its height scaled by squash and its radius roughened by noise.
    const auto first = uint16_t(mesh.verts.size());
    for (int r = 0; r <= rings; ++r) {
        const float lat = kPi * float(r) / rings;  // 0 at the top
        for (int s = 0; s <= segments; ++s) {
            const float lon = 2 * kPi * float(s) / segments;
            const D3DXVECTOR3 dir(std::sin(lat) * std::cos(lon), std::sin(lat) * std::sin(lon), std::cos(lat));
            // The poles and the seam take one noise value each, so the surface closes.
            const int column = (r == 0 || r == rings) ? 0 : s % segments;
            // Noise is offset by -0.5, so roughness 0.2 moves the radius by up to 10 percent
            // either way.
            const float bump = Noise(float(column) * 0.6f, float(r) * 0.8f, 64, seed) - 0.5f;
            const float k = radius * (1 + roughness * bump);
            TVertex v;
            v.pos = centre + D3DXVECTOR3(dir.x * k, dir.y * k, dir.z * k * squash);
            // The normal of the squashed sphere: scaling x and y by squash is proportional to the
            // ellipsoid's gradient at that point.
            v.normal = Normalized(D3DXVECTOR3(dir.x * squash, dir.y * squash, dir.z));
            v.u = float(s) / segments * std::max(1.0f, std::round(2 * kPi * radius / tile));
            v.v = float(r) / rings * std::max(1.0f, std::round(kPi * radius / tile));
            mesh.verts.push_back(v);
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const auto a = uint16_t(first + r * row + s);
            const auto b = uint16_t(a + row);
            // The top row's upper triangle and the bottom row's lower one would join vertices that
            // share a pole, so they are skipped.
            if (r > 0) Face(mesh, a, uint16_t(a + 1), uint16_t(b + 1));
            if (r < rings - 1) Face(mesh, a, uint16_t(b + 1), b);
        }
}

// Two sloped quads meet at a ridge halfway across; alongX puts the ridge parallel to x at the
// middle y, otherwise parallel to y at the middle x. The gable ends are left open.
void AddGableRoof(TMesh& mesh, float x0, float y0, float x1, float y1, float z, float rise, bool alongX, float tile) {
    if (alongX) {
        const float ym = (y0 + y1) / 2;
        AddQuad(mesh, {x0, y0, z}, {x1, y0, z}, {x1, ym, z + rise}, {x0, ym, z + rise}, tile);
        AddQuad(mesh, {x1, y1, z}, {x0, y1, z}, {x0, ym, z + rise}, {x1, ym, z + rise}, tile);
    } else {
        const float xm = (x0 + x1) / 2;
        AddQuad(mesh, {x1, y0, z}, {x1, y1, z}, {xm, y1, z + rise}, {xm, y0, z + rise}, tile);
        AddQuad(mesh, {x0, y1, z}, {x0, y0, z}, {xm, y0, z + rise}, {xm, y1, z + rise}, tile);
    }
}

void AddPyramid(TMesh& mesh, float x0, float y0, float x1, float y1, float z, float rise, float tile) {
    const D3DXVECTOR3 top((x0 + x1) / 2, (y0 + y1) / 2, z + rise);
    const D3DXVECTOR3 corners[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    for (int i = 0; i < 4; ++i) {
        const D3DXVECTOR3& a = corners[i];
        const D3DXVECTOR3& b = corners[(i + 1) % 4];
        // Each face's normal comes from its base edge and the apex, so it points outward for
        // corners listed counter-clockwise seen from above.
        const D3DXVECTOR3 normal = Normalized(Cross(b - a, top - a));
        const D3DXVECTOR3 uAxis = Normalized(b - a);
        // The in-plane direction square to the base edge, negated so that v grows down the slope
        // as on AddQuad's faces.
        const D3DXVECTOR3 vAxis = Normalized(Cross(normal, uAxis) * -1.0f);
        TVertex va, vb, vt;
        va.pos = a;
        vb.pos = b;
        vt.pos = top;
        for (TVertex* v : {&va, &vb, &vt}) {
            v->normal = normal;
            PlanarUV(*v, uAxis, vAxis, tile);
        }
        AddTriangle(mesh, va, vb, vt);
    }
}

// A ring around the z axis; radius reaches the tube's middle, thickness is the tube's radius, and
// u and v each run 0 to 1 once around with no tile.
void AddTorus(TMesh& mesh, const D3DXVECTOR3& centre, float radius, float thickness, int sides, int rings) {
    const auto first = uint16_t(mesh.verts.size());
    for (int i = 0; i <= rings; ++i) {
        const float a = 2 * kPi * float(i) / float(rings);
        const D3DXVECTOR3 out(std::cos(a), std::sin(a), 0);
        for (int j = 0; j <= sides; ++j) {
            const float b = 2 * kPi * float(j) / float(sides);
            const D3DXVECTOR3 normal = out * std::cos(b) + D3DXVECTOR3(0, 0, std::sin(b));
            TVertex v;
            v.pos = centre + out * radius + normal * thickness;
            v.normal = normal;
            v.u = float(i) / float(rings);
            v.v = float(j) / float(sides);
            mesh.verts.push_back(v);
        }
    }
    const int row = sides + 1;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const auto a = uint16_t(first + i * row + j);
            const auto b = uint16_t(a + row);
            Face(mesh, a, b, uint16_t(b + 1));
            Face(mesh, a, uint16_t(b + 1), uint16_t(a + 1));
        }
}

void AddDisc(TMesh& mesh, const D3DXVECTOR3& centre, float radius, int sides, float tile) {
    TVertex middle;
    middle.pos = centre;
    middle.u = centre.x / tile;
    middle.v = -centre.y / tile;
    // A fan of triangles from the centre; like the cylinder's cap, its texture is projected
    // straight down on x and -y.
    const uint16_t c = Vertex(mesh, middle);
    const auto rim = uint16_t(mesh.verts.size());
    for (int i = 0; i < sides; ++i) {
        const float a = 2 * kPi * float(i) / float(sides);
        TVertex v = middle;
        v.pos += D3DXVECTOR3(std::cos(a), std::sin(a), 0) * radius;
        v.u = v.pos.x / tile;
        v.v = -v.pos.y / tile;
        mesh.verts.push_back(v);
    }
    for (int i = 0; i < sides; ++i) Face(mesh, c, uint16_t(rim + i), uint16_t(rim + (i + 1) % sides));
}

void Transform(TMesh& mesh, const D3DXMATRIX& m) {
    for (TVertex& v : mesh.verts) {
        D3DXVECTOR3 p;
        // Points take the full transform, normals only its rotation and scale, and are
        // renormalized because scaling changes their length.
        D3DXVec3TransformCoord(&p, &v.pos, &m);
        D3DXVECTOR3 n;
        D3DXVec3TransformNormal(&n, &v.normal, &m);
        v.pos = p;
        v.normal = Normalized(n);
    }
}

uint32_t TScene::Material(const std::string& name, const std::string& texture, const D3DXVECTOR3& diffuse,
                          const std::string& script) {
    // A repeated name returns the first material's index, ignoring the texture, colour and script
    // given this time.
    for (size_t i = 0; i < materials.size(); ++i)
        if (materials[i].name == name) return uint32_t(i);
    materials.push_back({name, script, diffuse, texture});
    return uint32_t(materials.size() - 1);
}

// The returned reference points into meshes and is invalidated by the next call that grows it, so
// it must be filled before another Mesh call.
TMesh& TScene::Mesh(const std::string& name, uint32_t material, EPart part, int object) {
    TMesh mesh;
    mesh.name = name;
    mesh.material = material;
    mesh.part = part;
    mesh.object = object;
    meshes.push_back(std::move(mesh));
    return meshes.back();
}

std::vector<char> MeshRecord(const TMesh& mesh, uint32_t material) {
    std::vector<meshdata::TMeshVertex> verts;
    verts.reserve(mesh.verts.size());
    for (const TVertex& v : mesh.verts) verts.push_back({v.pos, v.normal, v.u, v.v});
    // One subset covers all faces and vertices with the given material.
    return meshdata::MeshData(verts, mesh.faces,
                              {{uint32_t(mesh.faces.size()), material, 0, uint32_t(mesh.verts.size())}});
}

scenefile::TScene SceneRecords(const TScene& scene, const std::string& rootName) {
    scenefile::TScene out;
    for (const TMaterial& m : scene.materials) {
        scenefile::TMaterialRecord record;
        // The script travels in the material's name, after the name in "(mtl=...)".
        record.name = m.name + " (mtl=" + m.script + ")";
        record.diffuse[0] = m.diffuse.x;
        record.diffuse[1] = m.diffuse.y;
        record.diffuse[2] = m.diffuse.z;
        // The file name matches the keys TextureFiles produces.
        if (!m.texture.empty()) record.textures = {m.texture + ".tga"};
        out.materials.push_back(record);
    }
    // Material indices in meshes refer to positions in scene.materials, which are kept here in the
    // same order.
    out.root = scenefile::Node(0, rootName);
    for (const TMesh& mesh : scene.meshes) {
        // Meshes left without faces are dropped from the tree.
        if (mesh.faces.empty()) continue;
        scenefile::TNodeRecord node = scenefile::Node(MESH_NODE, mesh.name);
        node.typeData = MeshRecord(mesh, mesh.material);
        out.root.children.push_back(std::move(node));
    }
    return out;
}

std::map<std::string, std::vector<char>> TextureFiles(const TScene& scene, int side) {
    // A set, so a texture shared by several materials is drawn only once, and in name order.
    std::set<std::string> names;
    for (const TMaterial& m : scene.materials)
        if (!m.texture.empty()) names.insert(m.texture);
    std::map<std::string, std::vector<char>> files;
    for (const std::string& name : names) files[name + ".tga"] = Tga(Texture(name, side));
    return files;
}

}  // namespace scenekit
