#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/DirLoader.h"
#include "platform/d3d/d3d9.h"

// A pre-transformed vertex with one texture coordinate set.
struct TScreenVertex {
    float x, y, z, rhw, u, v;
};
static_assert(sizeof(TScreenVertex) == 24);
constexpr DWORD kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// One screen-space image of a zone, cut into power-of-two texture tiles and
// drawn shifted by the zone's scroll fractions.
class CZoneLayer {
public:
    CZoneLayer() = default;
    CZoneLayer(int32_t width, int32_t height, bool mirrored) : width(width), height(height), mirrored(mirrored) {}
    // Releases the tiles; a texture still referenced elsewhere is logged.
    ~CZoneLayer();
    CZoneLayer(const CZoneLayer&) = delete;
    CZoneLayer& operator=(const CZoneLayer&) = delete;

    void SetSize(int32_t w, int32_t h) {
        width = w;
        height = h;
    }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    bool Mirrored() const { return mirrored; }
    const std::string& Name() const { return name; }

    // Loads and tiles the image of a found texture file; 0 or a failure code.
    HRESULT LoadImage(Handle fh);
    // The same from the file's bytes; shift: the halvings of a lower-detail image.
    HRESULT LoadImageFromMemory(const char* data, uint32_t size, const std::string& fileName, int shift);
    // Appends a tile at the fill cursor; false when the layer is full afterwards.
    bool AddTile(IDirect3DTexture9* texture, int shift);
    HRESULT Draw(float fx, float fy);
    // The tiles fill the whole layer and the layer is at least as large as
    // the screen: drawn at any scroll, it leaves no pixel of the screen out.
    bool CoversScreen() const;

    size_t TileCount() const { return tiles.size(); }
    IDirect3DTexture9* Tile(size_t i) const { return tiles[i]; }
    const std::array<TScreenVertex, 4>& TileQuad(size_t i) const { return quads[i]; }

private:
    int32_t width = 0;
    int32_t height = 0;
    bool mirrored = false;
    std::string name;
    std::vector<IDirect3DTexture9*> tiles;
    std::vector<std::array<TScreenVertex, 4>> quads;
    float cursorX = 0;
    float cursorY = 0;
    bool magnified = false;  // a tile of a lower-detail image, drawn larger than its texels
};

// The obstacle file (".obs"): pieces of 256 x 256 masks placed on the render
// image at a depth in front of the zone camera.
struct TObstacleRecord {
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    int32_t mask = 0;
    int32_t screenX = 0;
    int32_t screenY = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
};
constexpr uint32_t kObstacleRecordBytes = 32;
constexpr uint32_t kObstacleMaskSide = 256;
constexpr uint32_t kObstacleMaskBytes = kObstacleMaskSide * kObstacleMaskSide;

struct TObstacleFile {
    std::vector<TObstacleRecord> records;
    std::vector<std::vector<uint8_t>> masks;  // kObstacleMaskBytes each, nonzero = covered
};

// A file of 0 or 4 bytes holds nothing. Any other file must be exactly as long
// as its counts say and every record must name one of its masks; otherwise
// CRuntimeError naming the file is thrown.
TObstacleFile ReadObstacleFile(const char* data, size_t size, const std::string& fileName);
std::vector<char> WriteObstacleFile(const TObstacleFile& file);
