/*
 * Tests the texture cache in CTextureManager and helpers in CTextureLoader on a null device.
 * Textures fetched by name are loaded once per record and shared with a reference count, with
 * priority and format part of the match. The last release frees the texture and takes it off any
 * device stage. File variants of one name share a record, failures leave none, textures handed in
 * directly are registered as local, and an alpha companion file supplies the alpha channel. The
 * fixture writes image files under its data folder and Index makes them findable; surfaces, TGA
 * writing and normal maps are checked apart from the cache.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/MaterialTestSupport.h"

namespace {

class TextureManagerTest : public MaterialFixture {
protected:
    // Points the global device at the fixture's; TearDown releases every cached texture before
    // clearing it again.
    void SetUp() override {
        MaterialFixture::SetUp();
        ei.pd3dDevice = device;
    }
    void TearDown() override {
        tm.ReleaseAllTextures();
        ei.pd3dDevice = nullptr;
        MaterialFixture::TearDown();
    }

    // Returns a copy of the texture's record and fails the test if the cache has none for it.
    TTextureRecord Record(IDirect3DBaseTexture9* t) const {
        TTextureRecord r;
        EXPECT_TRUE(tm.GetRecord(t, r));
        return r;
    }
    // Counts live managed-pool resources on the null device, showing when a texture is created or
    // freed.
    UINT Managed() const { return Control()->LiveResources(D3DPOOL_MANAGED); }

    // Level 0 texel (x, y) as ARGB.
    static uint32_t Texel(IDirect3DBaseTexture9* base, int x, int y) {
        auto* t = static_cast<IDirect3DTexture9*>(base);
        D3DLOCKED_RECT r{};
        EXPECT_EQ(D3D_OK, t->LockRect(0, &r, nullptr, D3DLOCK_READONLY));
        uint32_t v = 0;
        // Rows are addressed by Pitch, which may exceed width * 4, and each texel takes 4 bytes.
        std::memcpy(&v, static_cast<const BYTE*>(r.pBits) + y * r.Pitch + x * 4, 4);
        t->UnlockRect(0);
        return v;
    }
    static D3DFORMAT FormatOf(IDirect3DBaseTexture9* base) {
        D3DSURFACE_DESC d{};
        static_cast<IDirect3DTexture9*>(base)->GetLevelDesc(0, &d);
        return d.Format;
    }

    CTextureManager tm;
};

// Lookup ignores case and the extension: "wood" and "WOOD.tga" reach the same record, now counted
// twice, with the default priority 0.5.
TEST_F(TextureManagerTest, AFileLoadsOnceAndIsSharedByCount) {
    Write("tex/wood.tga", SolidTga(8, 4, 0xFF102030));
    Index();
    const UINT before = Managed();
    IDirect3DBaseTexture9 *a = nullptr, *b = nullptr;
    ASSERT_EQ(0, tm.GetTexture("wood", a));
    logs.Clear();
    ASSERT_EQ(0, tm.GetTexture("WOOD.tga", b));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(logs.Contains("using loaded texture: ")) << logs.Text();
    EXPECT_EQ(1u, tm.GetNumTextures());
    EXPECT_EQ(2, Record(a).refCount);
    EXPECT_FLOAT_EQ(0.5f, Record(a).priority);
    EXPECT_EQ(before + 1, Managed());
    // The path is the indexed entry's directory joined to the file name.
    EXPECT_EQ(loader->Entry(loader->FindTexture("wood")).directory + "/wood.tga", tm.GetTexturePath(a));
    D3DXVECTOR2 size;
    tm.GetTextureOriginalSize(size, a);
    EXPECT_EQ(D3DXVECTOR2(8, 4), size);

    // With the count at 2, the first release only lowers it; the second frees the texture and
    // drops the record.
    tm.ReleaseTexture(a);
    EXPECT_EQ(before + 1, Managed());
    logs.Clear();
    tm.ReleaseTexture(a);
    EXPECT_EQ(before, Managed());
    EXPECT_EQ(0u, tm.GetNumTextures());
    EXPECT_TRUE(logs.Contains("Releasing texture: ")) << logs.Text();
    tm.ReleaseTexture(a);  // no record holds it any more: nothing happens
    EXPECT_EQ(0u, tm.GetNumTextures());
}

// The device holds the texture drawn last: one released for good is taken
// off its stage first, so nothing holds it past its last record.
TEST_F(TextureManagerTest, ATextureSetOnTheDeviceIsTakenOffItWhenReleased) {
    Write("wood.tga", SolidTga(4, 4, 0xFF102030));
    Write("stone.tga", SolidTga(4, 4, 0xFF808080));
    Index();
    IDirect3DBaseTexture9 *wood = nullptr, *stone = nullptr;
    ASSERT_EQ(0, tm.GetTexture("wood", wood));
    ASSERT_EQ(0, tm.GetTexture("stone", stone));
    device->SetTexture(0, wood);
    device->SetTexture(3, wood);
    device->SetTexture(1, stone);
    const UINT before = Managed();
    logs.Clear();
    // Only stages 0 and 3 held wood; stage 1 keeps stone, and no warning about remaining
    // references is logged.
    tm.ReleaseTexture(wood);
    EXPECT_FALSE(logs.Contains("has still")) << logs.Text();
    EXPECT_EQ(before - 1, Managed());
    IDirect3DBaseTexture9* set = nullptr;
    for (DWORD stage : {0u, 3u}) {
        EXPECT_EQ(D3D_OK, device->GetTexture(stage, &set));
        EXPECT_EQ(nullptr, set) << stage;
    }
    EXPECT_EQ(D3D_OK, device->GetTexture(1, &set));
    EXPECT_EQ(stone, set);
    // GetTexture added a reference to what it returned, so it is released here, and stage 1 is
    // cleared so stone can be freed in TearDown.
    if (set) set->Release();
    device->SetTexture(1, nullptr);
}

TEST_F(TextureManagerTest, PriorityAndFormatAreMatchingKeys) {
    Write("wood.tga", SolidTga(4, 4, 0xFF102030));  // a 32-bit TGA declares A8R8G8B8
    Index();
    IDirect3DBaseTexture9 *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    ASSERT_EQ(0, tm.GetTexture("wood", a));
    ASSERT_EQ(0, tm.GetTexture("wood", b, 0.0f));  // priority 0 is not the default 0.5
    EXPECT_NE(a, b);
    EXPECT_EQ(2u, tm.GetNumTextures());
    // Priority -1 with the format the TGA declares finds the first record again.
    ASSERT_EQ(0, tm.GetTexture("wood", c, -1.0f, D3DFMT_A8R8G8B8));
    EXPECT_EQ(a, c);
    ASSERT_EQ(0, tm.GetTexture("wood", d, -1.0f, D3DFMT_R5G6B5));  // no record of that format
    EXPECT_NE(a, d);
    EXPECT_EQ(3u, tm.GetNumTextures());
}

TEST_F(TextureManagerTest, VariantsOfOneNameShareOneRecord) {
    Write("a.tga", SolidTga(4, 4, 0xFF0000FF));
    IDirect3DTexture9* made = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &made, nullptr));
    ASSERT_EQ(D3D_OK, D3DXSaveTextureToFileA((data / "a.bmp").c_str(), D3DXIFF_BMP, made, nullptr));
    made->Release();
    Write("low1_rock.tga", SolidTga(2, 2, 0xFF00FF00));
    Write("rock.tga", SolidTga(4, 4, 0xFFFF0000));
    Index();
    IDirect3DBaseTexture9 *a1 = nullptr, *a2 = nullptr;
    ASSERT_EQ(0, tm.GetTexture("a.tga", a1));
    ASSERT_EQ(0, tm.GetTexture("a.bmp", a2));
    EXPECT_EQ(a1, a2);  // whichever file was loaded first stands for both
    EXPECT_EQ(1u, tm.GetNumTextures());

    loader->SetDetailLevel(1);
    IDirect3DBaseTexture9 *low = nullptr, *full = nullptr;
    // At detail level 1 the low1_ file is loaded, as its green texel shows, yet the record is
    // named plain rock.
    ASSERT_EQ(0, tm.GetTexture("rock", low));
    EXPECT_EQ(0xFF00FF00u, Texel(low, 0, 0));
    EXPECT_EQ("rock", Record(low).name);
    loader->SetDetailLevel(0);
    ASSERT_EQ(0, tm.GetTexture("rock", full));  // the full-detail file shares the record
    EXPECT_EQ(low, full);
}

TEST_F(TextureManagerTest, MissingAndBrokenFilesLeaveNoRecord) {
    Write("junk.tga", "not an image at all");
    Index();
    IDirect3DBaseTexture9* t = nullptr;
    // A name with no indexed file fails and is logged; a file that does not decode fails too,
    // leaving the output null.
    EXPECT_EQ(E_FAIL, tm.GetTexture("nothere", t));
    EXPECT_TRUE(logs.Contains("File not found: nothere")) << logs.Text();
    EXPECT_EQ(E_FAIL, tm.GetTexture("junk", t));
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ(0u, tm.GetNumTextures());
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(E_FAIL, tm.GetSurface("nothere", s));
}

TEST_F(TextureManagerTest, RegisteredTexturesAreLocal) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t, nullptr));
    const UINT live = Managed();
    // Registering the same texture twice makes one record counted twice, taking its format from
    // the texture itself.
    tm.GetTexture(t);
    tm.GetTexture(t);
    EXPECT_EQ(1u, tm.GetNumTextures());
    EXPECT_EQ(2, Record(t).refCount);
    EXPECT_EQ(D3DFMT_R5G6B5, Record(t).format);
    EXPECT_EQ("local", tm.GetTexturePath(t));
    // A pointer with no record also reports "local".
    IDirect3DTexture9* unknown = reinterpret_cast<IDirect3DTexture9*>(&tm);
    EXPECT_EQ("local", tm.GetTexturePath(unknown));
    D3DXVECTOR2 size(1, 1);
    tm.GetTextureOriginalSize(size, t);
    // Textures registered this way have no original file size, so zero is written over the (1, 1)
    // put in beforehand.
    EXPECT_EQ(D3DXVECTOR2(0, 0), size);

    logs.Clear();
    // Null in either call is logged rather than recorded.
    tm.GetTexture(static_cast<IDirect3DBaseTexture9*>(nullptr));
    tm.ReleaseTexture(nullptr);
    EXPECT_TRUE(logs.Contains("Report: ")) << logs.Text();
    tm.ReleaseTexture(t);
    tm.ReleaseTexture(t);  // the cache's reference was the caller's: the texture is gone
    EXPECT_EQ(live - 1, Managed());
}

TEST_F(TextureManagerTest, UnusedRecordsGoAndTheAnswerIsZero) {
    Write("a.tga", SolidTga(2, 2, 0xFFFFFFFF));
    Write("b.tga", SolidTga(2, 2, 0xFFFFFFFF));
    Index();
    IDirect3DBaseTexture9 *a = nullptr, *b = nullptr;
    tm.GetTexture("a", a);
    tm.GetTexture("b", b);
    // Both records are still held by their callers, so both stay and the call returns 0.
    EXPECT_EQ(0u, tm.ReleaseUnusedTextures());
    EXPECT_EQ(2u, tm.GetNumTextures());
}

TEST_F(TextureManagerTest, AlphaCompanionBecomesTheAlphaChannel) {
    // Alpha from the companion's first byte (blue) per pixel.
    Write("x.tga", MakeTga(4, 2, 24, [](int x, int) { return 0x00112233u + x; }));
    Write("x_alpha8.tga", MakeTga(4, 2, 24, [](int x, int y) { return uint32_t(x * 10 + y * 100); }));
    Write("y.tga", SolidTga(4, 2, 0x80FFFFFF));
    Write("y_alpha.tga", SolidTga(8, 8, 0xFF000000));
    Index();
    IDirect3DBaseTexture9* x = nullptr;
    ASSERT_EQ(0, tm.GetTexture("x", x));
    EXPECT_EQ(D3DFMT_A8R8G8B8, FormatOf(x));
    // At x = 1, y = 0 the companion holds 10, which becomes alpha 0x0A over colour 0x112233 + 1;
    // at x = 3, y = 1 it holds 130, alpha 0x82, over 0x112236.
    EXPECT_EQ(0x0A112234u, Texel(x, 1, 0));
    EXPECT_EQ(0x82112236u, Texel(x, 3, 1));

    logs.Clear();
    IDirect3DBaseTexture9* y = nullptr;
    ASSERT_EQ(0, tm.GetTexture("y", y));
    // The y companion is 8 by 8 against a 4 by 2 image, so it is refused and the texture keeps its
    // own alpha 0x80.
    EXPECT_TRUE(logs.Contains("incorrect alphatexture size or format in file ")) << logs.Text();
    EXPECT_EQ(0x80FFFFFFu, Texel(y, 0, 0));
}

TEST_F(TextureManagerTest, TwoDimensionalRequestsRefuseOtherKinds) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
    ASSERT_EQ(D3D_OK, D3DXSaveTextureToFileA((data / "sky.dds").c_str(), D3DXIFF_DDS, cube, nullptr));
    cube->Release();
    Index();
    IDirect3DBaseTexture9* base = nullptr;
    ASSERT_EQ(0, tm.GetTexture("sky", base));
    // Fetched through the base pointer, the DDS comes back as a cube texture.
    EXPECT_EQ(D3DRTYPE_CUBETEXTURE, base->GetType());
    IDirect3DTexture9* flat = nullptr;
    // Asking for the same name as a 2D texture fails with a null result and does not add to the
    // record's count.
    EXPECT_EQ(E_FAIL, tm.GetTexture("sky", flat));
    EXPECT_EQ(nullptr, flat);
    EXPECT_EQ(1, Record(base).refCount);
}

TEST_F(TextureManagerTest, SurfacesLoadUncached) {
    Write("pic.tga", SolidTga(3, 5, 0xFF445566, 24));
    Index();
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(0, tm.GetSurface("pic", s));
    D3DSURFACE_DESC d{};
    s->GetDesc(&d);
    EXPECT_EQ(3u, d.Width);
    EXPECT_EQ(5u, d.Height);
    // The surface is made in system memory at the file's own size and never enters the cache.
    EXPECT_EQ(D3DPOOL_SYSTEMMEM, d.Pool);
    EXPECT_EQ(0u, tm.GetNumTextures());
    tm.ReleaseSurface(s);
}

TEST_F(TextureManagerTest, TgaFilesAreWrittenFromTheRealFormat) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(256, 128, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t, nullptr));
    D3DLOCKED_RECT r{};
    ASSERT_EQ(D3D_OK, t->LockRect(0, &r, nullptr, 0));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            reinterpret_cast<uint16_t*>(static_cast<BYTE*>(r.pBits) + y * r.Pitch)[x] =
                y == 0 ? 0xF800 : 0x001F;  // top row red, the rest blue
    t->UnlockRect(0);

    const std::string path24 = data / "shot.tga", path32 = data / "shot32.tga";
    // In R5G6B5, 0xF800 is pure red and 0x001F pure blue; the 24-bit file is an 18-byte header
    // plus 3 bytes per texel, with rows stored bottom first.
    EXPECT_TRUE(CTextureLoader::SaveTextureToTGA(t, path24));
    const std::string file = ReadFile(path24);
    ASSERT_EQ(18u + 256 * 128 * 3, file.size());
    EXPECT_EQ(std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x80\x00\x18\x00", 18),
              file.substr(0, 18));
    EXPECT_EQ(std::string("\xFF\x00\x00", 3), file.substr(18, 3));               // bottom row first: blue
    EXPECT_EQ(std::string("\x00\x00\xFF", 3), file.substr(file.size() - 3, 3));  // top row last: red

    EXPECT_TRUE(CTextureLoader::SaveTextureToTGA32(t, path32));
    const std::string file32 = ReadFile(path32);
    ASSERT_EQ(18u + 256 * 128 * 4, file32.size());
    // Byte 16 of the header is the bits per texel, 32 here, and the first texel is blue with full
    // alpha, stored in blue, green, red, alpha order.
    EXPECT_EQ(32, file32[16]);
    EXPECT_EQ(std::string("\xFF\x00\x00\xFF", 4), file32.substr(18, 4));

    logs.Clear();
    // A folder that does not exist makes the write fail, which is logged and reported as false.
    EXPECT_FALSE(CTextureLoader::SaveTextureToTGA(t, data / "no/such/folder/x.tga"));
    EXPECT_TRUE(logs.Contains("could not write file ")) << logs.Text();
    t->Release();
}

TEST_F(TextureManagerTest, NormalMapsAreNewTextures) {
    Write("height.tga", MakeTga(4, 4, 24, [](int x, int) { return uint32_t(x * 60) << 16; }));
    Index();
    IDirect3DTexture9* height = nullptr;
    ASSERT_EQ(0, tm.GetTexture("height", height));
    IDirect3DTexture9* normals = nullptr;
    // D3DFMT_UNKNOWN still yields an A8R8G8B8 map, which the caller owns and releases; the cache
    // keeps only the height texture.
    ASSERT_EQ(0, CTextureLoader::CreateNormalMap(normals, height, D3DFMT_UNKNOWN, 2.0f));
    EXPECT_EQ(D3DFMT_A8R8G8B8, FormatOf(normals));
    EXPECT_EQ(1u, tm.GetNumTextures());
    normals->Release();
}

}  // namespace
