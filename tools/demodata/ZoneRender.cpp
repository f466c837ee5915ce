/*
 * Renders a demo zone offscreen through the Direct3D 9 interface on the OpenGL backend, and turns
 * the result into the zone's background picture and its obstacle masks. Open must succeed before
 * Render, and Render uses the device, render target and engine kept in TState. Render draws the
 * same meshes several times: lit with and without the sun, as a shadow mask, as object numbers and
 * as depth greys. The smoothed passes are each averaged over four sub-pixel shifts. The shadow
 * mask blends the two lit passes into the picture, while the numbers and depths feed
 * CharactersBehind and Obstacles, which cut the pixels that can hide a character into rectangles
 * packed onto mask pages.
 */
#include "tools/demodata/ZoneRender.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

#include "Game/world/ZoneNode.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/MeshNode.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/d3d9.h"
#include "platform/gl/GLDevice.h"

namespace zonerender {

namespace {

// Every pass reads back a picture of exactly this size, and all pixel arrays here are indexed y *
// kW + x.
constexpr int kW = demozones::kScreenW;
constexpr int kH = demozones::kScreenH;

// Sub-pixel shifts of the smoothed passes (a rotated grid of four).
constexpr std::array<std::array<float, 2>, 4> kJitter{
    {{0.125f, -0.375f}, {-0.375f, -0.125f}, {0.375f, 0.125f}, {-0.125f, 0.375f}}};

// What a pass draws with: lit textured surfaces, or a colour per vertex
// carrying an object number or a depth.
enum EMode { kLit, kVertexColour };

D3DCOLORVALUE Colour(const D3DXVECTOR3& c) { return {c.x, c.y, c.z, 1.0f}; }

}  // namespace

// Everything Open makes and Render uses; the destructor gives it back.
struct CZoneRenderer::TState {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    std::unique_ptr<CEngine3D> engine;

    // The engine is reset first, while the device it was made with is still held; the surfaces,
    // the device and the Direct3D object follow in the reverse of their making, and the device
    // pointer in ei is cleared.
    ~TState() {
        engine.reset();
        if (depth) depth->Release();
        if (target) target->Release();
        if (device) device->Release();
        if (d3d) d3d->Release();
        ei.pd3dDevice = nullptr;
    }

    // A texture of the picture with its whole chain of smaller levels.
    IDirect3DTexture9* Texture(const scenekit::TPicture& picture) {
        IDirect3DTexture9* texture = nullptr;
        // A level count of 0 asks for the whole chain down to 1 x 1, and the managed pool lets
        // each level be locked and filled here.
        if (FAILED(device->CreateTexture(UINT(picture.width), UINT(picture.height), 0, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, &texture, nullptr)))
            throw std::runtime_error("could not make a texture");
        scenekit::TPicture level = picture;
        for (DWORD i = 0; i < texture->GetLevelCount(); ++i) {
            D3DLOCKED_RECT rect;
            if (FAILED(texture->LockRect(i, &rect, nullptr, 0))) throw std::runtime_error("could not fill a texture");
            // Rows are copied one at a time because the locked pitch may be wider than width times
            // four bytes.
            for (int y = 0; y < level.height; ++y)
                std::copy_n(&level.argb[size_t(y) * size_t(level.width)], level.width,
                            reinterpret_cast<uint32_t*>(static_cast<char*>(rect.pBits) + y * rect.Pitch));
            texture->UnlockRect(i);
            // The 1 x 1 level is the last of the chain, so there is nothing left to halve.
            if (level.width == 1 && level.height == 1) break;
            // The next level: each pixel the mean of four.
            const int w = std::max(1, level.width / 2), h = std::max(1, level.height / 2);
            // Indices are clamped for sides of 1: a 1 x 4 level gives 1 x 2, with column 0 mixed
            // with itself.
            level = scenekit::Picture(w, h, [&level](int x, int y) {
                const int x0 = std::min(2 * x, level.width - 1), x1 = std::min(2 * x + 1, level.width - 1);
                const int y0 = std::min(2 * y, level.height - 1), y1 = std::min(2 * y + 1, level.height - 1);
                // Each pair is halved first and then the pair results are halved, so all four
                // pixels weigh equally.
                return scenekit::Mix(scenekit::Mix(level.At(x0, y0), level.At(x1, y0), 0.5f),
                                     scenekit::Mix(level.At(x0, y1), level.At(x1, y1), 0.5f), 0.5f);
            });
        }
        return texture;
    }

    // Copies the render target into ARGB rows from the top; this needs the target that Open made
    // lockable.
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> out(size_t(kW) * kH);
        D3DLOCKED_RECT rect;
        if (FAILED(target->LockRect(&rect, nullptr, D3DLOCK_READONLY))) throw std::runtime_error("could not read back");
        for (int y = 0; y < kH; ++y)
            std::copy_n(reinterpret_cast<const uint32_t*>(static_cast<const char*>(rect.pBits) + y * rect.Pitch), kW,
                        &out[size_t(y) * kW]);
        target->UnlockRect();
        return out;
    }
};

CZoneRenderer::CZoneRenderer() = default;
CZoneRenderer::~CZoneRenderer() = default;

// On failure it returns false with why set, and the partly made state is left for the destructor.
bool CZoneRenderer::Open(std::string& why) {
    state = std::make_unique<TState>();
    // The OpenGL device is registered and the backend chosen before Direct3DCreate9, so the object
    // and device it makes use that backend.
    dv::gl::RegisterDevice();
    dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
    state->d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = dv::d3d::WindowedParameters(kW, kH);
    if (!state->d3d || FAILED(state->d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                       &p, &state->device))) {
        why = "no OpenGL device";
        return false;
    }
    // The TRUE makes the target lockable, which Read relies on.
    if (FAILED(state->device->CreateRenderTarget(kW, kH, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &state->target,
                                                 nullptr)) ||
        FAILED(state->device->CreateDepthStencilSurface(kW, kH, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                        &state->depth, nullptr))) {
        why = "no render target";
        return false;
    }
    state->engine = std::make_unique<CEngine3D>(nullptr, state->device);
    // With an identity world matrix, vertex positions are drawn as they stand.
    D3DXMatrixIdentity(&ei.world);
    return true;
}

namespace {

// The engine's meshes of a scene, each vertex coloured by `colour`.
CSceneNode* Nodes(const std::vector<const scenekit::TMesh*>& meshes, const std::vector<uint32_t>& materials,
                  const std::function<uint32_t(const scenekit::TMesh&, const scenekit::TVertex&)>& colour) {
    // The root owns the mesh nodes added to it, and Render frees each tree with DeleteTree.
    auto* root = new CSceneNode;
    root->SetName("zone");
    for (const scenekit::TMesh* mesh : meshes) {
        // Meshes without faces get no node, so every tree built from the same list holds the same
        // meshes.
        if (mesh->faces.empty()) continue;
        auto* node = new CMeshNode;
        node->SetName(mesh->name);
        node->ResizeVerts(uint32_t(mesh->verts.size()));
        node->ResizeFaces(uint32_t(mesh->faces.size()));
        // Only the vertex colour differs between the trees; position, normal and texture
        // coordinates come from the mesh.
        for (const scenekit::TVertex& v : mesh->verts) node->AddVertex({v.pos, v.normal, colour(*mesh, v), v.u, v.v});
        for (const TFace& f : mesh->faces) node->AddFace(f);
        // mesh->material indexes the scene's materials, and these are mapped here to the engine
        // numbers made in Render.
        const uint32_t material = materials[mesh->material];
        node->AddMatGroup(new TMatGroup{uint32_t(mesh->faces.size()), material, 0, uint32_t(mesh->verts.size())});
        ei.mats->Get(material);
        node->Enable(true);
        root->AddChild(node);
    }
    root->Enable(true);
    if (root->CreateAll() != 0) throw std::runtime_error("could not make the zone's meshes");
    return root;
}

// A solid mesh flattened onto the ground along the sun's direction.
scenekit::TMesh ShadowOf(const scenekit::TMesh& mesh, const D3DXVECTOR3& sun) {
    scenekit::TMesh shadow = mesh;
    for (scenekit::TVertex& v : shadow.verts) {
        // Example: with sun (0, 0.6, -0.8), a vertex at height 8.3 is 8 above the plane at 0.3, so
        // it moves by sun * 10 = (0, 6, -8) and lands at 0.3. Vertices at or below 0.3 keep their
        // x and y. The division needs a sun with negative z.
        const float above = std::max(0.0f, v.pos.z - 0.3f);
        v.pos += sun * (above / -sun.z);
        v.pos.z = 0.3f;
        v.normal = {0, 0, 1};
    }
    return shadow;
}

}  // namespace

TZoneImages CZoneRenderer::Render(const demozones::TZoneScene& zone) {
    IDirect3DDevice9* device = state->device;
    CEngine3D& engine = *state->engine;

    // The camera exactly as the game makes it from the zone's files.
    const std::vector<char> camBytes = WriteZoneCamFile(demozones::CamFile(zone));
    // The camera file is written and read back so that the camera record is the one the game's
    // reader produces.
    const TZoneCamFile cam = ReadZoneCamFile(camBytes.data(), camBytes.size(), zone.folder + ".cam");
    CCameraDescent camera;
    std::vector<char> record = cam.camera;
    if (camera.Load(record.data(), record.data() + record.size()) < 0)
        throw std::runtime_error("the camera of " + zone.folder + " does not load");
    camera.SetHFov(zone.view.zoomX);
    camera.SetVFov(zone.view.zoomY);
    camera.Planes(zone.view.nearClip, zone.view.farClip);
    // Zoom (0, 0, 1, 1) is the unshifted view; frame shifts it per pass, and the end of Render
    // restores it.
    camera.SetZoom(0, 0, 1, 1);
    camera.Go();

    // Materials with their pictures; one white picture for those without.
    std::map<std::string, IDirect3DTexture9*> textures;
    // Textures are cached by name. An empty name gives a 1 x 1 white picture, so untextured
    // materials modulate by white. A name in zone.pictures uses its maker, and any other name goes
    // to scenekit::Texture at 256.
    auto texture = [&](const std::string& name) {
        auto found = textures.find(name);
        if (found != textures.end()) return found->second;
        scenekit::TPicture picture;
        if (name.empty())
            picture = scenekit::Picture(1, 1, [](int, int) { return 0xFFFFFFFFu; });
        else if (auto made = zone.pictures.find(name); made != zone.pictures.end())
            picture = made->second();
        else
            picture = scenekit::Texture(name, 256);
        return textures[name] = state->Texture(picture);
    };
    std::vector<uint32_t> materials;
    for (const scenekit::TMaterial& m : zone.scene.materials) {
        auto* material = new CMaterial;
        material->SetName(m.name);
        material->d3dMaterial.Diffuse = Colour(m.diffuse);
        material->d3dMaterial.Ambient = Colour(m.diffuse);
        IDirect3DTexture9* t = texture(m.texture);
        // The material takes its own reference, while the cache's reference is released at the end
        // of Render.
        t->AddRef();
        material->AddTexture(t);
        materials.push_back(ei.mats->Add(material));
    }

    std::vector<const scenekit::TMesh*> all, solids;
    std::vector<scenekit::TMesh> shadows;
    D3DXVECTOR3 sun;
    D3DXVec3Normalize(&sun, &zone.sunDirection);
    // nearest and farthest span the camera distances of non-ground vertices beyond the near clip,
    // and the depth pass maps that span to greys 0 to 255.
    float nearest = 1e9f, farthest = 0;
    for (const scenekit::TMesh& mesh : zone.scene.meshes) {
        all.push_back(&mesh);
        // Ground meshes neither set the depth range nor cast shadows; only kSolid parts cast one.
        if (mesh.part == scenekit::kGround) continue;
        solids.push_back(&mesh);
        if (mesh.part == scenekit::kSolid) shadows.push_back(ShadowOf(mesh, sun));
        for (const scenekit::TVertex& v : mesh.verts) {
            const float d = camera.GetDistance(v.pos);
            if (d <= zone.view.nearClip) continue;
            nearest = std::min(nearest, d);
            farthest = std::max(farthest, d);
        }
    }
    std::vector<const scenekit::TMesh*> shadowMeshes;
    // shadows is complete before its addresses are taken, so no later growth can move them.
    for (const scenekit::TMesh& m : shadows) shadowMeshes.push_back(&m);
    // Keeps the span at least 1, so the depth division never divides by zero, for example when a
    // single distance was found.
    farthest = std::max(farthest, nearest + 1);

    const auto white = [](const scenekit::TMesh&, const scenekit::TVertex&) { return 0xFFFFFFFFu; };
    CSceneNode* lit = Nodes(all, materials, white);
    CSceneNode* shadowNodes = Nodes(shadowMeshes, materials, white);
    // The object number sits in the low 16 bits (green and blue), with ground 0. The read-back
    // pixel gives the number back because this pass draws vertex colours unlit.
    CSceneNode* ids = Nodes(all, materials, [](const scenekit::TMesh& m, const scenekit::TVertex&) {
        const uint32_t id = m.part == scenekit::kGround ? 0u : uint32_t(m.object);
        return 0xFF000000u | (id & 0xFFFF);
    });
    // Example: with nearest 200 and farthest 455, a vertex at distance 300 gets t = 100 / 255,
    // hence grey 100; ground stays black.
    CSceneNode* depths = Nodes(all, materials, [&](const scenekit::TMesh& m, const scenekit::TVertex& v) {
        if (m.part == scenekit::kGround) return 0xFF000000u;
        const float t = std::clamp((camera.GetDistance(v.pos) - nearest) / (farthest - nearest), 0.0f, 1.0f);
        const auto c = uint32_t(std::lround(t * 255));
        return 0xFF000000u | c << 16 | c << 8 | c;
    });

    device->SetRenderTarget(0, state->target);
    device->SetDepthStencilSurface(state->depth);
    // The sun is light 0, switched on and off between the lit passes. The sky is light 1, from a
    // fixed direction, and stays on. Lights 2 to 7 are off.
    D3DLIGHT9 sunLight{};
    sunLight.Type = D3DLIGHT_DIRECTIONAL;
    sunLight.Diffuse = zone.sunColour;
    sunLight.Direction = sun;
    D3DLIGHT9 skyLight{};
    skyLight.Type = D3DLIGHT_DIRECTIONAL;
    skyLight.Diffuse = zone.skyColour;
    skyLight.Direction = {-0.3f, -0.2f, -0.93f};
    device->SetLight(0, &sunLight);
    device->SetLight(1, &skyLight);
    device->LightEnable(1, TRUE);
    for (DWORD i = 2; i < 8; ++i) device->LightEnable(i, FALSE);

    // Every state is set anew for each pass, so no pass inherits another's. Lit passes modulate
    // the texture by the lit diffuse colour, and vertex-colour passes show the unlit vertex colour
    // alone. Both test depth with LESSEQUAL and draw both faces.
    auto states = [&](EMode mode) {
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0xFF000000u | zone.ambient);
        device->SetRenderState(D3DRS_LIGHTING, mode == kLit);
        device->SetRenderState(D3DRS_COLORVERTEX, mode == kLit ? FALSE : TRUE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, mode == kLit ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, mode == kLit ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 8);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        ei.mats->Invalidate();
    };
    // The tree is detached after drawing, so ownership stays with Render.
    auto draw = [&](CSceneNode* root) {
        engine.root = root;
        engine.PreprocessScene(nullptr, true);
        engine.RenderScene();
        engine.root = nullptr;
    };
    // One frame: the scene, and when given the shadows over it (only the
    // shadows stay in the colours, white on black).
    auto frame = [&](CSceneNode* root, EMode mode, CSceneNode* shadowRoot, float dx, float dy) {
        // The pixel shift is passed as -dx * 2 / kW and -dy * 2 / kH, that is, the shift scaled to
        // a screen span of two; Go applies it before the scene begins.
        camera.SetZoom(-dx * 2.0f / kW, -dy * 2.0f / kH, 1, 1);
        camera.Go();
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        states(mode);
        draw(root);
        // Only the colour is cleared, so the scene's depths remain. The white shadow meshes, drawn
        // without writing depth, then show only where nothing of the scene is in front of them.
        if (shadowRoot) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            states(kVertexColour);
            device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            draw(shadowRoot);
        }
        device->EndScene();
        return state->Read();
    };
    // The mean of the shifted frames, per channel.
    auto smoothed = [&](CSceneNode* root, EMode mode, CSceneNode* shadowRoot) {
        std::vector<std::array<float, 3>> sum(size_t(kW) * kH, {0, 0, 0});
        for (const auto& [dx, dy] : kJitter) {
            const std::vector<uint32_t> pixels = frame(root, mode, shadowRoot, dx, dy);
            // c = 0 reads bits 16 to 23 (red), c = 1 green and c = 2 blue; alpha is dropped.
            for (size_t i = 0; i < pixels.size(); ++i)
                for (int c = 0; c < 3; ++c) sum[i][size_t(c)] += float(pixels[i] >> (16 - 8 * c) & 0xFF);
        }
        for (auto& s : sum)
            for (float& c : s) c /= float(kJitter.size());
        return sum;
    };

    // The sun is on for the first pass only; the shaded and mask passes run with light 0 off.
    device->LightEnable(0, TRUE);
    const auto sunlit = smoothed(lit, kLit, nullptr);
    device->LightEnable(0, FALSE);
    const auto shaded = smoothed(lit, kLit, nullptr);
    const auto shadowMask = smoothed(lit, kLit, shadowNodes);
    // The number and depth passes are unshifted and unaveraged, since a mean would mix
    // neighbouring object numbers and depths.
    const std::vector<uint32_t> idPixels = frame(ids, kVertexColour, nullptr, 0, 0);
    // When this variable names a folder, the object numbers are written there as the zone's
    // "_ids.tga", each number in a colour from scenekit::Hash and ground black. A file that cannot
    // be opened is skipped.
    if (const char* debug = std::getenv("DV_DEMORENDER_DEBUG")) {
        std::vector<char> bytes = scenekit::Tga(scenekit::Picture(kW, kH, [&](int x, int y) {
            const uint32_t id = idPixels[size_t(y) * kW + size_t(x)] & 0xFFFF;
            return id ? 0xFF000000u | scenekit::Hash(id, 1, 2) : 0xFF000000u;
        }));
        std::FILE* f = std::fopen((std::string(debug) + "/" + zone.folder + "_ids.tga").c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    const std::vector<uint32_t> depthPixels = frame(depths, kVertexColour, nullptr, 0, 0);
    camera.SetZoom(0, 0, 1, 1);

    TZoneImages images;
    images.render = scenekit::Picture(kW, kH, [&](int x, int y) {
        const size_t i = size_t(y) * kW + size_t(x);
        // m is the mask's red mean scaled to at most 0.9, so a full shadow moves the colour 90% of
        // the way to shaded: sunlit 200 and shaded 100 give 110.
        const float m = shadowMask[i][0] / 255.0f * 0.9f;
        float c[3];
        for (int k = 0; k < 3; ++k) c[k] = sunlit[i][size_t(k)] + (shaded[i][size_t(k)] - sunlit[i][size_t(k)]) * m;
        return scenekit::Argb(255, int(std::lround(c[0])), int(std::lround(c[1])), int(std::lround(c[2])));
    });
    std::vector<int> objects(idPixels.size());
    std::vector<float> depthInches(idPixels.size());
    // A grey g is read back as nearest + (g + 1) steps, one step past its bin's start. With
    // nearest 200 and farthest 455 the step is 1, so grey 100 reads as 301.
    const float step = (farthest - nearest) / 255.0f;
    for (size_t i = 0; i < idPixels.size(); ++i) {
        objects[i] = int(idPixels[i] & 0xFFFF);
        depthInches[i] = nearest + float(depthPixels[i] >> 16 & 0xFF) * step + step;
    }
    // Ground pixels get depth 0, which CharactersBehind and Obstacles treat as having no surface.
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] == 0) depthInches[i] = 0;
    images.obstacles = Obstacles(kW, kH, objects, depthInches, CharactersBehind(zone, depthInches), 16);

    for (CSceneNode* root : {lit, shadowNodes, ids, depths}) root->DeleteTree();
    for (uint32_t material : materials) ei.mats->Release(material);
    for (auto& [name, t] : textures) t->Release();
    return images;
}

// For each pixel with a surface, finds the depth of the nearest character who could stand more
// than 8 deeper than it; the value is 0 where no character can.
std::vector<float> CharactersBehind(const demozones::TZoneScene& zone, const std::vector<float>& depths) {
    std::vector<float> behind(size_t(kW) * kH, 0.0f);
    // Positions are tried on a grid of half a walk cell from -2000 to 2000 on both axes, and only
    // walkable ones are used.
    const float step = demozones::kWalkCell / 2;
    for (float y = -2000; y < 2000; y += step)
        for (float x = -2000; x < 2000; x += step) {
            if (!demozones::Walkable(zone, x, y)) continue;
            // A character as a box of his shoulders' width and his height,
            // each row as deep as his body at that height.
            const D3DXVECTOR3 feet = demozones::Project(zone.view, {x, y, 0});
            const D3DXVECTOR3 head = demozones::Project(zone.view, {x, y, demozones::kHeadHeight});
            // A point 18 to the side gives the projected half width, so the box is 36 wide at the
            // feet.
            const D3DXVECTOR3 side = demozones::Project(zone.view, {x + 18, y, 0});
            const float half = side.x - feet.x;
            const int x0 = std::max(0, int(std::floor(feet.x - half)));
            const int x1 = std::min(kW - 1, int(std::ceil(feet.x + half)));
            const int y0 = std::max(0, int(std::floor(head.y))), y1 = std::min(kH - 1, int(std::ceil(feet.y)));
            for (int py = y0; py <= y1; ++py) {
                // Each row's depth runs from feet.z at the feet row (t = 0) to head.z at the head
                // row (t = 1).
                const float t = std::clamp((feet.y - float(py)) / (feet.y - head.y), 0.0f, 1.0f);
                const float depth = feet.z + (head.z - feet.z) * t;
                for (int px = x0; px <= x1; ++px) {
                    const size_t i = size_t(py) * kW + size_t(px);
                    // Ground pixels (depth 0) are skipped, and of the characters more than 8
                    // behind, the smallest depth is kept.
                    if (depths[i] > 0 && depth > depths[i] + 8 && (behind[i] == 0 || depth < behind[i]))
                        behind[i] = depth;
                }
            }
        }
    return behind;
}

// Groups the pixels that have a character behind them, per band of rows and per object, into
// pieces that each fit one depth. It then joins pieces downward across bands, packs their masks
// onto square pages of kObstacleMaskSide and writes one record per piece.
TObstacleFile Obstacles(int width, int height, const std::vector<int>& objects, const std::vector<float>& depths,
                        const std::vector<float>& behind, int band) {
    // A piece: its rectangle, and the depths its pixels allow: at least the
    // deepest of them (low), less than the nearest character behind (high).
    struct TPiece {
        int object, x, y, w, h;
        float low, high;
        int group;  // its pixels: those of this group number
    };
    // A value of -1 marks a pixel in no group; the column slices of one group share its number.
    std::vector<int> groupOf(size_t(width) * size_t(height), -1);
    std::vector<TPiece> pieces;
    int groups = 0;
    for (int y0 = 0; y0 < height; y0 += band) {
        const int y1 = std::min(height, y0 + band);
        std::map<int, std::vector<size_t>> found;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                // Only object pixels with a character behind them can hide someone, so only these
                // go into pieces.
                if (objects[i] != 0 && behind[i] > 0) found[objects[i]].push_back(i);
            }
        for (auto& [id, list] : found) {
            // Nearest first; a pixel joins the group while a depth fits them all.
            std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) { return depths[a] < depths[b]; });
            size_t first = 0;
            float low = 0, high = 0;
            // Example: depths 100, 101 and 104 with behind 120, 110 and 104.5. The second pixel
            // narrows the range to 101..110 and joins. The third would leave 104..104.5, which is
            // not more than 1 wide, so the group closes with low 101, high 110, and a new group
            // starts at the third. Running k one past the end closes the last group.
            for (size_t k = 0; k <= list.size(); ++k) {
                if (k < list.size()) {
                    const float l = std::max(low, depths[list[k]]),
                                h = k == first ? behind[list[k]] : std::min(high, behind[list[k]]);
                    // A group's first pixel always joins, whatever its range.
                    if (k == first || l + 1.0f < h) {
                        low = k == first ? depths[list[k]] : l;
                        high = h;
                        continue;
                    }
                }
                const int group = groups++;
                // x and y start at width and height and are lowered to the group's smallest; w is
                // set per slice below.
                TPiece piece{id, width, height, 0, 0, low, high, group};
                int maxX = -1, maxY = -1;
                for (size_t j = first; j < k; ++j) {
                    const size_t i = list[j];
                    groupOf[i] = group;
                    const int x = int(i % size_t(width)), y = int(i / size_t(width));
                    piece.x = std::min(piece.x, x);
                    piece.y = std::min(piece.y, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
                piece.h = maxY + 1 - piece.y;
                // A group wider than a page is cut into slices of at most kObstacleMaskSide
                // columns, each keeping the group's full height and number.
                for (int x = piece.x; x <= maxX; x += int(kObstacleMaskSide)) {
                    TPiece part = piece;
                    part.x = x;
                    part.w = std::min(maxX + 1 - x, int(kObstacleMaskSide));
                    pieces.push_back(part);
                }
                // The pixel that did not fit starts the next group.
                if (k < list.size()) {
                    first = k;
                    low = depths[list[k]];
                    high = behind[list[k]];
                }
            }
        }
    }
    // A piece grows down into the next band's piece of its object when they
    // touch side by side and a depth fits both.
    std::vector<TPiece> merged;
    std::vector<std::vector<int>> membersOf;
    for (const TPiece& piece : pieces) {
        bool joined = false;
        for (size_t m = 0; m < merged.size(); ++m) {
            TPiece& into = merged[m];
            // A piece can join only an earlier piece of the same object whose bottom edge lies
            // between this piece's top and one band below it.
            if (into.object != piece.object || into.y + into.h < piece.y || into.y + into.h > piece.y + band) continue;
            const int x0 = std::min(into.x, piece.x), x1 = std::max(into.x + into.w, piece.x + piece.w);
            const bool overlap = piece.x < into.x + into.w && into.x < piece.x + piece.w;
            const float low = std::max(into.low, piece.low), high = std::min(into.high, piece.high);
            // The joined rectangle must overlap in x, keep a depth range wider than 1, fit a
            // page's width and be at most 128 rows tall.
            if (!overlap || low + 1.0f >= high || x1 - x0 > int(kObstacleMaskSide) || piece.y + piece.h - into.y > 128)
                continue;
            into.x = x0;
            into.w = x1 - x0;
            into.h = piece.y + piece.h - into.y;
            into.low = low;
            into.high = high;
            // The member groups mark which pixels inside the grown rectangle belong to this piece.
            membersOf[m].push_back(piece.group);
            joined = true;
            break;
        }
        if (!joined) {
            merged.push_back(piece);
            membersOf.push_back({piece.group});
        }
    }
    // Packed on shelves as tall as their tallest piece, masks one after another.
    std::vector<size_t> order(merged.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Tallest first, so each shelf's first piece sets its height and every later piece fits under
    // it.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return merged[a].h > merged[b].h; });
    TObstacleFile file;
    const int side = int(kObstacleMaskSide);
    // Starting shelfX at side forces a new shelf for the first piece. Starting shelfH at side puts
    // that shelf at row side, past the page, which makes the first page.
    int shelfX = side, shelfY = 0, shelfH = side;
    for (const size_t index : order) {
        const TPiece& piece = merged[index];
        if (shelfX + piece.w > side) {
            shelfX = 0;
            shelfY += shelfH;
            shelfH = piece.h;
            if (shelfY + shelfH > side) {
                file.masks.emplace_back(kObstacleMaskBytes, 0);
                shelfY = 0;
            }
        }
        std::vector<uint8_t>& mask = file.masks.back();
        const std::vector<int>& members = membersOf[index];
        for (int y = 0; y < piece.h; ++y)
            for (int x = 0; x < piece.w; ++x) {
                const int g = groupOf[size_t(piece.y + y) * size_t(width) + size_t(piece.x + x)];
                // Pixels of other groups inside the rectangle stay 0, even those of the same
                // object.
                if (g >= 0 && std::find(members.begin(), members.end(), g) != members.end())
                    mask[size_t(shelfY + y) * kObstacleMaskSide + size_t(shelfX + x)] = 1;
            }
        TObstacleRecord record;
        record.sourceX = shelfX;
        record.sourceY = shelfY;
        // The piece is always drawn on the last page made.
        record.mask = int32_t(file.masks.size() - 1);
        record.screenX = piece.x;
        record.screenY = piece.y;
        record.width = piece.w;
        record.height = piece.h;
        // Just behind its deepest pixel, clear of the characters behind.
        record.depth = int32_t(std::ceil(std::min(piece.low + 2.0f, (piece.low + piece.high) / 2)));
        file.records.push_back(record);
        shelfX += piece.w;
    }
    return file;
}

}  // namespace zonerender
