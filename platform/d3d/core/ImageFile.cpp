/*
 * Reads DDS, BMP, PNG, JPEG and TGA images into ARGB levels, and writes TGA, BMP and DDS files.
 * ParseDds checks a DDS header against size limits and the data length before any pixel is decoded
 * through DecodePixels. Other formats are recognised by their leading bytes, sized with
 * stb_image's info call and loaded as RGBA. ReadImageInfo and DecodeImage share these checks, the
 * first stopping at the header. Writers build the whole file in a string, and WriteFileReplacing
 * puts it in place through a temporary file and a rename.
 */
#include "platform/d3d/core/ImageFile.h"

#include "platform/d3d/core/Format.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace dv::d3d {

namespace {

// Limits on each side and on total pixels (64 x 2^20 = 67,108,864) apply to every file read,
// before any buffer is sized from its header.
constexpr UINT kMaxSide = 16384;
constexpr uint64_t kMaxPixels = 64ull << 20;

constexpr DWORD kDdsMagic = 0x20534444;  // "DDS "
constexpr DWORD DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000,
                DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000, DDSD_DEPTH = 0x800000;
constexpr DWORD DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40, DDPF_LUMINANCE = 0x20000;
constexpr DWORD DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr DWORD DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;

// One row of the DDS pixel-format match table: kind flags, bit count and channel masks.
struct MaskFormat {
    D3DFORMAT format;
    DWORD flags, bits, r, g, b, a;
};

// The uncompressed formats a DDS file may hold, by their pixel-format masks.
constexpr MaskFormat kMaskFormats[] = {
    {D3DFMT_A8R8G8B8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_A8B8G8R8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {D3DFMT_X8B8G8R8, DDPF_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {D3DFMT_R8G8B8, DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_A1R5G5B5, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_X1R5G5B5, DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {D3DFMT_A4R4G4B4, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_X4R4G4B4, DDPF_RGB, 16, 0xF00, 0xF0, 0xF, 0},
    {D3DFMT_A8L8, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00},
    {D3DFMT_L8, DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8, DDPF_ALPHA, 8, 0, 0, 0, 0xFF},
};

// Little-endian 32-bit read; the caller must have checked that 4 bytes remain.
DWORD U32(const BYTE* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24); }

// Appends values in little-endian order, which is what the DDS and BMP headers here are written
// in.
void Put32(std::string& s, DWORD v) {
    for (int i = 0; i < 4; ++i) s.push_back(char(BYTE(v >> (8 * i))));
}
void Put16(std::string& s, DWORD v) {
    s.push_back(char(BYTE(v)));
    s.push_back(char(BYTE(v >> 8)));
}

// Size of a mip level, never below 1: a side of 5 at level 3 gives 1, not 0.
UINT Mip(UINT size, UINT level) { return std::max(1u, size >> level); }

// What ParseDds learns from a header; depth and faces stay 1 for plain 2D textures.
struct DdsLayout {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0, height = 0, depth = 1, levels = 1, faces = 1;
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
};

// The first 128 bytes are the magic, then a header whose size field must be 124, and whose
// pixel-format part at offset 76 must give its own size as 32.
HRESULT ParseDds(const BYTE* p, UINT size, DdsLayout& out) {
    if (size < 128 || U32(p) != kDdsMagic || U32(p + 4) != 124 || U32(p + 76) != 32) return D3DXERR_INVALIDDATA;
    DWORD flags = U32(p + 8);
    out.height = U32(p + 12);
    out.width = U32(p + 16);
    DWORD depth = U32(p + 24), mips = U32(p + 28);
    DWORD pfFlags = U32(p + 80), fourCC = U32(p + 84), bits = U32(p + 88);
    DWORD r = U32(p + 92), g = U32(p + 96), b = U32(p + 100), a = U32(p + 104);
    DWORD caps2 = U32(p + 112);
    if (pfFlags & DDPF_FOURCC) {
        switch (fourCC) {
        case MAKEFOURCC('D', 'X', 'T', '1'): out.format = D3DFMT_DXT1; break;
        case MAKEFOURCC('D', 'X', 'T', '2'): out.format = D3DFMT_DXT2; break;
        case MAKEFOURCC('D', 'X', 'T', '3'): out.format = D3DFMT_DXT3; break;
        case MAKEFOURCC('D', 'X', 'T', '4'): out.format = D3DFMT_DXT4; break;
        case MAKEFOURCC('D', 'X', 'T', '5'): out.format = D3DFMT_DXT5; break;
        default: return D3DXERR_INVALIDDATA;
        }
    } else {
        for (const MaskFormat& m : kMaskFormats) {
            DWORD kind = pfFlags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA | DDPF_ALPHAPIXELS);
            // An uncompressed file matches only if its kind flags, bit count and colour masks are
            // equal. A zero alpha mask in the table accepts any alpha mask in the file.
            if (kind == m.flags && bits == m.bits && r == m.r && g == m.g && b == m.b && (!m.a || a == m.a)) {
                out.format = m.format;
                break;
            }
        }
        if (out.format == D3DFMT_UNKNOWN) return D3DXERR_INVALIDDATA;
    }
    if (caps2 & DDSCAPS2_CUBEMAP) {
        // Cube maps must list all six faces and be square, or the file is refused.
        if ((caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES || out.width != out.height) return D3DXERR_INVALIDDATA;
        out.faces = 6;
        out.type = D3DRTYPE_CUBETEXTURE;
    } else if ((caps2 & DDSCAPS2_VOLUME) && (flags & DDSD_DEPTH)) {
        out.depth = depth;
        out.type = D3DRTYPE_VOLUMETEXTURE;
    }
    // Checked once depth is known; the 64-bit product lets even 16384 cubed be compared without
    // overflow.
    if (out.width == 0 || out.height == 0 || out.depth == 0 || out.width > kMaxSide || out.height > kMaxSide ||
        out.depth > kMaxSide || uint64_t(out.width) * out.height * out.depth > kMaxPixels)
        return D3DXERR_INVALIDDATA;
    // No mipmap-count flag, or a count of 0, means one level.
    out.levels = (flags & DDSD_MIPMAPCOUNT) && mips > 0 ? mips : 1;
    // A count beyond the full chain is refused; e.g. 4 x 4 allows at most 3 levels.
    if (out.levels > FullMipLevels(out.width, out.height, out.depth)) return D3DXERR_INVALIDDATA;
    // Every level of every face must be there.
    uint64_t need = 128;
    // Sums each level's bytes times its depth slices and the faces; a 4 x 4 DXT1 with 3 levels
    // needs 128 + 8 + 8 + 8 = 152 bytes.
    for (UINT l = 0; l < out.levels; ++l)
        need += uint64_t(RowPitch(out.format, Mip(out.width, l))) * RowCount(out.format, Mip(out.height, l)) *
                Mip(out.depth, l) * out.faces;
    if (need > size) return D3DXERR_INVALIDDATA;
    return D3D_OK;
}

D3DXIMAGE_INFO DdsInfo(const DdsLayout& d) {
    return {d.width, d.height, d.depth, d.levels, d.format, d.type, D3DXIFF_DDS};
}

// Walks the data in file order: all levels of face 0, then face 1, and so on, with each level's
// depth slices back to back.
HRESULT DecodeDds(const BYTE* p, UINT size, ImageFile& image) {
    DdsLayout d;
    if (HRESULT hr = ParseDds(p, size, d); FAILED(hr)) return hr;
    image.info = DdsInfo(d);
    image.faces.assign(d.faces, {});
    const BYTE* at = p + 128;
    for (UINT f = 0; f < d.faces; ++f)
        for (UINT l = 0; l < d.levels; ++l) {
            ImageLevel level{Mip(d.width, l), Mip(d.height, l), Mip(d.depth, l), {}};
            // The tight row size is used as the pitch, so no padding between rows or slices is
            // assumed.
            UINT pitch = RowPitch(d.format, level.width);
            size_t slice = size_t(pitch) * RowCount(d.format, level.height);
            level.argb.resize(size_t(level.width) * level.height * level.depth);
            for (UINT z = 0; z < level.depth; ++z)
                DecodePixels(d.format, at + z * slice, pitch, level.width, level.height,
                             level.argb.data() + size_t(z) * level.width * level.height);
            at += slice * level.depth;
            image.faces[f].push_back(std::move(level));
        }
    return D3D_OK;
}

// TGA has no signature, so this only tests the header: at least 18 bytes, a colour-map type of 0
// or 1, and an image type of 1 to 3 or 9 to 11. It is tried after every signature test.
bool LooksLikeTga(const BYTE* p, UINT size) {
    if (size < 18) return false;
    BYTE mapType = p[1], type = p[2];
    return mapType <= 1 && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11);
}

// Names the container from its leading bytes, then lets stb_image read the size and channel count
// without decoding the pixels.
HRESULT StbInfo(const BYTE* p, UINT size, D3DXIMAGE_INFO& info) {
    D3DXIMAGE_FILEFORMAT kind;
    if (size >= 2 && p[0] == 'B' && p[1] == 'M')
        kind = D3DXIFF_BMP;
    else if (size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0)
        kind = D3DXIFF_PNG;
    else if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        kind = D3DXIFF_JPG;
    else if (LooksLikeTga(p, size))
        kind = D3DXIFF_TGA;
    else
        return D3DXERR_INVALIDDATA;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(p, int(size), &w, &h, &comp) || w <= 0 || h <= 0 || UINT(w) > kMaxSide ||
        UINT(h) > kMaxSide || uint64_t(w) * h > kMaxPixels)
        return D3DXERR_INVALIDDATA;
    // The channel count picks the reported format: 1 is L8 and 2 is A8L8. 3 is X8R8G8B8 for JPEG
    // and PNG but R8G8B8 for BMP and TGA. 4 or any other count is A8R8G8B8.
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    switch (comp) {
    case 1: format = D3DFMT_L8; break;
    case 2: format = D3DFMT_A8L8; break;
    case 3: format = kind == D3DXIFF_JPG || kind == D3DXIFF_PNG ? D3DFMT_X8R8G8B8 : D3DFMT_R8G8B8; break;
    default: break;
    }
    info = {UINT(w), UINT(h), 1, 1, format, D3DRTYPE_TEXTURE, kind};
    return D3D_OK;
}

}  // namespace

// Fills info from the header alone, though a DDS file is still checked against its data length.
HRESULT ReadImageInfo(const void* data, UINT size, D3DXIMAGE_INFO& info) {
    if (!data || size == 0) return D3DERR_INVALIDCALL;
    const BYTE* p = static_cast<const BYTE*>(data);
    if (size >= 4 && U32(p) == kDdsMagic) {
        DdsLayout d;
        if (HRESULT hr = ParseDds(p, size, d); FAILED(hr)) return hr;
        info = DdsInfo(d);
        return D3D_OK;
    }
    return StbInfo(p, size, info);
}

HRESULT DecodeImage(const void* data, UINT size, ImageFile& image) {
    if (!data || size == 0) return D3DERR_INVALIDCALL;
    const BYTE* p = static_cast<const BYTE*>(data);
    if (size >= 4 && U32(p) == kDdsMagic) return DecodeDds(p, size, image);
    // StbInfo runs first, so unknown data and oversized images are refused before stb_image
    // allocates pixels.
    if (HRESULT hr = StbInfo(p, size, image.info); FAILED(hr)) return hr;
    int w = 0, h = 0, comp = 0;
    // Asking for 4 channels gives RGBA whatever comp reports, which the loop below reorders into
    // ARGB.
    stbi_uc* rgba = stbi_load_from_memory(p, int(size), &w, &h, &comp, 4);
    if (!rgba) return D3DXERR_INVALIDDATA;
    ImageLevel level{UINT(w), UINT(h), 1, std::vector<uint32_t>(size_t(w) * h)};
    for (size_t i = 0; i < level.argb.size(); ++i)
        level.argb[i] = (uint32_t(rgba[4 * i + 3]) << 24) | (uint32_t(rgba[4 * i]) << 16) |
                        (uint32_t(rgba[4 * i + 1]) << 8) | rgba[4 * i + 2];
    stbi_image_free(rgba);
    // Width and height are taken from the actual decode rather than from StbInfo.
    image.info.Width = UINT(w);
    image.info.Height = UINT(h);
    image.faces.assign(1, {});
    image.faces[0].push_back(std::move(level));
    return D3D_OK;
}

// Writes an uncompressed (type 2) or run-length (type 10) true-colour TGA. Sides above 65535 do
// not fit the 16-bit header fields, so they give an empty string.
std::string EncodeTga(const uint32_t* argb, UINT width, UINT height, const TgaLayout& layout) {
    if (width > 0xFFFF || height > 0xFFFF) return {};
    // Any bit count other than 24 gives 32-bit pixels.
    const size_t bytes = layout.bits == 24 ? 3 : 4;
    std::string s(18, '\0');
    s[2] = char(layout.runLength ? 10 : 2);
    s[12] = char(width & 0xFF);
    s[13] = char(width >> 8);
    s[14] = char(height & 0xFF);
    s[15] = char(height >> 8);
    s[16] = char(bytes * 8);
    // Descriptor byte: 8 alpha bits for 32-bit pixels, plus bit 5 when rows are stored top first.
    s[17] = char((bytes == 4 ? 8 : 0) | (layout.topFirst ? 0x20 : 0));
    s.reserve(s.size() + size_t(width) * height * bytes);
    auto pixel = [&s, bytes](uint32_t p) {
        for (size_t k = 0; k < bytes; ++k) s.push_back(char(p >> (8 * k)));  // B, G, R, A
    };
    for (UINT i = 0; i < height; ++i) {
        // Bottom-up files store the last row first.
        const uint32_t* row = argb + size_t(layout.topFirst ? i : height - 1 - i) * width;
        if (!layout.runLength) {
            for (UINT x = 0; x < width; ++x) pixel(row[x]);
            continue;
        }
        // Runs of equal pixels, and raw stretches between them.
        UINT x = 0;
        while (x < width) {
            UINT run = 1;
            while (x + run < width && run < 128 && row[x + run] == row[x]) ++run;
            if (run >= 2) {
                s.push_back(char(0x80 | (run - 1)));
                pixel(row[x]);
                x += run;
                continue;
            }
            UINT raw = 1;
            while (x + raw < width && raw < 128 && !(x + raw + 1 < width && row[x + raw] == row[x + raw + 1])) ++raw;
            s.push_back(char(raw - 1));
            for (UINT k = 0; k < raw; ++k) pixel(row[x + k]);
            x += raw;
        }
    }
    return s;
}

// Writes an uncompressed, bottom-up BMP with a 54-byte header: 24-bit, or 32-bit when alpha is
// set.
std::string EncodeBmp(const uint32_t* argb, UINT width, UINT height, bool alpha) {
    UINT bpp = alpha ? 4 : 3;
    // Rows are padded to a multiple of 4 bytes; width 5 at 3 bytes gives 15, rounded up to 16.
    UINT rowBytes = (width * bpp + 3) & ~3u;
    std::string s;
    s += "BM";
    Put32(s, 54 + rowBytes * height);
    Put32(s, 0);
    Put32(s, 54);
    Put32(s, 40);
    Put32(s, width);
    Put32(s, height);
    Put16(s, 1);
    Put16(s, bpp * 8);
    Put32(s, 0);  // no compression
    Put32(s, rowBytes * height);
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, 0);
    Put32(s, 0);
    // Counts y down from height - 1, so the last row is written first.
    for (UINT y = height; y-- > 0;) {
        size_t start = s.size();
        for (UINT x = 0; x < width; ++x) {
            uint32_t p = argb[size_t(y) * width + x];
            s.push_back(char(BYTE(p)));
            s.push_back(char(BYTE(p >> 8)));
            s.push_back(char(BYTE(p >> 16)));
            if (alpha) s.push_back(char(BYTE(p >> 24)));
        }
        // Zero-fills the row up to its padded length.
        s.resize(start + rowBytes, '\0');
    }
    return s;
}

// Formats that are neither in the mask table nor block-compressed are written as A8R8G8B8.
// faces[0][0] is read unchecked, so there must be at least one face with one level.
std::string EncodeDds(D3DFORMAT format, D3DRESOURCETYPE type, const std::vector<std::vector<ImageLevel>>& faces) {
    const MaskFormat* mask = nullptr;
    for (const MaskFormat& m : kMaskFormats)
        if (m.format == format) mask = &m;
    bool compressed = IsCompressed(format);
    if (!mask && !compressed) {
        format = D3DFMT_A8R8G8B8;
        mask = &kMaskFormats[0];
    }
    const ImageLevel& top = faces[0][0];
    UINT levels = UINT(faces[0].size());
    std::string s;
    Put32(s, kDdsMagic);
    Put32(s, 124);
    DWORD flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | (compressed ? DDSD_LINEARSIZE : DDSD_PITCH);
    if (levels > 1) flags |= DDSD_MIPMAPCOUNT;
    if (type == D3DRTYPE_VOLUMETEXTURE) flags |= DDSD_DEPTH;
    Put32(s, flags);
    Put32(s, top.height);
    Put32(s, top.width);
    // Compressed files store the top level's total byte size; others store the pitch of one row.
    Put32(s, compressed ? RowPitch(format, top.width) * RowCount(format, top.height) : RowPitch(format, top.width));
    Put32(s, type == D3DRTYPE_VOLUMETEXTURE ? top.depth : 0);
    Put32(s, levels);
    // Eleven reserved DWORDs bring the header to offset 76, where the 32-byte pixel format begins,
    // matching what ParseDds checks.
    for (int i = 0; i < 11; ++i) Put32(s, 0);
    Put32(s, 32);
    if (compressed) {
        Put32(s, DDPF_FOURCC);
        // The DXT format values are FourCC codes, so ParseDds reads them back to the same format.
        Put32(s, DWORD(format));
        for (int i = 0; i < 5; ++i) Put32(s, 0);
    } else {
        Put32(s, mask->flags);
        Put32(s, 0);
        Put32(s, mask->bits);
        Put32(s, mask->r);
        Put32(s, mask->g);
        Put32(s, mask->b);
        Put32(s, mask->a);
    }
    DWORD caps = DDSCAPS_TEXTURE;
    if (levels > 1) caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    if (type != D3DRTYPE_TEXTURE) caps |= DDSCAPS_COMPLEX;
    Put32(s, caps);
    Put32(s, type == D3DRTYPE_CUBETEXTURE     ? DDSCAPS2_CUBEMAP | DDSCAPS2_ALLFACES
             : type == D3DRTYPE_VOLUMETEXTURE ? DDSCAPS2_VOLUME
                                              : 0);
    // Three more zero DWORDs end the 124-byte header.
    for (int i = 0; i < 3; ++i) Put32(s, 0);
    // Level data follows in the same face-then-level order that DecodeDds reads.
    for (const auto& face : faces)
        for (const ImageLevel& level : face) {
            UINT pitch = RowPitch(format, level.width);
            size_t slice = size_t(pitch) * RowCount(format, level.height);
            std::string bytes(slice * level.depth, '\0');
            for (UINT z = 0; z < level.depth; ++z)
                EncodePixels(format, level.argb.data() + size_t(z) * level.width * level.height, level.width,
                             level.height, reinterpret_cast<BYTE*>(bytes.data()) + z * slice, pitch);
            s += bytes;
        }
    return s;
}

// Writes to a temporary file beside the target, named with the process id, then renames it over
// the target. A failed write or rename removes the temporary and leaves any existing target
// unchanged.
bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Flushing before the check means a failed write of buffered bytes is caught here rather
        // than lost at close.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace dv::d3d
