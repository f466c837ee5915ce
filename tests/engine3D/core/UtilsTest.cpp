/*
 * Checks the engine's matrix, vector, colour, texture and string helpers against hand-worked
 * results. Matrices follow the D3DX row-vector layout: the first three rows are the images of the
 * x, y and z axes and the fourth is the translation, so a quarter turn about z has rows (0, 1, 0)
 * and (-1, 0, 0). The table-driven tests run every case and label each failure with the case's
 * text or input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/EngineUtils.h"

namespace {

// A quarter turn in radians; AboutZ(quarter) is the rotation most matrix cases use.
const float quarter = D3DX_PI / 2;

}  // namespace

// Each case gives a rotation, a position, and a scale value made of per-axis factors plus the
// orientation of the frame they scale in.
TEST(MatrixBuilders, RotPosScaleAgainstHandComputedMatrices) {
    struct Case {
        const char* what;
        TRotPosScaleData data;
        D3DXMATRIX expected;
    } cases[] = {
        {"unit scale: the rotation alone",
         {AboutZ(quarter), {1, 2, 3}, {{1, 1, 1}, AboutZ(1.0f)}},
         D3DXMATRIX(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1)},
        {"identity scale axis (w = -1): scaling, then the rotation",
         {AboutZ(quarter), {0, 0, 5}, {{2, 3, 4}, {0, 0, 0, -1}}},
         D3DXMATRIX(0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 0, 0, 5, 1)},
        {"identity scale axis (w = +1)",
         {AboutZ(quarter), {0, 0, 5}, {{2, 3, 4}, {0, 0, 0, 1}}},
         D3DXMATRIX(0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 0, 0, 5, 1)},
        // Scaling x of an axis frame turned a quarter about z stretches world y.
        {"rotated scale axis",
         {AboutZ(quarter), {7, 8, 9}, {{2, 1, 1}, AboutZ(quarter)}},
         D3DXMATRIX(0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1)},
    };
    // For the rotated scale axis: scaling by 2 along a frame turned a quarter stretches world y to
    // (0, 2, 0) and leaves x at (1, 0, 0), and the quarter rotation then gives rows (0, 1, 0) and
    // (-2, 0, 0); (0, 0, 0, -1) and (0, 0, 0, 1) are the same rotation as quaternions, so both
    // give the plain scale.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D3DXMATRIX m;
        CreateMatrixFromRotPosScale(&m, &c.data);
        ExpectMatrixNear(c.expected, m);
    }
}

TEST(MatrixBuilders, ScaleRotPosBasisAndInverse) {
    D3DXMATRIX m;
    TScaleValue plain{{2, 3, 4}, {0, 0, 0, -1}};
    // With an identity frame the scale matrix is the diagonal (2, 3, 4).
    CreateScaleMatrix(&m, &plain);
    ExpectMatrixNear(D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1), m);
    TScaleValue turned{{2, 1, 1}, AboutZ(quarter)};
    // With the frame turned a quarter about z, scaling by 2 along the frame's x lands on world y,
    // giving the diagonal (1, 2, 1).
    CreateScaleMatrix(&m, &turned);
    ExpectMatrixNear(D3DXMATRIX(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), m);

    TRotPosData rp{AboutZ(quarter), {1, 2, 3}};
    CreateMatrixFromRotPos(&m, &rp);
    const D3DXMATRIX rotPos(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    ExpectMatrixNear(rotPos, m);

    D3DXMATRIX inv;
    // The inverse transposes the rotation and moves the negated translation through it, so (1, 2,
    // 3) becomes (-2, 1, -3).
    InvertRotPosMatrix(&inv, &rotPos);
    ExpectMatrixNear(D3DXMATRIX(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1), inv);
    ExpectMatrixNear(identityMatrix, rotPos * inv);
    D3DXMATRIX inPlace = rotPos;
    // Source and destination may be the same matrix, and the result must still match the separate
    // inverse.
    InvertRotPosMatrix(&inPlace, &inPlace);
    ExpectMatrixNear(inv, inPlace);

    D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
    // The three vectors become the first three rows, and the fourth row stays (0, 0, 0, 1).
    CreateMatrixFromBasis(&m, &a, &b, &c);
    ExpectMatrixNear(D3DXMATRIX(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1), m);
}

TEST(MatrixBuilders, RowAndColumnScalingAndNormalising) {
    const D3DXMATRIX base(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const D3DXVECTOR3 v(2, 3, 4);
    D3DXMATRIX m = base;
    // ScaleMatrix multiplies the first three entries of row i by v[i], so row 0's (1, 2, 3)
    // becomes (2, 4, 6); the fourth column and the translation row are left alone.
    ScaleMatrix(&m, &v);
    ExpectMatrixNear(D3DXMATRIX(2, 4, 6, 4, 15, 18, 21, 8, 36, 40, 44, 12, 13, 14, 15, 16), m);
    m = base;
    // MatrixScale multiplies column j by v[j] in all four rows, translation row included, so 13,
    // 14, 15 become 26, 42, 60; the fourth column is left alone.
    MatrixScale(&m, &v);
    ExpectMatrixNear(D3DXMATRIX(2, 6, 12, 4, 10, 18, 28, 8, 18, 30, 44, 12, 26, 42, 60, 16), m);
    m = D3DXMATRIX(3, 4, 0, 9, 0, 0, 2, 9, 0, -5, 0, 9, 1, 2, 3, 1);
    // The xyz part of each of the first three rows is scaled to unit length: (3, 4, 0) has length
    // 5 and becomes (0.6, 0.8, 0); the fourth column and the fourth row stay.
    NormalizeMatrix(&m);
    ExpectMatrixNear(D3DXMATRIX(0.6f, 0.8f, 0, 9, 0, 0, 1, 9, 0, -1, 0, 9, 1, 2, 3, 1), m);
}

TEST(VectorUtils, MinMaxCompareAndAngles) {
    D3DXVECTOR3 mn = MinVector({1, 5, 3}, {2, 4, 3});
    D3DXVECTOR3 mx = MaxVector({1, 5, 3}, {2, 4, 3});
    EXPECT_EQ(D3DXVECTOR3(1, 4, 3), mn);
    EXPECT_EQ(D3DXVECTOR3(2, 5, 3), mx);
    // -0 and +0 compare equal, so only signbit shows which argument came back.
    EXPECT_TRUE(std::signbit(MinVector({-0.0f, 0, 0}, {0.0f, 0, 0}).x));  // equal: the first argument's
    EXPECT_FALSE(std::signbit(MaxVector({0.0f, 0, 0}, {-0.0f, 0, 0}).x));

    D3DXVECTOR3 o(0, 0, 0), p(3, 4, 0);
    // The points are exactly 5 apart; the result is true only when the distance is below the
    // limit, so a limit of 5 gives false.
    EXPECT_FALSE(ComparePoints3D(o, p, 5.0f));
    EXPECT_TRUE(ComparePoints3D(o, p, 5.001f));

    D3DXVECTOR2 up(0, 1);
    // Vector2DtoAngle answers in radians, while LineLineAngle answers in degrees.
    EXPECT_FLOAT_EQ(quarter, Vector2DtoAngle(&up));
    EXPECT_NEAR(90.0f, LineLineAngle({1, 0}, {0, 2}), 1e-4f);
    EXPECT_NEAR(45.0f, LineLineAngle({3, 0}, {1, 1}), 1e-4f);

    // The z rotation of "about x, then about z" is the z part alone.
    D3DXMATRIX rx, rz, both;
    D3DXMatrixRotationX(&rx, 0.3f);
    D3DXMatrixRotationZ(&rz, 0.5f);
    // With D3DX row vectors, rx * rz applies the x turn first.
    both = rx * rz;
    D3DXQUATERNION q;
    D3DXQuaternionRotationMatrix(&q, &both);
    D3DXQUATERNION onlyZ = ZRotationQuat(q);
    D3DXMATRIX got;
    D3DXMatrixRotationQuaternion(&got, &onlyZ);
    ExpectMatrixNear(rz, got);
}

TEST(VectorUtils, Zaokruhli) {
    struct {
        float f, eps, expected;
    } cases[] = {
        {2.98f, 0.05f, 3.0f},   {2.5f, 0.05f, 2.5f},  {-1.02f, 0.05f, -1.0f},
        {-2.97f, 0.05f, -3.0f}, {4.01f, 0.05f, 4.0f}, {0.96f, 0.05f, 1.0f},
    };
    // A value within eps of a whole number is moved onto it; 2.5 is 0.5 from both neighbours and
    // stays as it is.
    for (const auto& c : cases) {
        float f = c.f;
        Zaokruhli(f, c.eps);
        EXPECT_FLOAT_EQ(c.expected, f) << c.f;
    }
}

TEST(ColourUtils, PackingAndUnpacking) {
    D3DXVECTOR3 up(0, 0, 1);
    EXPECT_EQ(0xFF8080FFu, VectorToRGBA(&up, 1.0f));
    D3DXVECTOR3 over(1.5f, 0, 0);  // red 318 carries into alpha
    // 318 is 0x13E: its low byte fills red and the carry 0x01 reaches alpha, which is 0 here,
    // giving 0x013E8080.
    EXPECT_EQ(0x013E8080u, VectorToRGBA(&over, 0.0f));

    DWORD packed = 0;
    // Each component is clamped to a byte: 1.5 gives 0xFF, -0.2 gives 0x00, 0.5 gives 0x7F (127.5
    // cut to 127), and alpha 1.0 gives 0xFF.
    CombineCOLORVALUEIntoDWORD(packed, D3DCOLORVALUE{1.5f, -0.2f, 0.5f, 1.0f});
    EXPECT_EQ(0xFFFF007Fu, packed);

    unsigned char a, r, g, b;
    // The bytes come out from the top down: alpha, red, green, blue.
    ExtractARGBFromDWORD(0x80FF4020u, a, r, g, b);
    EXPECT_EQ(0x80, a);
    EXPECT_EQ(0xFF, r);
    EXPECT_EQ(0x40, g);
    EXPECT_EQ(0x20, b);
}

TEST(TextureUtils, SizeAndLowDetailLevel) {
    IDirect3DDevice9* device = MakeNullDevice();
    IDirect3DTexture9* texture = nullptr;
    // A 64 by 32 texture in the managed pool of the null device.
    ASSERT_EQ(D3D_OK, device->CreateTexture(64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    D3DXVECTOR2 size = GetTextureSize(texture);
    EXPECT_EQ(64.0f, size.x);
    EXPECT_EQ(32.0f, size.y);
    texture->Release();
    device->Release();
    // A null texture gives the size (0, 0).
    EXPECT_EQ(D3DXVECTOR2(0, 0), GetTextureSize(nullptr));

    struct {
        const char* path;
        int level;
    } cases[] = {
        {"textures\\low2_wall.dds", 2},
        {"low0_wall.dds", 0},
        {"lowres.dds", 0},
        {"LOW3_x.dds", 3},
        {"maps/low4_grass.dds", 4},
        {"low9_", 9},
        {"low5", 0},
        {"low2_x\\wall.dds", 0},
        {"slow2_wall.dds", 0},
        {"", 0},
    };
    // The expected level comes from a file name starting with "low", a digit and "_", in any case,
    // after the last separator; a digit without "_", "low" inside a longer word, or "low" in a
    // directory name gives 0.
    for (const auto& c : cases) EXPECT_EQ(c.level, GetPictureZoom(c.path)) << c.path;
}

TEST(StringUtils, CaseChangesTouchAsciiLettersOnly) {
    std::string s = "AbC-z\xC1\xE1";
    // Only ASCII letters change; '-' and the two bytes above 0x7F are kept as they are.
    LoCase(s);
    EXPECT_EQ("abc-z\xC1\xE1", s);
    UpCase(s);
    EXPECT_EQ("ABC-Z\xC1\xE1", s);
}

TEST(StringUtils, BrakeFilePath) {
    struct {
        const char *path, *dir, *name, *ext;
    } cases[] = {
        {"data\\maps\\level.map", "data\\maps", "level", "map"},
        {"readme", "", "readme", ""},
        {"dir.x\\file", "dir.x", "file", ""},
        {"a/b.c/d.e", "a/b.c", "d", "e"},
        {"a\\b/c", "a\\b", "c", ""},
        {"archive.tar.gz", "", "archive.tar", "gz"},
        {"dir\\", "dir", "", ""},
        {".hidden", "", "", "hidden"},
    };
    for (const auto& c : cases) {
        // The outputs start as "junk", so every case checks that all three are written, empty ones
        // included.
        std::string dir = "junk", name = "junk", ext = "junk";
        // Both '\' and '/' separate, the last one splits the directory from the file, and only the
        // last dot after it starts the extension, so "archive.tar.gz" gives "archive.tar" and
        // "gz".
        BrakeFilePath(c.path, dir, name, ext);
        EXPECT_EQ(c.dir, dir) << c.path;
        EXPECT_EQ(c.name, name) << c.path;
        EXPECT_EQ(c.ext, ext) << c.path;
    }
}

TEST(StringUtils, GetParametersFromString) {
    struct {
        const char *text, *separators;
        std::vector<std::string> expected;
    } cases[] = {
        {"a, b,,c", ", ", {"a", "b", "c"}},
        {"", ", ", {}},
        {",, ,", ", ", {}},
        {" one ", " ", {"one"}},
        {"x;y", "", {"x;y"}},
    };
    for (const auto& c : cases) {
        // Any character of the separator set splits the text, empty pieces are dropped, and an
        // empty set leaves the text whole as one string value.
        std::vector<CVariant> values = GetParametersFromString(c.text, c.separators);
        std::vector<std::string> got;
        for (const CVariant& v : values) {
            EXPECT_EQ(CVariant::vtString, v.vt);
            got.push_back(v.ToString());
        }
        EXPECT_EQ(c.expected, got) << '"' << c.text << '"';
    }
}
