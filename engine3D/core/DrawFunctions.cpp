/*
 * Immediate drawing helpers for the engine device: screen-space rectangles, lines and circles with
 * pre-transformed vertices, world-space lines, axes and camera-facing sprites, and the default
 * device state. Each helper builds a small vertex array on the stack; Draw sets an identity world
 * transform and the vertex format from the struct's FVF, then calls DrawPrimitiveUP with the
 * struct's size as stride. Coloured primitives switch textures and lighting off first and set
 * lighting back to ei.lighting after; textured ones set the material only when setMat is true.
 * Without ei.pd3dDevice nothing is drawn, and sprites also need ei.camera.
 */
#include "engine3D/core/DrawFunctions.h"

#include <cmath>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"

namespace {

// Screen-space vertices: x and y in pixels, z a 0 to 1 depth, rhw 1, so the device does not
// transform or light them.
struct TVertexPosrhwCol {
    static constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    float x, y, z, rhw;
    uint32_t colour;
};
// DrawPrimitiveUP steps by sizeof, so each struct must match the layout its FVF describes.
static_assert(sizeof(TVertexPosrhwCol) == 20);

struct TVertexPosrhwTex2 {
    static constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_TEX2;
    float x, y, z, rhw;
    float s0, t0, s1, t1;
};
static_assert(sizeof(TVertexPosrhwTex2) == 32);

// World-space vertices, taken through the device's current view and projection.
struct TVertexPosCol {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(TVertexPosCol) == 16);

struct TVertexPosTex {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_TEX1;
    float x, y, z;
    float u, v;
};
static_assert(sizeof(TVertexPosTex) == 20);

struct TVertexPosTex2 {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_TEX2;
    float x, y, z;
    float s0, t0, s1, t1;
};
static_assert(sizeof(TVertexPosTex2) == 28);

// Without a device nothing is drawn and no state is touched.
void SetMaterial(uint32_t mat, bool setMat) {
    // With setMat false the caller's material stays, so several draws can share one Set.
    if (setMat && ei.mats && ei.pd3dDevice) ei.mats->Set(mat, 0);
}

// Textures and lighting off for the coloured primitives.
void BeginColoured() {
    if (!ei.pd3dDevice) return;
    if (ei.mats) ei.mats->DisableTextures();
    ei.pd3dDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// Identity world, the vertex format, the draw.
template <class V, size_t N>
void Draw(D3DPRIMITIVETYPE type, UINT count, const V (&vertices)[N]) {
    if (!ei.pd3dDevice) return;
    // Identity world, so positions are read as world coordinates.
    ei.pd3dDevice->SetTransform(D3DTS_WORLD, &identityMatrix);
    ei.pd3dDevice->SetFVF(V::FVF);
    // count is primitives, not vertices: 2 triangles for a 4-vertex strip, 1 line for 2 vertices.
    ei.pd3dDevice->DrawPrimitiveUP(type, count, vertices, sizeof(V));
}

// The corner order of every rectangle strip: (p1.x, p1.y), (p1.x, p0.y), (p0.x, p1.y), (p0.x, p0.y).
struct TCorners {
    float x[4], y[4];
};
// Example: Corners(10, 20, 30, 40) gives (30, 40), (30, 20), (10, 40), (10, 20); the strip's
// triangles (0,1,2) and (1,2,3) cover the rectangle.
TCorners Corners(float x0, float y0, float x1, float y1) { return {{x1, x1, x0, x0}, {y1, y0, y1, y0}}; }

// Texture corners in the same order.
TCorners TexCorners(const D3DXVECTOR2& uv0, const D3DXVECTOR2& uv1) { return Corners(uv0.x, uv0.y, uv1.x, uv1.y); }

void TexturedStrip(uint32_t mat, const TCorners& p, const TCorners& t, bool setMat) {
    SetMaterial(mat, setMat);
    TVertexPosrhwTex v[4];
    // z 0 and rhw 1: flat on screen at the nearest depth.
    for (int i = 0; i < 4; ++i) v[i] = {p.x[i], p.y[i], 0, 1, t.x[i], t.y[i]};
    Draw(D3DPT_TRIANGLESTRIP, 2, v);
}

void ColouredRectangle(uint32_t colour, const TCorners& p) {
    BeginColoured();
    TVertexPosrhwCol v[4];
    for (int i = 0; i < 4; ++i) v[i] = {p.x[i], p.y[i], 0, 1, colour};
    Draw(D3DPT_TRIANGLESTRIP, 2, v);
    RestoreLighting();
}

// Stage 1 reads the second set while the draw runs.
class CSecondTexCoordSet {
public:
    CSecondTexCoordSet() {
        if (ei.pd3dDevice) ei.pd3dDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    }
    ~CSecondTexCoordSet() {
        // Set 0 is the value SetDefaultRenderStates gives every stage.
        if (ei.pd3dDevice) ei.pd3dDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    }
};

// The current camera's right and up, scaled to the quad's half-extents.
bool SpriteAxes(const D3DXVECTOR2& size, D3DXVECTOR3& right, D3DXVECTOR3& up) {
    // No device or no current camera: the caller draws nothing.
    if (!ei.pd3dDevice || !ei.camera) return false;
    // The camera's world right and up, so the quad faces it; for a CCameraDescent these are its
    // stored r and u.
    ei.camera->GetR(&right);
    ei.camera->GetU(&up);
    right *= size.x;
    up *= size.y;
    return true;
}

}  // namespace

void Render2DTexturedRectangle(uint32_t mat, TVertexPosrhwTex* verts, bool setMat) {
    SetMaterial(mat, setMat);
    // The caller gives the four vertices in strip order.
    TVertexPosrhwTex v[4] = {verts[0], verts[1], verts[2], verts[3]};
    Draw(D3DPT_TRIANGLESTRIP, 2, v);
}

void Render2DTexturedRectangle(uint32_t mat, float x, float y, float hw, float hh, bool setMat) {
    // Centred at (x, y) with half sizes hw and hh; the whole texture from 0 to 1.
    TexturedStrip(mat, Corners(x - hw, y - hh, x + hw, y + hh), Corners(0, 0, 1, 1), setMat);
}

void Render2DTexturedRectangle(uint32_t mat, float x, float y, float w, float h, float u, float v, bool setMat) {
    // (x, y) is the top-left corner; the texture runs from 0 to (u, v).
    TexturedStrip(mat, Corners(x, y, x + w, y + h), Corners(0, 0, u, v), setMat);
}

void Render2DTexturedRectangle(uint32_t mat, const D3DXVECTOR2& p0, const D3DXVECTOR2& p1, const D3DXVECTOR2& uv0,
                               const D3DXVECTOR2& uv1, bool setMat) {
    TexturedStrip(mat, Corners(p0.x, p0.y, p1.x, p1.y), TexCorners(uv0, uv1), setMat);
}

void Render2DTexturedRectangleRot(uint32_t mat, const D3DXVECTOR2& p0, const D3DXVECTOR2& p1, const D3DXVECTOR2& uv0,
                                  const D3DXVECTOR2& uv1, bool setMat, char rot) {
    // Which texture corner each vertex takes, per quarter turn.
    static constexpr int turns[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {3, 2, 1, 0}, {2, 0, 3, 1}};
    const TCorners c = TexCorners(uv0, uv1);
    // rot & 3 keeps any value in 0..3 (-1 gives 3). Turn 1: vertex (p1.x, p1.y) takes corner 1
    // (uv1.x, uv0.y) and vertex (p0.x, p0.y) corner 2 (uv0.x, uv1.y), a quarter turn; turn 2
    // reverses the order, a half turn.
    const int* pick = turns[rot & 3];
    TCorners t;
    for (int i = 0; i < 4; ++i) {
        t.x[i] = c.x[pick[i]];
        t.y[i] = c.y[pick[i]];
    }
    TexturedStrip(mat, Corners(p0.x, p0.y, p1.x, p1.y), t, setMat);
}

void Render2DTexturedRectangle2(uint32_t mat, const D3DXVECTOR2& p0, const D3DXVECTOR2& p1, const D3DXVECTOR2& uv0,
                                const D3DXVECTOR2& uv1, const D3DXVECTOR2& uvB0, const D3DXVECTOR2& uvB1, bool setMat) {
    SetMaterial(mat, setMat);
    const TCorners p = Corners(p0.x, p0.y, p1.x, p1.y), a = TexCorners(uv0, uv1), b = TexCorners(uvB0, uvB1);
    TVertexPosrhwTex2 v[4];
    // Set a for stage 0 and set b for stage 1, both in the strip's corner order.
    for (int i = 0; i < 4; ++i) v[i] = {p.x[i], p.y[i], 0, 1, a.x[i], a.y[i], b.x[i], b.y[i]};
    // Lives until the function returns, past the draw.
    CSecondTexCoordSet second;
    Draw(D3DPT_TRIANGLESTRIP, 2, v);
}

void Render2DColoredRectangle(uint32_t colour, float x, float y, float hw, float hh) {
    ColouredRectangle(colour, Corners(x - hw, y - hh, x + hw, y + hh));
}

void Render2DColoredRectangleAtPos(uint32_t colour, float x, float y, float w, float h) {
    ColouredRectangle(colour, Corners(x, y, x + w, y + h));
}

void Render2DColoredRectWrfrmAtPos(uint32_t colour, float x, float y, float w, float h) {
    BeginColoured();
    // The fifth vertex repeats the first, closing the four edges of the line strip.
    const TVertexPosrhwCol v[5] = {{x + w, y + h, 0, 1, colour},
                                   {x + w, y, 0, 1, colour},
                                   {x, y, 0, 1, colour},
                                   {x, y + h, 0, 1, colour},
                                   {x + w, y + h, 0, 1, colour}};
    Draw(D3DPT_LINESTRIP, 4, v);
    RestoreLighting();
}

void Render2DColoredTranspRectangleAtPos(uint32_t mat, uint32_t colour, float x, float y, float w, float h) {
    if (!ei.pd3dDevice) return;
    BeginColoured();
    SetMaterial(mat, true);
    // With the depth test off the rectangle covers whatever is on screen; the test is set TRUE
    // again after the draw.
    ei.pd3dDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    const TVertexPosrhwCol v[4] = {
        {x + w, y + h, 0, 1, colour}, {x + w, y, 0, 1, colour}, {x, y, 0, 1, colour}, {x, y + h, 0, 1, colour}};
    // A fan in order round the edge, unlike the strip order of the other rectangles.
    Draw(D3DPT_TRIANGLEFAN, 2, v);
    ei.pd3dDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    RestoreLighting();
}

void Render2DLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colour) {
    BeginColoured();
    // a.z and b.z are screen depths from 0 to 1.
    const TVertexPosrhwCol v[2] = {{a.x, a.y, a.z, 1, colour}, {b.x, b.y, b.z, 1, colour}};
    Draw(D3DPT_LINELIST, 1, v);
    RestoreLighting();
}

void Render3DLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colour) {
    BeginColoured();
    const TVertexPosCol v[2] = {{a.x, a.y, a.z, colour}, {b.x, b.y, b.z, colour}};
    Draw(D3DPT_LINELIST, 1, v);
    RestoreLighting();
}

void RenderMatrix(D3DXMATRIX* m, float length) {
    BeginColoured();
    const D3DXVECTOR3 t(m->_41, m->_42, m->_43);
    // ARGB colours: row 0 red, row 1 green, row 2 blue.
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    TVertexPosCol v[6];
    for (int i = 0; i < 3; ++i) {
        // Row i of m from its translation row, length long; for a camera's axes matrix these are
        // r, u and f.
        const D3DXVECTOR3 end = t + length * D3DXVECTOR3(m->m[i][0], m->m[i][1], m->m[i][2]);
        v[2 * i] = {t.x, t.y, t.z, colours[i]};
        v[2 * i + 1] = {end.x, end.y, end.z, colours[i]};
    }
    Draw(D3DPT_LINELIST, 3, v);
    RestoreLighting();
}

void Render2DPoint(D3DXVECTOR2* centre, float radius, uint32_t colour, float z) {
    Render2DPoint(centre->x, centre->y, radius, colour, z);
}

void Render2DPoint(float x, float y, float radius, uint32_t colour, float z) {
    BeginColoured();
    TVertexPosrhwCol v[41];
    // 41 vertices at angles i · 0.07853982 for even i up to 80; the last, at about 6.283, meets
    // the first, so 40 segments close the circle.
    for (int i = 0; i <= 80; i += 2) {
        const float angle = static_cast<float>(i) * 0.07853982f;
        v[i / 2] = {x + radius * std::cos(angle), y + radius * std::sin(angle), z, 1, colour};
    }
    Draw(D3DPT_LINESTRIP, 40, v);
    RestoreLighting();
}

void Render3DPoint(D3DXVECTOR3* p, float radius, uint32_t colour) {
    if (!ei.camera) return;
    D3DXVECTOR3 q;
    ei.camera->GetTransformedPoint(&q, p);
    // Clip x from -1 to 1 maps to 0..screenWidth and y from 1 to -1 to 0..screenHeight, so q = (0,
    // 0) lands at the centre; radius stays in pixels and q.z is the depth.
    Render2DPoint((q.x + 1) * 0.5f * static_cast<float>(ei.screenWidth),
                  (0.5f - q.y * 0.5f) * static_cast<float>(ei.screenHeight), radius, colour, q.z);
}

void Render3DPoint(float x, float y, float z, float radius, uint32_t colour) {
    D3DXVECTOR3 p(x, y, z);
    Render3DPoint(&p, radius, colour);
}

void Render3DTexturedRectangleSprite(uint32_t mat, const D3DXVECTOR3& pos, const D3DXVECTOR2& size,
                                     const D3DXVECTOR2& uv0, const D3DXVECTOR2& uv1, bool setMat) {
    D3DXVECTOR3 r, u;
    if (!SpriteAxes(size, r, u)) return;
    SetMaterial(mat, setMat);
    // Same order as TexCorners: pos + r - u takes (uv1.x, uv1.y), pos - r + u takes (uv0.x,
    // uv0.y).
    const D3DXVECTOR3 p[4] = {pos + r - u, pos + r + u, pos - r - u, pos - r + u};
    const TCorners t = TexCorners(uv0, uv1);
    TVertexPosTex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {p[i].x, p[i].y, p[i].z, t.x[i], t.y[i]};
    CSecondTexCoordSet second;
    Draw(D3DPT_TRIANGLESTRIP, 2, v);
}

void Render3DTexturedRectangle2Sprite(uint32_t mat, const D3DXVECTOR3& pos, const D3DXVECTOR2& size,
                                      const D3DXVECTOR2& uv0, const D3DXVECTOR2& uv1, const D3DXVECTOR2& uvB0,
                                      const D3DXVECTOR2& uvB1, bool setMat) {
    D3DXVECTOR3 r, u;
    if (!SpriteAxes(size, r, u)) return;
    SetMaterial(mat, setMat);
    const D3DXVECTOR3 p[4] = {pos + r - u, pos + r + u, pos - r - u, pos - r + u};
    const TCorners a = TexCorners(uv0, uv1), b = TexCorners(uvB0, uvB1);
    TVertexPosTex2 v[4];
    for (int i = 0; i < 4; ++i) v[i] = {p[i].x, p[i].y, p[i].z, a.x[i], a.y[i], b.x[i], b.y[i]};
    CSecondTexCoordSet second;
    Draw(D3DPT_TRIANGLESTRIP, 2, v);
}

void RestoreLighting() {
    // ei.lighting is also the value SetDefaultRenderStates gives.
    if (ei.pd3dDevice) ei.pd3dDevice->SetRenderState(D3DRS_LIGHTING, ei.lighting);
}

void SetDefaultRenderStates() {
    IDirect3DDevice9* d = ei.pd3dDevice;
    if (d) {
        // Eight stages: wrap, linear filtering and mipmaps, colour and alpha ops disabled and
        // coordinate set 0, so a stage draws only once something turns it on.
        for (DWORD stage = 0; stage < 8; ++stage) {
            d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
            d->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            d->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            d->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
            d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            d->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
            d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
            d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
        }
        // Stage 0 takes its second argument from the diffuse colour rather than a previous stage.
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

        // Pairs of state and value; depth test, lighting, cull mode and fog follow the engine's
        // settings, and blending is set up as source alpha over inverse source alpha but left off.
        const DWORD states[][2] = {
            {D3DRS_ZENABLE, ei.zEnable},
            {D3DRS_LIGHTING, ei.lighting},
            {D3DRS_CULLMODE, ei.cullMode},
            {D3DRS_ALPHABLENDENABLE, FALSE},
            {D3DRS_BLENDOP, D3DBLENDOP_ADD},
            {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
            {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
            {D3DRS_ALPHAREF, 5},
            {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
            {D3DRS_ZWRITEENABLE, TRUE},
            {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
            {D3DRS_DEPTHBIAS, 0},
            {D3DRS_SPECULARENABLE, FALSE},
            {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
            {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
            {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
            {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
            {D3DRS_COLORVERTEX, FALSE},
            {D3DRS_NORMALIZENORMALS, TRUE},
            {D3DRS_CLIPPING, TRUE},
            {D3DRS_CLIPPLANEENABLE, 0},
            {D3DRS_FOGENABLE, ei.fogEnable},
            {D3DRS_STENCILENABLE, FALSE},
            {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
        };
        for (const auto& s : states) d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s[0]), s[1]);
    }
    // Runs with or without a device.
    ei.CalculateScreenSize();
}
