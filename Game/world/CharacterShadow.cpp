/*
 * Draws each character's shadow as a scene node. Render picks by game state: a textured blob on
 * the floor in fights; a blob or a dynamic shadow under the character on the map; in zones, a blob
 * laid over the walk-mesh faces around the character or a dynamic shadow projected onto the faces
 * it reaches. GenerateDynamicShadow renders the character's nodes in grey from the averaged light
 * direction into the largest of three render targets. It then halves the picture down into one
 * small texture and leaves worldToShadow and cameraToShadow for the draw. Every character shares
 * the targets, texture and two materials in gShadow, which are created on demand.
 */
#include "Game/world/CharacterShadow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameNodes.h"
#include "Game/core/GameParts.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/bbox.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/LogFile.h"

namespace {

struct TQuadVertex {
    D3DXVECTOR3 pos;
    float u, v;
};
// 20 bytes: a position and one texture coordinate pair, matching kQuadFvf and the stride given to
// DrawPrimitiveUP.
static_assert(sizeof(TQuadVertex) == 20);
constexpr DWORD kQuadFvf = D3DFVF_XYZ | D3DFVF_TEX1;

// The shared resources of every character's shadow.
struct TShadowResources {
    // Side of targets[0]; zero before creation and after release.
    uint32_t size = 0;
    // targets[i] is a square of side size >> i: 512, 256 and 128 for a size of 512.
    IDirect3DSurface9* targets[3] = {};
    // One eighth of size, so 64 for 512, the last step of the halving chain.
    IDirect3DTexture9* texture = nullptr;
    // Material handles from ei.mats; zero while not made.
    uint32_t dynamicMaterial = 0;
    uint32_t tFactorMaterial = 0;
};
TShadowResources gShadow;

template <class T>
void ReleaseObject(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

int32_t State() { return gGame ? gGame->state : 0; }

bool DynamicShadowsOn() { return GameHost().Settings().dynamicShadows; }

// Rec. 601 luma weights: a pure green light counts 0.587, white 1.0.
float Luminance(const D3DCOLORVALUE& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// Undoes what the draws change: lighting back to the engine's value and addressing back to wrap.
void Restore(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_LIGHTING, ei.lighting);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

// The quad of a blob of half-size r about (x, y) at height z.
void DrawQuad(IDirect3DDevice9* device, float x, float y, float z, float r) {
    // The corners run round the square, so the fan's two triangles cover it; u and v go from 0 to
    // 1 across the 2r side.
    const TQuadVertex quad[4] = {
        {{x + r, y - r, z}, 1, 0}, {{x + r, y + r, z}, 1, 1}, {{x - r, y + r, z}, 0, 1}, {{x - r, y - r, z}, 0, 0}};
    // Identity world, because the corners are already world positions.
    device->SetTransform(D3DTS_WORLD, &identityMatrix);
    device->SetFVF(kQuadFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TQuadVertex));
}

D3DXVECTOR3 Vertex(const CDornvalezoneNode& mesh, uint32_t index) {
    const auto& v = mesh.Vertices()[index];
    return {v.x, v.y, v.z};
}

struct TBlobFill {
    float x, y, r;
};

bool AcceptAll(const CDornvalezoneNode&, uint32_t, const void*) { return true; }

// The edge's line lies closer to the character than the blob's half-size.
bool EdgeNearBlob(const CDornvalezoneNode& mesh, uint32_t face, int edge, const void* data) {
    const auto& fill = *static_cast<const TBlobFill*>(data);
    const auto& f = mesh.Face(face);
    const D3DXVECTOR3 a = Vertex(mesh, f[static_cast<size_t>(edge)]);
    const D3DXVECTOR3 b = Vertex(mesh, f[static_cast<size_t>((edge + 1) % 3)]);
    // (nx, ny) is the edge turned a right angle in the xy plane; the dot product divided by its
    // length is the blob centre's distance from the edge's infinite line. Edge (0,0)-(10,0) gives
    // n = (0,-10), so centre (5,3) lies 3 away and a blob with r = 4 crosses it.
    const float nx = b.y - a.y, ny = a.x - b.x;
    const float length = std::sqrt(nx * nx + ny * ny);
    // A degenerate edge is crossed: its faces still lie under the blob.
    if (length < 1e-6f) return true;
    const float distance = std::fabs(((fill.x - a.x) * nx + (fill.y - a.y) * ny) / length);
    return distance < fill.r;
}

// Where a point lands in the shadow texture: code bits 2 for u > 1, 1 for
// u < 0, 4 for v > 1, 8 for v < 0, 16 for depth < 0.8.
uint32_t ShadowCode(const D3DXMATRIX& worldToShadow, const D3DXVECTOR3& p) {
    // Like clip outcodes: two vertices share a bit only when both lie outside on that same side.
    D3DXVECTOR3 t;
    D3DXVec3TransformCoord(&t, &p, &worldToShadow);
    uint32_t code = 0;
    if (t.x > 1) code |= 2;
    if (t.x < 0) code |= 1;
    if (t.y > 1) code |= 4;
    if (t.y < 0) code |= 8;
    // The bias puts depth at 0.5..1 across the box, so 0.8 marks 60% of its depth from the side
    // nearest the light.
    if (t.z < 0.8f) code |= 16;
    return code;
}

bool FaceInShadow(const CDornvalezoneNode& mesh, uint32_t face, const void* data) {
    const auto& m = *static_cast<const D3DXMATRIX*>(data);
    const auto& f = mesh.Face(face);
    // A face is dropped only when all three vertices share an outside bit. Codes 2, 10 and 2 give
    // 2 and drop it; codes 2, 1 and 0 give 0 and keep a face that spans the texture.
    return (ShadowCode(m, Vertex(mesh, f[0])) & ShadowCode(m, Vertex(mesh, f[1])) &
            ShadowCode(m, Vertex(mesh, f[2]))) == 0;
}

bool CrossAll(const CDornvalezoneNode&, uint32_t, int, const void*) { return true; }

// The axis-aligned orthographic projection of a light-space box.
D3DXMATRIX BoxProjection(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi) {
    // A flat box gets a small extent instead of a division by zero.
    const auto extent = [](float a, float b) { return std::max(b - a, 1e-4f); };
    // Light-space x and y map from lo..hi to -1..1, and z to 0..1. For lo.x = -10 and hi.x = 30, w
    // = 40, _11 = 0.05 and _41 = -0.5, so x = -10 maps to -1.
    const float w = extent(lo.x, hi.x), h = extent(lo.y, hi.y), d = extent(lo.z, hi.z);
    D3DXMATRIX p;
    D3DXMatrixIdentity(&p);
    p._11 = 2 / w;
    p._22 = 2 / h;
    p._33 = 1 / d;
    p._41 = -(hi.x + lo.x) / w;
    p._42 = -(hi.y + lo.y) / h;
    p._43 = -lo.z / d;
    return p;
}

}  // namespace

uint32_t DynamicShadowSize(uint32_t screenWidth, uint32_t screenHeight) {
    // Both sides must exceed 1024: 1920×1080 gives 512, 1920×1024 gives 256.
    return screenWidth > 1024 && screenHeight > 1024 ? 512 : 256;
}

IDirect3DTexture9* DynamicShadowTexture() { return gShadow.texture; }

HRESULT CreateDynamicShadowResources() {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return E_FAIL;
    HRESULT result = 0;
    const uint32_t size = DynamicShadowSize(ei.screenWidth, ei.screenHeight);
    // A size change drops the old targets so the loop below makes them at the new size; the
    // texture and materials are kept.
    if (gShadow.size != size) {
        for (IDirect3DSurface9*& target : gShadow.targets) ReleaseObject(target);
        gShadow.size = size;
    }
    // Missing targets are made one by one. A failure gives E_FAIL but the others are still tried,
    // and a later call retries the null ones.
    for (uint32_t i = 0; i < 3; ++i)
        if (!gShadow.targets[i] &&
            FAILED(device->CreateRenderTarget(size >> i, size >> i, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                              &gShadow.targets[i], nullptr))) {
            gShadow.targets[i] = nullptr;
            result = E_FAIL;
        }
    if (!gShadow.texture && FAILED(device->CreateTexture(size / 8, size / 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                         D3DPOOL_DEFAULT, &gShadow.texture, nullptr))) {
        gShadow.texture = nullptr;
        result = E_FAIL;
    }
    if (ei.mats) {
        // The dynamic material is made only once the texture exists. The AddRef gives the material
        // its own reference alongside gShadow's.
        if (!gShadow.dynamicMaterial && gShadow.texture) {
            auto material = std::make_unique<CMaterial>();
            material->SetName("dynamic shadow material");
            material->SetScriptFile("DVDynamicShadow.mtl");
            gShadow.texture->AddRef();
            material->AddTexture(gShadow.texture);
            gShadow.dynamicMaterial = ei.mats->Add(std::move(material));
        }
        if (!gShadow.tFactorMaterial) {
            auto material = std::make_unique<CMaterial>();
            material->SetName("char TFactor material");
            material->SetScriptFile("DVTexFactor.mtl");
            gShadow.tFactorMaterial = ei.mats->Add(std::move(material));
        }
    }
    return result;
}

void ReleaseDynamicShadowResources() {
    // The shadow's own reference to its texture goes first: the material's is
    // then the last, and the texture cache lets the texture go whole.
    ReleaseObject(gShadow.texture);
    if (ei.mats) {
        if (gShadow.dynamicMaterial) ei.mats->Release(gShadow.dynamicMaterial);
        if (gShadow.tFactorMaterial) ei.mats->Release(gShadow.tFactorMaterial);
    }
    // Zeroed handles and size make the next CreateDynamicShadowResources build everything again.
    gShadow.dynamicMaterial = gShadow.tFactorMaterial = 0;
    for (IDirect3DSurface9*& target : gShadow.targets) ReleaseObject(target);
    gShadow.size = 0;
}

std::vector<uint32_t> FloodFillFaces(const CDornvalezoneNode& mesh, uint32_t start,
                                     bool (*accept)(const CDornvalezoneNode&, uint32_t, const void*),
                                     bool (*crossEdge)(const CDornvalezoneNode&, uint32_t, int, const void*),
                                     const void* data) {
    std::vector<uint32_t> drawn;
    const size_t count = mesh.FaceCount();
    // A start face outside the mesh gives no faces.
    if (start >= count) return drawn;
    std::vector<bool> seen(count, false);
    // An explicit stack instead of recursion; accepted faces come out in the order they are
    // visited.
    std::vector<uint32_t> waiting{start};
    while (!waiting.empty()) {
        const uint32_t face = waiting.back();
        waiting.pop_back();
        // A face pushed twice is handled once. A rejected face is marked seen too, so no other
        // edge offers it again.
        if (seen[face]) continue;
        seen[face] = true;
        if (!accept(mesh, face, data)) continue;
        drawn.push_back(face);
        const auto& across = mesh.Neighbours(face);
        for (int edge = 0; edge < 3; ++edge) {
            const int32_t next = across[static_cast<size_t>(edge)];
            // A negative neighbour marks an open edge; negative and out-of-range neighbours are
            // both skipped.
            if (next >= 0 && static_cast<size_t>(next) < count && !seen[static_cast<size_t>(next)] &&
                crossEdge(mesh, face, edge, data))
                waiting.push_back(static_cast<uint32_t>(next));
        }
    }
    return drawn;
}

// --- the node ---

CShadowRootNode::CShadowRootNode() {
    renderingLayer = 5;
    D3DXMatrixIdentity(&cameraToShadow);
    D3DXMatrixIdentity(&worldToShadow);
}

HRESULT CShadowRootNode::Preprocess() {
    // Visible when enabled and its bound is not wholly outside the camera's view; without a bound
    // or a camera, being enabled is enough.
    visibility = enabled && (!bound || !ei.camera || bound->IsVisible(ei.camera) != VOLUME_OUTSIDE);
    renderingLayer = State() == kGameMap ? -5 : 5;
    const HRESULT hr = Update();
    D3DXVECTOR3 pos = Pos();
    // Queued at its own position after Update has run.
    ei.AddNodeToRenderQueue(this, &pos);
    return hr;
}

HRESULT CShadowRootNode::TreePass(bool preprocess) {
    // The box is emptied first and rebuilt by RebuildBB once the children have passed.
    ResetBox();
    // Children change ei.world as they pass; it is put back afterwards, so nodes that come later
    // see the parent's world.
    const D3DXMATRIX world = ei.world;
    HRESULT hr = preprocess ? Preprocess() : Update();
    if (hr >= 0)
        for (CSceneNode* child : children) {
            // The first failing child stops the remaining ones, and the result is E_FAIL.
            if (FAILED(preprocess ? child->PreprocessAll() : child->UpdateAll())) {
                hr = E_FAIL;
                break;
            }
        }
    ei.world = world;
    // Only on preprocess passes, after the children ran and before the box is rebuilt, the owner
    // whose id is "STATUE_SARTHAAN" gets a skinRadius of 25.
    if (preprocess && Owner() && Owner()->id == "STATUE_SARTHAAN") skinRadius = 25.0f;
    RebuildBB();
    return hr;
}

HRESULT CShadowRootNode::PreprocessAll() { return TreePass(true); }
HRESULT CShadowRootNode::UpdateAll() { return TreePass(false); }

// The first child's position stands for the character's; without children, the root's own position
// is used.
D3DXVECTOR3 CShadowRootNode::FirstChildPos() { return children.empty() ? Pos() : children.front()->Pos(); }

CDornvalezoneNode* CShadowRootNode::ZoneNode() {
    CDVCharacter* c = Owner();
    if (!c || !c->zone) return nullptr;
    // Null when the zone's node is not a CDornvalezoneNode.
    return dynamic_cast<CDornvalezoneNode*>(c->zone->GetZoneNode());
}

HRESULT CShadowRootNode::Render(int) {
    if (!ei.pd3dDevice || !Owner()) return 0;
    const int32_t state = State();
    const bool dynamic = DynamicShadowsOn();
    // Fights draw the floor blob. The map draws a blob unless seeThrough. In zones nothing is
    // drawn when the background hides the solid pass and the shadow is not transparent; otherwise
    // the setting picks the dynamic or the blob shadow.
    if (state == kGameFight) {
        RenderFloorBlob();
    } else if (state == kGameMap) {
        if (!seeThrough) RenderMapBlob(dynamic);
    } else if (const CDornvalezoneNode* zone = ZoneNode(); zone && !transparent && zone->BackgroundHidesSolidPass()) {
        // Drawn in the solid pass, under the zone's picture: none of it would
        // show, and the silhouette costs render-target switches and copies.
    } else if (dynamic) {
        RenderWalkMeshDynamic();
    } else {
        RenderWalkMeshBlob();
    }
    return 0;
}

void CShadowRootNode::RenderFloorBlob() {
    CDVCharacter* c = Owner();
    if (c->GetHideShadowInCombat()) return;
    IDirect3DDevice9* device = ei.pd3dDevice;
    const D3DXVECTOR3 at = FirstChildPos();
    // Clamp addressing keeps the blob texture from repeating around the quad; Restore turns it
    // back to wrap.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    if (ei.mats) ei.mats->Set(gCharacterShadowMaterial, 0);
    // Fixed height 0.25 and half-size 1.2 × collisionRadius: a radius of 20 gives a 48-unit
    // square.
    DrawQuad(device, at.x, at.y, 0.25f, 1.2f * c->collisionRadius);
    Restore(device);
}

void CShadowRootNode::RenderMapBlob(bool dynamic) {
    CDVCharacter* c = Owner();
    IDirect3DDevice9* device = ei.pd3dDevice;
    const D3DXVECTOR3 at = FirstChildPos();
    float r = 1.2f * c->collisionRadius;
    // Lighting and depth writes go off for both kinds of shadow.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    if (dynamic) {
        // Generating switches render targets and viewport, loads the camera's transforms, and may
        // reset lighting and depth states to the engine's values, so the draw states are set again
        // after it.
        CreateDynamicShadowResources();
        GenerateDynamicShadow();
        // The dynamic quad is larger: 1.6 instead of 1.2 × collisionRadius.
        r = 1.6f * c->collisionRadius;
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        if (ei.mats) ei.mats->Set(gShadow.dynamicMaterial, 0);
        device->SetTransform(D3DTS_TEXTURE0, &cameraToShadow);
    } else {
        // The plain blob ignores depth; the dynamic one is depth-tested without writing.
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        if (ei.mats) ei.mats->Set(gCharacterShadowMaterial, 0);
    }
    // The quad lies 35 units below the first child's position.
    DrawQuad(device, at.x, at.y, at.z - 35.0f, r);
    Restore(device);
    // Depth testing goes back to the engine's value and depth writes back on.
    device->SetRenderState(D3DRS_ZENABLE, ei.zEnable);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

void CShadowRootNode::RenderWalkMeshBlob() {
    CDVCharacter* c = Owner();
    CDornvalezoneNode* mesh = ZoneNode();
    if (!mesh || mesh->FaceCount() == 0) return;
    const float r = 1.2f * c->collisionRadius;
    // The negated test also stops a NaN radius.
    if (!(r > 0.0f)) return;
    // The character's ground face is used when it is in range. If it is out of range, or the
    // character is at the origin, the root's x and y with height 0 are used and GetHeight finds
    // the face.
    int32_t face = c->groundFace;
    D3DXVECTOR3 at = c->pos;
    if (face < 0 || static_cast<size_t>(face) >= mesh->FaceCount()) at = {0, 0, 0};
    if (at == D3DXVECTOR3(0, 0, 0)) {
        face = -1;
        const D3DXVECTOR3 root = GetPos();
        at = {root.x, root.y, 0};
    }
    if (face < 0) mesh->GetHeight(at.x, at.y, face);
    if (face < 0 || static_cast<size_t>(face) >= mesh->FaceCount()) return;

    const TBlobFill fill{at.x, at.y, r};
    // Every face reached is drawn. The fill crosses only edges whose line passes within r of the
    // centre, so it covers the faces under the blob and stops beyond them.
    const std::vector<uint32_t> faces =
        FloodFillFaces(*mesh, static_cast<uint32_t>(face), &AcceptAll, &EdgeNearBlob, &fill);
    std::vector<TQuadVertex> vertices;
    vertices.reserve(faces.size() * 3);
    for (uint32_t f : faces)
        for (uint16_t index : mesh->Face(f)) {
            const D3DXVECTOR3 p = Vertex(*mesh, index);
            // One unit above the mesh, so the copy lies over the faces it copies. u and v project
            // the blob flat from above: 0.5 at the centre and 0 or 1 at r away. With r = 24, a
            // vertex 12 units to the right gets u = 12/48 + 0.5 = 0.75; clamp addressing repeats
            // the texture's edge beyond that.
            vertices.push_back({{p.x, p.y, p.z + 1.0f}, (p.x - at.x) / (2 * r) + 0.5f, (p.y - at.y) / (2 * r) + 0.5f});
        }
    if (vertices.empty()) return;
    IDirect3DDevice9* device = ei.pd3dDevice;
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    if (ei.mats) ei.mats->Set(gCharacterShadowMaterial, 0);
    device->SetTransform(D3DTS_WORLD, &identityMatrix);
    device->SetFVF(kQuadFvf);
    // Each face gave three vertices, so the triangle count is the face count.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                            sizeof(TQuadVertex));
    Restore(device);
}

void CShadowRootNode::RenderWalkMeshDynamic() {
    CDornvalezoneNode* mesh = ZoneNode();
    if (!mesh || mesh->FaceCount() == 0) return;
    CreateDynamicShadowResources();
    GenerateDynamicShadow();

    CDVCharacter* c = Owner();
    int32_t face = c->groundFace;
    // The ground face is kept only when it reaches into the shadow texture. Otherwise a ray along
    // the light finds where the shadow lands, first from the box centre and then from the node's
    // position, and the face under the hit point is taken.
    if (face < 0 || static_cast<size_t>(face) >= mesh->FaceCount() ||
        !FaceInShadow(*mesh, static_cast<uint32_t>(face), &worldToShadow)) {
        face = -1;
        TIntersection hit;
        D3DXVECTOR3 direction = lightDirection;
        auto* box = dynamic_cast<CBoundingBox*>(GetBound());
        D3DXVECTOR3 origin = box ? box->wCentre : Pos();
        bool found = mesh->GetRayIntersection(&hit, &origin, &direction);
        if (!found) {
            // The first ray's hit record is cleared before the second ray.
            hit.Clear();
            origin = Pos();
            found = mesh->GetRayIntersection(&hit, &origin, &direction);
        }
        if (!found) return;
        mesh->GetHeight(hit.point.x, hit.point.y, face);
        if (face < 0 || static_cast<size_t>(face) >= mesh->FaceCount()) return;
    }
    // Crosses every edge, so it collects all the connected faces that reach into the shadow
    // texture.
    const std::vector<uint32_t> faces =
        FloodFillFaces(*mesh, static_cast<uint32_t>(face), &FaceInShadow, &CrossAll, &worldToShadow);
    if (faces.empty()) return;
    std::vector<uint16_t> indices;
    indices.reserve(faces.size() * 3);
    for (uint32_t f : faces)
        for (uint16_t index : mesh->Face(f)) indices.push_back(index);

    IDirect3DDevice9* device = ei.pd3dDevice;
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Border addressing with colour 0 gives black outside the texture, the same as the cleared
    // background where no silhouette was drawn.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTransform(D3DTS_WORLD, &identityMatrix);
    if (ei.mats) ei.mats->Set(gShadow.dynamicMaterial, 0);
    device->SetTransform(D3DTS_TEXTURE0, &cameraToShadow);
    // The walk mesh's own vertices are used unchanged; the texture transform works out where each
    // lands in the shadow.
    device->SetFVF(CDornvalezoneNode::walkVertexFvf);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(mesh->Vertices().size()),
                                   static_cast<UINT>(faces.size()), indices.data(), D3DFMT_INDEX16,
                                   mesh->Vertices().data(), sizeof(CDornvalezoneNode::TWalkVertex));
    Restore(device);
}

HRESULT CShadowRootNode::GenerateDynamicShadow() {
    IDirect3DDevice9* device = ei.pd3dDevice;
    CDVCharacter* c = Owner();
    if (!device || !c) return E_FAIL;
    auto* box = dynamic_cast<CBoundingBox*>(GetBound());
    if (!box) return E_FAIL;

    // 1. The light direction and strength.
    D3DXVECTOR3 sum(0, 0, 0);
    float total = 0.0f;
    int contributing = 0;
    // Only zones take lights, from their walk mesh; elsewhere the default below is used with
    // strength 0.
    if (State() == kGameWorld) {
        CDornvalezoneNode* mesh = ZoneNode();
        if (!mesh) {
            if (gLog) gLog->LogError("no zone for GenerateDynamicShadow\n");
            return E_FAIL;
        }
        const D3DXVECTOR3 centre = box->wCentre;
        for (size_t i = 0; i < mesh->LightCount(); ++i) {
            const D3DLIGHT9& light = *mesh->Light(i).GetLightData();
            const float luminance = Luminance(light.Diffuse);
            D3DXVECTOR3 direction;
            float strength = luminance;
            if (light.Type == D3DLIGHT_POINT || light.Type == D3DLIGHT_SPOT) {
                // Point and spot lights shine from their position toward the box centre.
                direction = centre - D3DXVECTOR3(light.Position.x, light.Position.y, light.Position.z);
                if (light.Type == D3DLIGHT_SPOT) {
                    D3DXVECTOR3 d, axis(light.Direction.x, light.Direction.y, light.Direction.z);
                    D3DXVec3Normalize(&d, &direction);
                    D3DXVec3Normalize(&axis, &axis);
                    const float cosine = D3DXVec3Dot(&d, &axis);
                    const float cosPhi = std::cos(light.Phi / 2), cosTheta = std::cos(light.Theta / 2);
                    // Outside the outer cone the light gives nothing. Between the cones it falls
                    // off as a power of how far inside the outer edge the direction lies: halfway
                    // with a falloff of 1 gives half the luminance.
                    if (cosine <= cosPhi)
                        strength = 0.0f;
                    else if (cosine < cosTheta && cosTheta > cosPhi)
                        strength = luminance * std::pow((cosine - cosPhi) / (cosTheta - cosPhi), light.Falloff);
                }
                // Ranges of 10000 and more count as unlimited. Otherwise strength falls linearly
                // to 0 at half the range: range 1000 and distance 250 give 1 - 250/500 = 0.5.
                // Beyond half the range it turns negative and the light is skipped.
                if (light.Range < 10000.0f) {
                    // A light of no range reaches nothing.
                    strength =
                        light.Range > 0.0f ? strength * (1.0f - D3DXVec3Length(&direction) / (light.Range / 2)) : 0.0f;
                }
            } else if (light.Type == D3DLIGHT_DIRECTIONAL) {
                direction = {light.Direction.x, light.Direction.y, light.Direction.z};
            } else {
                // Other light types give no shadow.
                continue;
            }
            // Each unit direction is weighted by its strength; the final strength is the mean over
            // the lights that contributed.
            const float length = D3DXVec3Length(&direction);
            // A light with no direction (at the centre itself) gives no shadow.
            if (strength > 0.0f && length > 1e-6f) {
                sum += direction / length * strength;
                total += strength;
                ++contributing;
            }
        }
    }
    float strength = 0.0f;
    // Mostly downward with a slight tilt. With strength 0 the silhouette is not drawn and the
    // texture stays clear.
    D3DXVECTOR3 direction(0, -0.1f, -2);
    if (contributing > 0 && D3DXVec3Length(&sum) > 1e-6f) {
        D3DXVec3Normalize(&direction, &sum);
        strength = total / static_cast<float>(contributing);
    }
    // Stored before any failure below, so RenderWalkMeshDynamic's rays use this frame's light.
    lightDirection = direction;
    lightStrength = strength;

    // 2-4. The light's view, the box's projection and the texture matrices.
    D3DXVECTOR3 eye = -4.0f * direction, target(0, 0, 0);
    D3DXVECTOR3 up(0, 0, 1);
    D3DXVECTOR3 unit;
    D3DXVec3Normalize(&unit, &direction);
    // A nearly vertical light would be parallel to the z up vector and leave LookAt without a
    // sideways axis, so y is used instead.
    if (std::fabs(unit.z) > 0.999f) up = {0, 1, 0};
    D3DXMATRIX view;
    // The eye sits 4 units back along the light and looks at the origin. Only the direction
    // matters, because the projection is fitted to the box in this view.
    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    D3DXVECTOR3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    // The projection is fitted to the eight corners of the character's world box as the light sees
    // them, so the silhouette fills the target.
    for (const D3DXVECTOR3& corner : box->wCorners) {
        D3DXVECTOR3 p;
        D3DXVec3TransformCoord(&p, &corner, &view);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const D3DXMATRIX projection = BoxProjection(lo, hi);
    D3DXMATRIX bias, translate;
    // The bias turns -1..1 into 0..1 and flips y for texture rows: x = -1 gives u = 0, y = 1 gives
    // v = 0, and depth 0..1 becomes 0.5..1.
    D3DXMatrixScaling(&bias, 0.5f, -0.5f, 0.5f);
    D3DXMatrixTranslation(&translate, 0.5f, 0.5f, 0.5f);
    bias *= translate;
    worldToShadow = view * projection * bias;
    D3DXMATRIX inverseView;
    // cameraToShadow is worldToShadow preceded by the inverse camera view, so it takes
    // camera-space points. Without a camera or an invertible view it is worldToShadow itself.
    if (ei.camera && D3DXMatrixInverse(&inverseView, nullptr, ei.camera->GetViewMatrix()))
        cameraToShadow = inverseView * worldToShadow;
    else
        cameraToShadow = worldToShadow;

    // 5. Into the big target.
    if (!gShadow.targets[0] || !gShadow.targets[1] || !gShadow.targets[2] || !gShadow.texture) return E_FAIL;
    HRESULT result = 0;
    // Only from here on is the device changed. The resource check just before returns E_FAIL with
    // lightDirection and the matrices set but the device untouched.
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    IDirect3DSurface9* screen = nullptr;
    // GetRenderTarget adds a reference to the screen's surface; step 7 puts the surface back as
    // the target and releases it.
    device->GetRenderTarget(0, &screen);
    if (FAILED(device->SetRenderTarget(0, gShadow.targets[0]))) result = E_FAIL;
    const D3DVIEWPORT9 shadowViewport{0, 0, gShadow.size, gShadow.size, 0, 1};
    device->SetViewport(&shadowViewport);
    // Cleared to black with alpha 0, so wherever no silhouette is drawn the texture casts nothing.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);

    // 6. The silhouette in a flat grey.
    if (strength > 0.0f && result == 0) {
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // With a transparency of 1 and a strength of 0.8, shade is 0.4, so grey is 102 and the
        // factor is 0xFF666666.
        const float shade = c->ComputeTransparency() * strength * 0.5f;
        const auto grey = static_cast<uint32_t>(std::clamp(std::lround(shade * 255.0f), 0L, 255L));
        // The grey is the silhouette's alone: the frame's later draws get the factor back.
        DWORD factor = 0xFFFFFFFFu;
        device->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | grey << 16 | grey << 8 | grey);
        // The tFactor material is set and locked under a key while the nodes draw; the same key
        // unlocks it afterwards.
        uint32_t key = 0;
        if (ei.mats) {
            ei.mats->Set(gShadow.tFactorMaterial, 0);
            key = 0x5AD0;
            ei.mats->LockMaterial(key);
        }
        std::vector<CSceneNode*> nodes;
        const int enabledFlag = 1;
        // The nodes are collected from every child's subtree through GetNodesDisEnabled with a
        // flag of 1, then each is drawn with RENDER_KEEP_STATE.
        for (CSceneNode* child : children) child->GetNodes(GetNodesDisEnabled, nodes, &enabledFlag);
        for (CSceneNode* node : nodes) node->SetTransformAndRender(RENDER_KEEP_STATE);
        // Depth, lighting and fog go back to the engine's values, and depth writes back on.
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, ei.zEnable);
        device->SetRenderState(D3DRS_LIGHTING, ei.lighting);
        device->SetRenderState(D3DRS_FOGENABLE, ei.fogEnable);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
        if (ei.mats) ei.mats->UnlockMaterial(key);
    }

    // 7. Back to the screen; the silhouette shrunk into the texture.
    if (screen) {
        if (FAILED(device->SetRenderTarget(0, screen))) result = E_FAIL;
        screen->Release();
    }
    IDirect3DSurface9* last = nullptr;
    // If the texture's surface cannot be had, nothing is copied.
    if (FAILED(gShadow.texture->GetSurfaceLevel(0, &last))) result = E_FAIL;
    IDirect3DSurface9* chain[4] = {gShadow.targets[0], gShadow.targets[1], gShadow.targets[2], last};
    // Each step halves the picture: 512 to 256 to 128, then into the 64 texture. Linear filtering
    // is tried first and point filtering if that fails; only when both fail is the result E_FAIL.
    for (int i = 0; i < 3 && last; ++i)
        if (FAILED(device->StretchRect(chain[i], nullptr, chain[i + 1], nullptr, D3DTEXF_LINEAR)) &&
            FAILED(device->StretchRect(chain[i], nullptr, chain[i + 1], nullptr, D3DTEXF_NONE)))
            result = E_FAIL;
    if (last) last->Release();

    // 8. The screen's viewport and the camera's transforms.
    const D3DVIEWPORT9 screenViewport{0, 0, ei.screenWidth, ei.screenHeight, 0, 1};
    // The viewport was the shadow square; the screen's viewport comes back, and the camera's view
    // and projection replace the light's.
    device->SetViewport(&screenViewport);
    if (ei.camera) {
        device->SetTransform(D3DTS_VIEW, ei.camera->GetViewMatrix());
        device->SetTransform(D3DTS_PROJECTION, ei.camera->GetProjMatrix());
    }
    return result;
}
