/*
 * Builds a zone node's pre-rendered backdrop layers and its obstacle masks, and draws both as
 * screen-space quads. A layer image is split into tiles no bigger than the device allows, which
 * AddTile lays out left to right and top to bottom. Their quads keep unscrolled positions: Draw
 * and DrawObstacles add the scroll offset, draw, then take it away again. The obstacle file holds
 * records, then masks, then its two counts at the very end; ReadObstacleFile and WriteObstacleFile
 * keep that layout. LoadObstaclesFromMemory turns each mask into an alpha texture and each record
 * into a quad at a depth taken from the node's camera.
 */
#include "Game/world/ZoneLayers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Game/world/ZoneNode.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/RecordIO.h"
#include "platform/d3d/d3dx9tex.h"

namespace {

// The tile side for what is left of the image: the maximum, or the smallest
// power of two above a remainder below half of it.
uint32_t TileSide(uint32_t left, uint32_t maxSide) {
    // With maxSide 1024, a layer image 1300 wide gets a 1024 tile first, since 1300 >= 512. The
    // 276 pixels left then get a 512 tile, because 276 is not below 256. A remainder of exactly
    // 256 also gets 512, since the loop halves only while the remainder is below half the side.
    if (left >= maxSide / 2) return maxSide;
    uint32_t side = maxSide / 2;
    while (side > 1 && left < side / 2) side /= 2;
    return side;
}

// The device holds a reference to the textures it draws with until it is
// given others: a tile drawn last lets go of it first.
void Unbind(IDirect3DTexture9* texture) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return;
    // GetTexture adds a reference to what it returns, so each bound texture is released again
    // whether or not it was the one cleared; stages 0 to 7 are checked.
    for (DWORD stage = 0; stage < 8; ++stage) {
        IDirect3DBaseTexture9* bound = nullptr;
        if (FAILED(device->GetTexture(stage, &bound)) || !bound) continue;
        if (bound == texture) device->SetTexture(stage, nullptr);
        bound->Release();
    }
}

}  // namespace

// A reference count left above zero after the layer's own release means something else still holds
// the tile; this is only logged. Null tiles are skipped.
CZoneLayer::~CZoneLayer() {
    for (IDirect3DTexture9* texture : tiles) {
        if (!texture) continue;
        Unbind(texture);
        const ULONG left = texture->Release();
        if (left != 0 && gLog)
            gLog->LogError("error during layer %s texture release. nref=%i\n", name.c_str(), static_cast<int>(left));
    }
}

// An invalid handle, or a file that is empty or cannot be read, gives E_FAIL. The entry's level is
// passed on as the shift that scales every tile up in AddTile.
HRESULT CZoneLayer::LoadImage(Handle fh) {
    if (!fh.Valid()) return E_FAIL;
    const TFileEntry& entry = fh.loader->Entry(fh);
    std::unique_ptr<char[]> data;
    const int length = LoadFileIntoMemory(fh, data, false);
    const std::string fileName = entry.name + "." + entry.extension;
    if (length <= 0) {
        if (gLog) gLog->LogError("Could not read layer image %s\n", fileName.c_str());
        return E_FAIL;
    }
    return LoadImageFromMemory(data.get(), static_cast<uint32_t>(length), fileName, entry.level);
}

// The name is set before any check, so the destructor's log can name the layer even after a failed
// load. Success returns 0 rather than the D3D result.
HRESULT CZoneLayer::LoadImageFromMemory(const char* data, uint32_t size, const std::string& fileName, int shift) {
    if (gLog) gLog->Log("AddBigTexture %s\n", fileName.c_str());
    name = fileName;
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return E_FAIL;
    D3DXIMAGE_INFO info{};
    HRESULT hr = D3DXGetImageInfoFromFileInMemory(data, size, &info);
    if (FAILED(hr)) return hr;

    // The tile side is capped by the smaller of the device's texture limits and by 1024; caps
    // reporting 0 fall back to 1024.
    uint32_t maxSide = std::min<uint32_t>(std::min<uint32_t>(ei.caps.MaxTextureWidth, ei.caps.MaxTextureHeight), 1024);
    if (maxSide == 0) maxSide = 1024;
    // An image that fits becomes one texture at the file's own size (0, 0 takes the size from the
    // file), with one level and no filtering.
    if (info.Width <= maxSide && info.Height <= maxSide) {
        IDirect3DTexture9* texture = nullptr;
        hr = D3DXCreateTextureFromFileInMemoryEx(device, data, size, 0, 0, 1, 0, info.Format, D3DPOOL_MANAGED,
                                                 D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture);
        if (FAILED(hr)) return hr;
        AddTile(texture, shift);
        return 0;
    }

    // A bigger image is decoded once into a full-size scratch surface, which serves only as the
    // source for the tile copies below.
    IDirect3DSurface9* scratch = nullptr;
    hr = device->CreateOffscreenPlainSurface(info.Width, info.Height, info.Format, D3DPOOL_SCRATCH, &scratch, nullptr);
    if (FAILED(hr)) return hr;
    hr = D3DXLoadSurfaceFromFileInMemory(scratch, nullptr, nullptr, data, size, nullptr, D3DX_FILTER_NONE, 0, nullptr);
    // Rows are cut top down, and every tile in a row gets the same height because it is chosen
    // from the rows still left. A failed decode or copy ends both loops through hr; tiles added
    // before the failure stay in the layer.
    for (uint32_t y = 0; SUCCEEDED(hr) && y < info.Height;) {
        const uint32_t tileHeight = TileSide(info.Height - y, maxSide);
        for (uint32_t x = 0; x < info.Width;) {
            const uint32_t tileWidth = TileSide(info.Width - x, maxSide);
            IDirect3DTexture9* texture = nullptr;
            hr = D3DXCreateTexture(device, tileWidth, tileHeight, 1, 0, info.Format, D3DPOOL_MANAGED, &texture);
            if (FAILED(hr)) break;
            IDirect3DSurface9* level = nullptr;
            hr = texture->GetSurfaceLevel(0, &level);
            if (SUCCEEDED(hr)) {
                // The source rectangle is clamped to the image, so an edge tile receives only real
                // pixels, placed in its top-left corner; the rest of that texture is left as
                // created.
                const RECT source{static_cast<LONG>(x), static_cast<LONG>(y),
                                  static_cast<LONG>(std::min(x + tileWidth, info.Width)),
                                  static_cast<LONG>(std::min(y + tileHeight, info.Height))};
                const RECT target{0, 0, source.right - source.left, source.bottom - source.top};
                hr =
                    D3DXLoadSurfaceFromSurface(level, nullptr, &target, scratch, nullptr, &source, D3DX_FILTER_NONE, 0);
                level->Release();
            }
            if (FAILED(hr)) {
                texture->Release();
                break;
            }
            AddTile(texture, shift);
            x += tileWidth;
        }
        y += tileHeight;
    }
    scratch->Release();
    return FAILED(hr) ? hr : 0;
}

// Places the tile at the cursor. Its size is the texture's top level shifted left by shift, so a
// shift of 1 doubles it. A null texture counts as 256 x 256: it still takes its place in the
// layout, but Draw skips it.
bool CZoneLayer::AddTile(IDirect3DTexture9* texture, int shift) {
    tiles.push_back(texture);
    float tw = 256, th = 256;
    if (texture) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        tw = static_cast<float>(desc.Width << shift);
        th = static_cast<float>(desc.Height << shift);
        magnified = magnified || shift > 0;
    }
    float uMax = 1, vMax = 1;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // A tile running past the layer is cut to fit, and its texture coordinates are cut in
    // proportion. For example, cursorX 1024 with a 512 tile in a layer 1300 wide gives tw 276 and
    // uMax 276/512, about 0.54.
    if (cursorX + tw > w) {
        uMax = (w - cursorX) / tw;
        tw = w - cursorX;
    }
    if (cursorY + th > h) {
        vMax = (h - cursorY) / th;
        th = h - cursorY;
    }
    // The half-pixel shift puts texel centres on pixel centres under Direct3D 9 rasterisation. The
    // corners go top-left, bottom-left, top-right, bottom-right, which makes a two-triangle strip.
    const float x0 = cursorX - 0.5f, y0 = cursorY - 0.5f;
    quads.push_back({TScreenVertex{x0, y0, 0.5f, 1, 0, 0}, TScreenVertex{x0, y0 + th, 0.5f, 1, 0, vMax},
                     TScreenVertex{x0 + tw, y0, 0.5f, 1, uMax, 0},
                     TScreenVertex{x0 + tw, y0 + th, 0.5f, 1, uMax, vMax}});
    // A row ends when the tile reaches the layer's right edge within half a pixel. The next row
    // starts this tile's height lower, rounded like the cursor so later tiles land on whole
    // pixels. The result says whether rows are still left to fill.
    if (cursorX + tw + 0.5f >= w) {
        cursorX = 0;
        cursorY = std::round(cursorY + th);
    } else {
        cursorX = std::round(cursorX + tw);
    }
    return cursorY < h;
}

// Only a layer at least screen-sized, fully laid out and with no null tile can hide everything
// behind it.
bool CZoneLayer::CoversScreen() const {
    if (width < 1024 || height < 768 || tiles.empty() || cursorY < static_cast<float>(height)) return false;
    return std::all_of(tiles.begin(), tiles.end(), [](IDirect3DTexture9* tile) { return tile != nullptr; });
}

// fx and fy pick a scroll position from 0 to 1 across the part of the layer that is off screen. A
// layer 1300 wide gives dx -276, so fx 0.5 moves it 138 pixels left; mirrored reverses the
// direction. Quads are shifted only for the draw, so between draws they hold the unscrolled
// layout.
HRESULT CZoneLayer::Draw(float fx, float fy) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return 0;
    const float dx = 1024.0f - static_cast<float>(width), dy = 768.0f - static_cast<float>(height);
    const float ox = mirrored ? (1 - fx) * dx : fx * dx;
    const float oy = mirrored ? (1 - fy) * dy : fy * dy;
    // Texels one to one on whole pixels: every pixel samples a texel's centre,
    // where the linear filter gives what the nearest texel has, and the
    // nearest texel costs a software rasteriser less.
    const bool aligned = !magnified && ox == std::floor(ox) && oy == std::floor(oy);
    DWORD magFilter = D3DTEXF_LINEAR, minFilter = D3DTEXF_LINEAR;
    // The previous filters are read only when they are about to change, and they are put back
    // after the loop.
    if (aligned) {
        device->GetSamplerState(0, D3DSAMP_MAGFILTER, &magFilter);
        device->GetSamplerState(0, D3DSAMP_MINFILTER, &minFilter);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    }
    device->SetFVF(kScreenVertexFvf);
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (!tiles[i]) continue;
        auto& quad = quads[i];
        for (TScreenVertex& v : quad) {
            v.x += ox;
            v.y += oy;
        }
        device->SetTexture(0, tiles[i]);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TScreenVertex));
        for (TScreenVertex& v : quad) {
            v.x -= ox;
            v.y -= oy;
        }
    }
    if (aligned) {
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, magFilter);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
    }
    return 0;
}

// Each record is read as eight 32-bit fields: sourceX, sourceY, mask, screenX, screenY, width,
// height, depth. The masks follow, and the last eight bytes hold the mask count, then the record
// count. A file of 0 or 4 bytes reads as empty.
TObstacleFile ReadObstacleFile(const char* data, size_t size, const std::string& fileName) {
    TObstacleFile file;
    if (size == 0 || size == 4) return file;
    auto fail = [&fileName](const std::string& why) -> CRuntimeError {
        return CRuntimeError("chyba subor " + fileName + ": " + why);
    };
    if (size < 8) throw fail("the file is " + std::to_string(size) + " bytes long, too short for its counts");
    int32_t maskCount, recordCount;
    std::memcpy(&maskCount, data + size - 8, 4);
    std::memcpy(&recordCount, data + size - 4, 4);
    if (maskCount < 0 || recordCount < 0)
        throw fail("negative counts (" + std::to_string(maskCount) + " masks, " + std::to_string(recordCount) +
                   " obstacles)");
    // The size is computed in 64 bits so counts up to 2^31 cannot wrap, and it must match exactly,
    // so extra or missing bytes fail. Three obstacles and two masks need 3 x kObstacleRecordBytes
    // + 2 x kObstacleMaskBytes + 8 bytes.
    const uint64_t expected =
        uint64_t(recordCount) * kObstacleRecordBytes + uint64_t(maskCount) * kObstacleMaskBytes + 8;
    if (expected != size)
        throw fail(std::to_string(recordCount) + " obstacles and " + std::to_string(maskCount) + " masks need " +
                   std::to_string(expected) + " bytes, the file has " + std::to_string(size));
    // The reader ends before the two counts, so they are never taken as record data.
    CRecordReader r(data, data + size - 8);
    file.records.resize(static_cast<size_t>(recordCount));
    for (size_t i = 0; i < file.records.size(); ++i) {
        TObstacleRecord& o = file.records[i];
        for (int32_t* field : {&o.sourceX, &o.sourceY, &o.mask, &o.screenX, &o.screenY, &o.width, &o.height, &o.depth})
            *field = static_cast<int32_t>(r.U32("obstacle"));
        // Every record must name an existing mask, so a file that has records but no masks fails.
        if (o.mask < 0 || o.mask >= maskCount)
            throw fail("obstacle " + std::to_string(i) + " uses mask " + std::to_string(o.mask) + " of " +
                       std::to_string(maskCount));
    }
    file.masks.resize(static_cast<size_t>(maskCount));
    for (auto& mask : file.masks) {
        mask.resize(kObstacleMaskBytes);
        r.Bytes(mask.data(), kObstacleMaskBytes, "mask");
    }
    return file;
}

// Writes the layout ReadObstacleFile expects, padding each mask with zeros or cutting it to
// kObstacleMaskBytes. Mask indices are not checked here; a record with a bad one is written but
// rejected when read back. An empty file gives eight zero bytes, which read back as empty.
std::vector<char> WriteObstacleFile(const TObstacleFile& file) {
    CRecordWriter w;
    for (const TObstacleRecord& o : file.records)
        for (int32_t field : {o.sourceX, o.sourceY, o.mask, o.screenX, o.screenY, o.width, o.height, o.depth})
            w.U32(static_cast<uint32_t>(field));
    for (const auto& mask : file.masks) {
        std::vector<uint8_t> full = mask;
        full.resize(kObstacleMaskBytes, 0);
        w.Raw(full.data(), full.size());
    }
    w.U32(static_cast<uint32_t>(file.masks.size()));
    w.U32(static_cast<uint32_t>(file.records.size()));
    return w.data;
}

// An invalid handle means a zone with no obstacles and returns 0. A read error fails, and an empty
// file goes on to the warning in LoadObstaclesFromMemory.
HRESULT CDornvalezoneNode::LoadObstacles(Handle fh) {
    if (!fh.Valid()) return 0;
    const TFileEntry& entry = fh.loader->Entry(fh);
    const std::string fileName = entry.name + "." + entry.extension;
    std::unique_ptr<char[]> data;
    const int length = LoadFileIntoMemory(fh, data, false);
    if (length < 0) {
        if (gLog) gLog->LogError("Could not read obstacle file %s\n", fileName.c_str());
        return E_FAIL;
    }
    return LoadObstaclesFromMemory(data.get(), static_cast<size_t>(length), fileName);
}

// Clearing also drops each mask's quads.
void CDornvalezoneNode::ReleaseObstacles() {
    for (auto& mask : obstacleMasks)
        if (mask.texture) mask.texture->Release();
    obstacleMasks.clear();
}

HRESULT CDornvalezoneNode::LoadObstaclesFromMemory(const char* data, size_t size, const std::string& fileName) {
    UpdateScroll();
    if (renderLayer->Width() * renderLayer->Height() == 0) return E_FAIL;
    if (gLog) gLog->Log("Loading obstacles from file %s: ", fileName.c_str());
    // An empty file only warns, and a parse error only logs. Either way the obstacles already
    // loaded stay, because ReleaseObstacles runs only after the file has been read.
    if (size == 0 || size == 4) {
        if (gLog) gLog->LogRaw("Warning: obstaklovy subor nema vobec existovat ak v nom nie su ziadne obstacle!\n");
        return 0;
    }
    TObstacleFile file;
    try {
        file = ReadObstacleFile(data, size, fileName);
    } catch (const CRuntimeError& e) {
        if (gLog) gLog->LogError("%s\n", e.Message().c_str());
        return E_FAIL;
    }
    if (gLog) gLog->LogRaw("%i textures\n", static_cast<int>(file.masks.size()));

    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return E_FAIL;
    ReleaseObstacles();
    obstacleMasks.resize(file.masks.size());
    for (size_t m = 0; m < file.masks.size(); ++m) {
        IDirect3DTexture9* texture = nullptr;
        // Each mask becomes one texture: opaque white where the mask byte is nonzero, fully
        // transparent elsewhere. The texture is stored before it is locked, so if locking fails it
        // is still owned by obstacleMasks and released by ReleaseObstacles.
        HRESULT hr = device->CreateTexture(kObstacleMaskSide, kObstacleMaskSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                           &texture, nullptr);
        if (FAILED(hr)) return hr;
        obstacleMasks[m].texture = texture;
        D3DLOCKED_RECT locked{};
        hr = texture->LockRect(0, &locked, nullptr, 0);
        if (FAILED(hr)) return hr;
        for (uint32_t y = 0; y < kObstacleMaskSide; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<char*>(locked.pBits) + size_t(y) * locked.Pitch);
            for (uint32_t x = 0; x < kObstacleMaskSide; ++x)
                row[x] = file.masks[m][y * kObstacleMaskSide + x] ? 0xFFFFFFFFu : 0u;
        }
        texture->UnlockRect(0);
    }

    D3DXVECTOR3 forward;
    camera->GetF(&forward);
    const D3DXVECTOR3 origin = camera->CalcOrigin();
    for (size_t i = 0; i < file.records.size(); ++i) {
        const TObstacleRecord& o = file.records[i];
        if (gLog)
            gLog->Log("obstacle %li:   position(%li,%li)  size(%li,%li)  depth=%li\n", static_cast<long>(i),
                      static_cast<long>(o.screenX), static_cast<long>(o.screenY), static_cast<long>(o.width),
                      static_cast<long>(o.height), static_cast<long>(o.depth));
        // The depth is measured along the camera's forward axis from its origin. All four corners
        // get the projected z of that point, so the whole piece stands at one depth in the
        // z-buffer.
        const D3DXVECTOR3 at = origin + forward * static_cast<float>(o.depth);
        D3DXVECTOR3 projected;
        camera->GetTransformedPoint(&projected, &at);
        const float z = projected.z;
        const float x0 = static_cast<float>(o.screenX) - 0.5f, y0 = static_cast<float>(o.screenY) - 0.5f;
        const float w = static_cast<float>(o.width), h = static_cast<float>(o.height);
        const float sx = static_cast<float>(o.sourceX), sy = static_cast<float>(o.sourceY);
        // Texture coordinates divide source pixels by 256, so sourceX 64 with width 32 maps to u
        // from 0.25 to 0.375.
        const TScreenVertex quad[4] = {{x0, y0, z, 1, sx / 256, sy / 256},
                                       {x0, y0 + h, z, 1, sx / 256, (sy + h) / 256},
                                       {x0 + w, y0, z, 1, (sx + w) / 256, sy / 256},
                                       {x0 + w, y0 + h, z, 1, (sx + w) / 256, (sy + h) / 256}};
        // Corners are packed as six floats each (x, y, z, rhw, u, v), which makes 24 floats per
        // piece. Pieces are grouped by the mask they use, so each mask draws in one call.
        auto& quads = obstacleMasks[static_cast<size_t>(o.mask)].quads;
        for (const TScreenVertex& v : quad) quads.insert(quads.end(), {v.x, v.y, v.z, v.rhw, v.u, v.v});
    }
    if (gLog) gLog->Log("obstacles ok\n");
    return 0;
}

void CDornvalezoneNode::DrawObstacles() {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device || obstacleMasks.empty()) return;
    // Uses the same scroll offset as a layer's Draw with fx and fy, but without mirroring.
    // Positions are shifted in place and shifted back once the mask is drawn.
    const float ox = (1024.0f - static_cast<float>(renderLayer->Width())) * scrollX;
    const float oy = (768.0f - static_cast<float>(renderLayer->Height())) * scrollY;
    device->SetFVF(kScreenVertexFvf);
    // The alpha test drops the masks' transparent texels. It is switched off afterwards, not
    // restored to its earlier state.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    for (auto& mask : obstacleMasks) {
        if (mask.quads.empty()) continue;
        for (size_t k = 0; k < mask.quads.size(); k += 6) {
            mask.quads[k] += ox;
            mask.quads[k + 1] += oy;
        }
        // The pieces on screen in one draw, each as the two triangles of its strip.
        obstacleBatch.clear();
        // v[0] and v[1] are the top-left x and y; v[18] and v[19] are the bottom-right ones,
        // because vertex 3 starts at float 18. A piece is kept when it overlaps the 1024 x 768
        // screen.
        for (size_t q = 0; q < mask.quads.size(); q += 24) {
            const float* v = &mask.quads[q];
            // Top-left is vertex 0, bottom-right vertex 3.
            if (v[0] < 1024 && v[18] >= 0 && v[1] < 768 && v[19] >= 0)
                for (int corner : {0, 1, 2, 2, 1, 3})
                    obstacleBatch.insert(obstacleBatch.end(), v + 6 * corner, v + 6 * corner + 6);
        }
        // Corners 0,1,2 and 2,1,3 keep the strip's winding as a list. Each triangle is 18 floats,
        // so two visible pieces give 72 floats and 4 triangles.
        if (!obstacleBatch.empty()) {
            device->SetTexture(0, mask.texture);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(obstacleBatch.size() / 18),
                                    obstacleBatch.data(), sizeof(TScreenVertex));
        }
        for (size_t k = 0; k < mask.quads.size(); k += 6) {
            mask.quads[k] -= ox;
            mask.quads[k + 1] -= oy;
        }
    }
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}
