#pragma once

#include <cfloat>
#include <cstdint>
#include <string>

#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/ComPtr.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

// Position, diffuse colour and one texture coordinate (FVF 0x142).
struct TVertexPosColTex {
    D3DXVECTOR3 pos;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(TVertexPosColTex) == 24);
constexpr DWORD fvfVertexPosColTex = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(fvfVertexPosColTex == 0x142);

// The record every particle type of the game begins with. The constructor
// leaves both fields alone: whoever hands a record out fills them.
struct CParticle {
    CParticle() {}

    float birthTime;       // engine time of the particle's birth
    D3DXVECTOR3 position;  // world units, or the node's own in local space
};

// The engine's base of particle systems: quads written into one dynamic
// vertex buffer and drawn with one call, a material with its blending, the
// timing of particle moves in fixed or variable steps, batch adding spread
// back in time and the automatic adding settings. The particles themselves
// live in the game's subclasses, which implement the three pure operations
// and draw between StartRender and EndRender.
class DV_EXPORT CParticleNode : public CSceneNode {
public:
    // What the subclasses do about adding: nothing, replace dead particles
    // in place, or add one at regular intervals.
    enum AutoParticleType { noAutoAdd = 0, replaceDead = 1, regularAdd = 2 };
    // 16-bit indices reach 65536 vertices: four per particle.
    static constexpr uint32_t maxDrawnParticles = 16384;
    // A particle's quad: four vertices, two triangles.
    static constexpr uint32_t quadVertices = 4;
    static constexpr uint32_t quadIndices = 6;
    static constexpr uint32_t quadVertexBytes = quadVertices * sizeof(TVertexPosColTex);
    static constexpr uint32_t quadIndexBytes = quadIndices * sizeof(uint16_t);

    CParticleNode();
    // Releases the material reference.
    ~CParticleNode() override;

    HRESULT Create() override;
    HRESULT UnCreate() override;
    int GetType() override { return PARTICLE_NODE; }
    std::string GetTypeInString() override { return "PARTICLE_NODE"; }
    int GetNVerts() override { return int(quadVertices * particleNum); }
    int GetNFaces() override { return int(2 * particleNum); }

    // One particle born at the engine time birth; null when the node is full.
    virtual CParticle* AddParticle(double birth) = 0;
    virtual void SetMaxParticles(uint32_t n) = 0;
    // Moves the particles to time by step; answers how many died (Move does
    // not use the answer).
    virtual int MoveParticles(float time, float step) = 0;

    void SetBlend(D3DBLENDOP op, D3DBLEND src, D3DBLEND dest);
    // Holds one reference on the material (the previous one is released); 0 is none.
    void SetMaterialID(uint32_t id);
    uint32_t GetMaterialID() const { return materialId; }
    // A new material of that texture and script; the node holds its only reference.
    void CreateMaterial(const std::string& textureFile, const std::string& scriptFile);
    // n particles born step apart up to now; -1 fills the free places.
    void AddParticleBatch(int n, float step);
    // The node goes once it is asked to draw no particles.
    void DeleteOnEmpty() { deleteOnEmpty = true; }
    bool IsDeletedOnEmpty() const { return deleteOnEmpty; }
    // Moves in fixed steps of step (a step of 0 or less: none), and a rest
    // only when it reaches minimumStep.
    void ConfigureSteps(double step, double minimumStep);
    void LocalSpaceTransform(bool value) { localSpace = value; }
    bool LocalSpaceTransform() const { return localSpace; }
    void ConfigureAutoAddValue(AutoParticleType type, float value);
    AutoParticleType GetAutoAddType() const { return autoAddType; }
    float GetAutoAddValue() const { return autoAddValue; }
    uint32_t GetParticleNum() const { return particleNum; }
    uint32_t GetMaxParticles() const { return maxParticles; }

protected:
    // Brings the particles to the engine time.
    void Move();
    // Sets the device up for n quads (at most as many as the buffers hold).
    // False when nothing is to be drawn; an empty node marked delete-on-empty
    // is deleted once the render pass is over.
    bool StartRender(int n);
    // A camera-facing quad of half size `size` turned by angle.
    void RenderParticle(const D3DXVECTOR3& pos, uint32_t colour, float size, float angle, const D3DXVECTOR2& uv0,
                        const D3DXVECTOR2& uv1);
    // The same spanned by axisA (for the camera's right) and axisB (for its up).
    void RenderParticle3D(const D3DXVECTOR3& pos, const D3DXVECTOR3* axisA, const D3DXVECTOR3* axisB, uint32_t colour,
                          float size, float angle, const D3DXVECTOR2& uv0, const D3DXVECTOR2& uv1);
    void EndRender();

public:
    ComPtr<IDirect3DVertexBuffer9> pvb;
    ComPtr<IDirect3DIndexBuffer9> pib;
    D3DBLENDOP blendOp = D3DBLENDOP_ADD;
    D3DBLEND srcBlend = D3DBLEND_ONE;
    D3DBLEND destBlend = D3DBLEND_ONE;
    uint32_t materialId = 0;
    bool localSpace = false;
    bool deleteOnEmpty = false;
    uint32_t maxParticles = 0;
    uint32_t particleNum = 0;
    AutoParticleType autoAddType = noAutoAdd;
    float autoAddValue = 0;
    float autoAddMark = -FLT_MAX;
    double lastUpdate = -1;
    double fixedStep = DBL_MAX;
    double minimumStep = 0;

protected:
    TVertexPosColTex* pVertices = nullptr;
    D3DXVECTOR3 cameraRight{1, 0, 0};
    D3DXVECTOR3 cameraUp{0, 0, 1};
    uint32_t renderIndex = 0;
    uint32_t renderCount = 0;
    // Quads the buffers hold.
    uint32_t bufferQuads = 0;
};
