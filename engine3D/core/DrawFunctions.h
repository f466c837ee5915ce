#pragma once

#include <cstdint>

#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

// Single primitives drawn at once with ei's device from vertices on the stack,
// outside the scene tree and the render queues. 2D coordinates are back-buffer
// pixels (x right, y down, origin top left); colours are ARGB; a material is
// an id of ei.mats, made current first when setMat is true. Every function
// leaves the world transform at the identity. The coloured ones draw without
// textures and lighting and then set lighting to the engine default.

// A pre-transformed vertex with one texture coordinate set.
struct TVertexPosrhwTex {
    static constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_TEX1;
    float x, y, z, rhw;
    float u, v;
};
static_assert(sizeof(TVertexPosrhwTex) == 24);

// The caller's four vertices, as a strip.
DV_EXPORT void Render2DTexturedRectangle(uint32_t mat, TVertexPosrhwTex* verts, bool setMat);
// Centred at (x, y) with half-width hw and half-height hh.
DV_EXPORT void Render2DTexturedRectangle(uint32_t mat, float x, float y, float hw, float hh, bool setMat);
// Top left corner (x, y), size w x h, texture from (0, 0) to (u, v).
DV_EXPORT void Render2DTexturedRectangle(uint32_t mat, float x, float y, float w, float h, float u, float v,
                                         bool setMat);
// Corners p0 and p1 with texture corners uv0 and uv1.
DV_EXPORT void Render2DTexturedRectangle(uint32_t mat, const D3DXVECTOR2& p0, const D3DXVECTOR2& p1,
                                         const D3DXVECTOR2& uv0, const D3DXVECTOR2& uv1, bool setMat);
// The same with the picture turned by rot & 3 quarter turns clockwise.
DV_EXPORT void Render2DTexturedRectangleRot(uint32_t mat, const D3DXVECTOR2& p0, const D3DXVECTOR2& p1,
                                            const D3DXVECTOR2& uv0, const D3DXVECTOR2& uv1, bool setMat, char rot);
// With a second texture coordinate set, read by stage 1.
DV_EXPORT void Render2DTexturedRectangle2(uint32_t mat, const D3DXVECTOR2& p0, const D3DXVECTOR2& p1,
                                          const D3DXVECTOR2& uv0, const D3DXVECTOR2& uv1, const D3DXVECTOR2& uvB0,
                                          const D3DXVECTOR2& uvB1, bool setMat);

// Centred at (x, y) with half-width hw and half-height hh.
DV_EXPORT void Render2DColoredRectangle(uint32_t colour, float x, float y, float hw, float hh);
// Top left corner (x, y), size w x h.
DV_EXPORT void Render2DColoredRectangleAtPos(uint32_t colour, float x, float y, float w, float h);
// The closed outline.
DV_EXPORT void Render2DColoredRectWrfrmAtPos(uint32_t colour, float x, float y, float w, float h);
// Through a material, whose blending applies to the colour; without depth test,
// which is on afterwards.
DV_EXPORT void Render2DColoredTranspRectangleAtPos(uint32_t mat, uint32_t colour, float x, float y, float w, float h);

// Screen points; z is the depth.
DV_EXPORT void Render2DLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colour);
// World points.
DV_EXPORT void Render3DLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colour);
// The matrix's rows 1 to 3 from its translation, length long: red, green, blue.
DV_EXPORT void RenderMatrix(D3DXMATRIX* m, float length);
// A circle of 40 lines.
DV_EXPORT void Render2DPoint(D3DXVECTOR2* centre, float radius, uint32_t colour, float z);
DV_EXPORT void Render2DPoint(float x, float y, float radius, uint32_t colour, float z);
// A circle around the projection of p by the current camera; nothing without one.
DV_EXPORT void Render3DPoint(D3DXVECTOR3* p, float radius, uint32_t colour);
DV_EXPORT void Render3DPoint(float x, float y, float z, float radius, uint32_t colour);

// A quad facing the current camera, centred at pos with half-extents size
// along the camera's right and up; nothing without a device or a camera.
DV_EXPORT void Render3DTexturedRectangleSprite(uint32_t mat, const D3DXVECTOR3& pos, const D3DXVECTOR2& size,
                                               const D3DXVECTOR2& uv0, const D3DXVECTOR2& uv1, bool setMat);
DV_EXPORT void Render3DTexturedRectangle2Sprite(uint32_t mat, const D3DXVECTOR3& pos, const D3DXVECTOR2& size,
                                                const D3DXVECTOR2& uv0, const D3DXVECTOR2& uv1, const D3DXVECTOR2& uvB0,
                                                const D3DXVECTOR2& uvB1, bool setMat);

// Sampler, stage and render states to the engine's defaults; then ei measures the screen.
DV_EXPORT void SetDefaultRenderStates();
// Lighting to the engine default.
DV_EXPORT void RestoreLighting();
