/*
 * Plays the two real-time intro sequences. CDVRTAnimation loads a scene into an engine scene of
 * its own, loads one or two animation trees and picks a camera. On each Update it switches to its
 * scene through CSceneScope, starts the animation on the first update, renders, and reports
 * whether the phase is still below 1; End tears all of this down. CIntroAnimation adds a torch
 * with a particle flame and a flickering light, cameras chosen by phase and a dagger swap.
 * CIntroAnimation0 drives two animated nodes and picks among 19 camera slots by time in seconds.
 * Both darken past phase 0.92 through FinishFrame, and MakeIntroAnimation builds and initialises
 * one.
 */
#include "Game/akcie/Intro.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Game/akcie/AnimSpriteNode.h"
#include "Game/core/GameNodes.h"
#include "Game/world/DetailMaterial.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/core/lights.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/Physics.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"

namespace {

// The ambient colour that SetAmbient writes to the device on every frame.
constexpr uint32_t kIntroAmbient = 0x001F1F64u;

template <class... A>
void LogError(const char* format, A... args) {
    if (gLog) gLog->LogError(format, args...);
}

// A byte of a colour channel: 255 from 1 up, 0 from 0 down, else rounded.
uint32_t ChannelByte(float value) {
    // For example, 0.5 gives 127.5 + 0.5 = 128.
    if (value >= 1.0f) return 255;
    if (value <= 0.0f) return 0;
    return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

double AnimationPhase(CSceneNode* node) {
    auto* container = node ? dynamic_cast<CAnimContainer*>(node->GetPhysics()) : nullptr;
    // -1 means the node has no animation container. Phase turns it into 1, so an intro without an
    // animation ends at once.
    return container ? container->GetAnimPos() : -1.0;
}

void FieldsOfView(CCamera* camera) {
    camera->SetHFov(CIntroAnimation::kHFov);
    camera->SetVFov(CIntroAnimation::kVFov);
}

void SetAmbient() {
    if (ei.pd3dDevice) ei.pd3dDevice->SetRenderState(D3DRS_AMBIENT, kIntroAmbient);
}

void SetLightsAndRender() {
    if (ei.lights) ei.lights->SetLights();
    if (ei.engine) ei.engine->RenderScene();
}

}  // namespace

// --- the common part ------------------------------------------------------------

CDVRTAnimation::CSceneScope::CSceneScope(const CDVRTAnimation& animation)
    : previous(ei.engine ? ei.engine->GetActualSceneID() : 0) {
    // The scene in use is recorded first. The destructor switches back to it, so every return path
    // out of a scope restores the scene.
    if (ei.engine) ei.engine->SetScene(animation.ownScene);
}

CDVRTAnimation::CSceneScope::~CSceneScope() {
    if (ei.engine) ei.engine->SetScene(previous);
}

// End returns at once once ownScene is below 0, so a teardown already done is not repeated.
CDVRTAnimation::~CDVRTAnimation() { CDVRTAnimation::End(); }

bool CDVRTAnimation::Init(const std::string& scene, const std::string& animationFile,
                          const std::string& secondAnimationFile) {
    sceneFile = scene;
    if (!ei.engine) {
        LogError("intro %s: no engine to play it\n", scene.c_str());
        return false;
    }
    previousScene = ei.engine->GetActualSceneID();
    ownScene = ei.engine->CreateNewScene();
    ei.engine->SetScene(ownScene);
    bool ok = true;
    // LoadSceneFromFile fills in root, which stays null when the file fails.
    CNodeLoader::LoadSceneFromFile(&root, scene);
    if (!root) {
        LogError("intro: scene file %s was not found or does not read\n", scene.c_str());
        ok = false;
    } else {
        root->CreateAll();
    }
    // A failed load deletes the half-made tree, sets it to null and marks failure. Init still goes
    // on, so the camera is found and the scene switched back.
    const auto load = [&](CAnimNode*& into, const std::string& file) {
        into = new CAnimNode();
        if (FAILED(into->LoadFromFile(file))) {
            LogError("intro %s: animation file %s was not found or does not read\n", scene.c_str(), file.c_str());
            into->DeleteTree();
            into = nullptr;
            ok = false;
        }
    };
    load(animation, animationFile);
    if (!secondAnimationFile.empty()) load(secondAnimation, secondAnimationFile);
    startPending = true;
    camera = nullptr;
    if (ei.cameras)
        for (uint32_t id = 0; id < ei.cameras->Capacity() && !camera; ++id) camera = ei.cameras->GetNoRef(id);
    if (!camera) {
        LogError("no camera in scene %s\n", scene.c_str());
        // A fallback camera owned by this object. End resets it.
        ownCamera = std::make_unique<CCameraDescent>();
        camera = ownCamera.get();
    }
    ei.engine->SetScene(previousScene);
    // Even when ok is false the own scene is kept. Destroying the object then clears it through
    // End.
    return ok;
}

void CDVRTAnimation::Start() {
    if (root && animation) root->SetAnimation(animation, false, 0.0f, 0.0f, -1.0f);
}

double CDVRTAnimation::Phase() const {
    const double phase = AnimationPhase(PhaseNode());
    // A missing animation counts as finished.
    return phase == -1.0 ? 1.0 : phase;
}

bool CDVRTAnimation::Update() {
    if (!root) return false;
    CSceneScope scope(*this);
    // Start waits for the first Update and runs inside the own scene, so the animation begins with
    // the first frame drawn.
    if (startPending) {
        Start();
        startPending = false;
    }
    camera->Go();
    if (ei.engine) {
        ei.engine->PreprocessScene(root, true);
        ei.engine->RenderScene();
    }
    // The intro goes on while the phase is below 1.
    return Phase() < 1.0;
}

void CDVRTAnimation::End() {
    // Returns at once when there is nothing to tear down, so End can run more than once.
    if (ownScene < 0) return;
    // The camera dies with the scene (or with this object).
    if (ei.camera == camera) ei.camera = nullptr;
    camera = nullptr;
    if (root) root->DeleteTree();
    root = nullptr;
    // Both trees are deleted and set to null, so a later End deletes nothing twice.
    for (CAnimNode** tree : {&animation, &secondAnimation}) {
        if (*tree) (*tree)->DeleteTree();
        *tree = nullptr;
    }
    if (ei.engine) {
        // The previous scene is made current before the own scene is cleared.
        ei.engine->SetScene(previousScene);
        ei.engine->ClearScene(ownScene);
    }
    ownCamera.reset();
    ownScene = -1;
}

CSceneNode* CDVRTAnimation::Required(const std::string& name) {
    CSceneNode* found = nullptr;
    // Asks for at most one node named name. A miss is logged, and null is returned.
    if (root) root->CollectNodesByName(name, &found, 1, true);
    if (!found) LogError("intro %s: node %s is missing\n", sceneFile.c_str(), name.c_str());
    return found;
}

CCamera* CDVRTAnimation::SceneCamera(const std::string& name) {
    const int id = ei.cameras ? ei.cameras->GetPositionByName(name) : -1;
    // A negative id means there is no camera of that name or no camera list.
    return id < 0 ? nullptr : ei.cameras->GetNoRef(static_cast<uint32_t>(id));
}

CLight* CDVRTAnimation::SceneLight(const std::string& name) {
    const int id = ei.lights ? ei.lights->GetPositionByName(name) : -1;
    return id < 0 ? nullptr : ei.lights->GetNoRef(static_cast<uint32_t>(id));
}

bool CDVRTAnimation::FinishFrame(double phase) {
    // Past 0.92 a black rectangle is drawn over a 1024×768 area, growing more opaque. Phase 0.92
    // gives alpha 0, 0.96 gives (0.04 × 12.5) → 128, and 1.0 gives 255.
    if (phase > 0.92 && ei.pd3dDevice) {
        IDirect3DDevice9* device = ei.pd3dDevice;
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        const uint32_t alpha = ChannelByte(static_cast<float>((phase - 0.92) * 12.5));
        Render2DColoredRectangleAtPos(alpha << 24, 0.0f, 0.0f, 1024.0f, 768.0f);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
    }
    // At phase 1 the game's capture-and-fade is asked for, and false ends the intro.
    if (phase >= 1.0) {
        if (gGame) gGame->CaptureAndFade(2.0f, 0x00FFFFFFu);
        return false;
    }
    return true;
}

// --- the torch's flame ----------------------------------------------------------------

const std::array<uint32_t, 256>& TorchColourTable() {
    // Built once, on the first call. Each pair of neighbouring keys fills the entries from
    // int(position × 256) up to the next key's entry, not including it, blending linearly. For
    // example, keys 0 and 0.04 fill entries 0 to 9 with a step of 1/9, so entry 9 already holds
    // the second key's colour. The last pair fills entries 102 to 255 with a step of 1/153. Each
    // entry is packed as ARGB.
    static const std::array<uint32_t, 256> table = [] {
        struct TKey {
            float position;
            float colour[4];  // red, green, blue, alpha
        };
        static constexpr TKey kKeys[] = {
            {0.0f, {0, 0, 0, 0.3f}},
            {0.04f, {252 / 255.0f, 209 / 255.0f, 10 / 255.0f, 1}},
            {0.25f, {251 / 255.0f, 139 / 255.0f, 8 / 255.0f, 1}},
            {0.4f, {214 / 255.0f, 10 / 255.0f, 10 / 255.0f, 1}},
            {1.0f, {0, 0, 0, 0.3f}},
        };
        std::array<uint32_t, 256> made{};
        for (size_t k = 0; k + 1 < std::size(kKeys); ++k) {
            const TKey& a = kKeys[k];
            const TKey& b = kKeys[k + 1];
            const int i0 = static_cast<int>(a.position * 256);
            const int i1 = static_cast<int>(b.position * 256);
            const float step = i1 - i0 > 1 ? 1.0f / static_cast<float>(i1 - i0 - 1) : 0.0f;
            for (int i = i0; i < i1 && i < 256; ++i) {
                const float t = step * static_cast<float>(i - i0);
                uint32_t c[4];
                for (int ch = 0; ch < 4; ++ch) c[ch] = ChannelByte(a.colour[ch] + (b.colour[ch] - a.colour[ch]) * t);
                made[static_cast<size_t>(i)] = c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
            }
        }
        return made;
    }();
    return table;
}

void CParticleCreatorFakla::Create(CParticleFakla& particle, CParticleNode* node, float birth) {
    particle.birthTime = birth;
    // sequence counts the particles made. It picks the texture column and offsets the spin angle.
    particle.sequence = created++;
    float r[5];
    for (float& value : r) value = static_cast<float>(gRandom.RandFloat());
    // x and y come from 2r - 1, centred on 0, and z from r, so directions point up or sideways.
    D3DXVECTOR3 direction(2 * r[1] - 1, 2 * r[0] - 1, r[2]);
    const float length = D3DXVec3Length(&direction);
    // A direction of nearly zero length keeps its z and gets small fixed x and y parts.
    if (length > 0.00001f) {
        direction /= length;
    } else {
        direction.x = 0.053f;
        direction.y = 0.053f;
    }
    // Speed grows with the direction's z, so particles aimed upward rise faster than sideways
    // ones.
    const float speed = (r[3] * 0.094f + 0.006f) * direction.z;
    particle.velocity = direction * speed;
    particle.drag = r[4] * 0.0297f + 0.0003f;
    // simulated holds a local position that starts 0.1 up. Move maps it into world space each
    // step.
    particle.simulated = D3DXVECTOR3(0, 0, 0.1f);
    particle.position = node ? node->Pos() : D3DXVECTOR3(0, 0, 0);
}

int CParticleDynamicsFakla::Move(CParticleFakla& particle) {
    D3DXVECTOR3& p = particle.simulated;
    D3DXVECTOR3& v = particle.velocity;
    const float e = particle.drag;
    const float c = 7.0f * step;
    // g mixes time and height, so the turbulence differs along the flame's height and changes over
    // time.
    const float g = time - 2.0f * p.z;
    const float turbulence = 0.2f * std::cos(std::sin(0.31415927f * g) + 6.2831855f * g) * std::sin(3.1415927f * g);
    const D3DXVECTOR3 w(v.x - (turbulence - 3.0f * p.x), v.y + 3.0f * p.y, v.z - 3.0f * p.z);
    // k is negative and grows with |w|, so dv opposes w with a size of about |w|², divided by the
    // particle's drag e. The z part also gets a constant -0.001 c.
    const float k = -0.003f * D3DXVec3Length(&w);
    const D3DXVECTOR3 dv(c * (w.x * k / e), c * (w.y * k / e), c * ((w.z * k - 0.001f * e) / e));
    // The position advances with the mean of the old and new velocity, (v + (v + dv)) / 2.
    p += c * (v + dv / 2.0f);
    v += dv;
    const D3DXVECTOR3 at = emitter ? emitter->Pos() : D3DXVECTOR3(0, 0, 0);
    // Local units are scaled by 50 across and by 35 upward, then placed at the emitter, 3 lower.
    particle.position = D3DXVECTOR3(50.0f * p.x + at.x, 50.0f * p.y + at.y, 50.0f * 0.7f * p.z + at.z - 3.0f);
    // Move gives -1 once the speed exceeds 1, and 0 otherwise.
    return D3DXVec3Length(&v) > 1.0f ? -1 : 0;
}

uint32_t CParticleDynamicsFakla::Colour(const CParticleFakla& particle) const {
    const float speed = D3DXVec3Length(&particle.velocity);
    // For example, a speed of 0.5 gives entry 127 (127.5 cut down to 127). Speeds above 1 use
    // entry 255.
    const size_t entry = speed > 1.0f ? 255 : static_cast<size_t>(std::clamp(255.0f * speed, 0.0f, 255.0f));
    return TorchColourTable()[entry];
}

float CParticleDynamicsFakla::Angle(const CParticleFakla& particle) const {
    // Adding sequence gives each particle its own phase in the spin.
    return static_cast<float>(std::sin(ei.time + particle.sequence));
}

HRESULT CTorchParticleNode::Render(int pass) {
    // Pass 1 draws nothing.
    if (pass == 1) return 0;
    CParticleDynamicsFakla* dynamics = GetDynamics();
    if (!dynamics || !StartRender(static_cast<int>(particleNum))) return 0;
    const uint32_t n = SortLive();
    for (uint32_t k = 0; k < n; ++k) {
        const CParticleFakla& particle = *Sorted(k).second;
        // sequence & 3 picks one of four columns in the texture's top quarter-height row. For
        // example, sequence 6 gives column 2, with u from 0.5 to 0.75 and v from 0 to 0.25.
        const float column = static_cast<float>(particle.sequence & 3);
        RenderParticle(particle.position, dynamics->Colour(particle), dynamics->Size(particle),
                       dynamics->Angle(particle), D3DXVECTOR2(0.25f * column, 0.0f),
                       D3DXVECTOR2(0.25f * column + 0.25f, 0.25f));
    }
    EndRender();
    return 0;
}

// --- the torch sequence -------------------------------------------------------------

int CIntroAnimation::CameraSlot(double phase) {
    // For example, phase 0.5 falls in [0.475, 0.642) and gives slot 2.
    if (phase < 0.38) return 0;
    if (phase < 0.475) return 1;
    if (phase < 0.642) return 2;
    if (phase < 0.744) return 3;
    return 4;
}

bool CIntroAnimation::Init(const std::string& scene, const std::string& animationFile,
                           const std::string& secondAnimationFile) {
    // While the base Init loads the scene, the name "fakla" is bound to null. After loading it is
    // bound to a new CDVAnimsprajtNode.
    CNodeLoader::SetNameType("fakla", nullptr);
    bool ok = CDVRTAnimation::Init(scene, animationFile, secondAnimationFile);
    CNodeLoader::SetNameType("fakla", new CDVAnimsprajtNode);
    if (!ok) return false;

    CSceneScope scope(*this);
    for (size_t i = 0; i < cameras.size(); ++i) {
        char name[32];
        // Slot 0 gets Camera01, slot 1 gets Camera02, and so on.
        std::snprintf(name, sizeof name, "Camera%02zu", i + 1);
        cameras[i] = SceneCamera(name);
        if (!cameras[i]) {
            LogError("intro %s: camera %s is missing\n", scene.c_str(), name);
            ok = false;
            continue;
        }
        FieldsOfView(cameras[i]);
    }
    torch = Required("fakla");
    dagger01 = Required("vila_dyka3d01");
    dagger = Required("vila_dyka3d");
    // A missing node fails Init at once. Missing cameras only make ok false.
    if (!torch || !dagger01 || !dagger) return false;
    // The dagger stays hidden until phase 0.4707.
    dagger->Enable(false);
    light = SceneLight("Omni01");
    if (light) {
        light->GetLightData()->Attenuation2 = 0.0002f;
        light->GetLightData()->Range = 500.0f;
    }

    auto* node = new CTorchParticleNode;
    node->SetName("faklaParticles");
    // The flame sits 14 up from the torch's origin, the same offset the light follows in Update.
    if (CPhysics* physics = node->GetPhysics()) physics->SetStaticPos(D3DXVECTOR3(0, 0, 14));
    torch->AddChild(node);
    node->CreateMaterial("ohen.dds", "particle.mtl");
    node->SetMaxParticles(512);
    node->ConfigureSteps(0.02, 0.0);
    node->SetBlend(D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    // The dynamics read this node's position in Move, so the flame follows the torch.
    node->GetDynamics()->emitter = node;
    node->ConfigureAutoAddValue(CParticleNode::replaceDead, 0.0f);
    node->AddParticleBatch(-1, 0.02f);
    node->Create();
    torchParticles = node;
    return ok;
}

void CIntroAnimation::Start() {
    CDVRTAnimation::Start();
    // Clearing the flags lets each dagger change happen once per run.
    daggerShown = false;
    daggerSwapped = false;
}

bool CIntroAnimation::Update() {
    if (!root || !torch) return false;
    bool goesOn = true;
    {
        CSceneScope scope(*this);
        if (startPending) {
            Start();
            startPending = false;
        }
        const double phase = Phase();
        root->PlaySound();
        SetAmbient();
        // Between phase 0.4707 and 0.577 the dagger is shown in place of dagger01; after 0.577
        // they swap back.
        if (phase > 0.4707 && !daggerShown) {
            daggerShown = true;
            dagger->Enable(true);
            dagger01->Enable(false);
        }
        if (phase > 0.577 && !daggerSwapped) {
            daggerSwapped = true;
            dagger->Enable(false);
            dagger01->Enable(true);
        }
        // A slot whose camera failed to load leaves camera null, and nothing calls Go on this
        // frame.
        camera = cameras[static_cast<size_t>(CameraSlot(phase))];
        if (camera) {
            camera->SetAnim(static_cast<float>(phase));
            camera->Go();
        }
        if (ei.engine) ei.engine->PreprocessScene(root, true);
        if (light) {
            const D3DXMATRIX& m = *torch->GetTmMat();
            D3DLIGHT9* data = light->GetLightData();
            // The light sits at the torch's translation (row 4) plus 14 along its local z axis
            // (row 3).
            data->Position = D3DVECTOR{m._41 + 14 * m._31, m._42 + 14 * m._32, m._43 + 14 * m._33};
            const double s = ei.time;
            // The flicker is 0.5, plus up to 0.35 from the cosine term, plus 0.05 times a random
            // value, changing on every frame.
            data->Attenuation0 =
                static_cast<float>(std::fabs(std::cos(std::sin(3 * s) * 1.8 + std::cos(16 * s))) * 0.35 +
                                   gRandom.RandFloat() * 0.05 + 0.5);
        }
        SetLightsAndRender();
        // The fade is drawn after the scene, so it covers it.
        goesOn = FinishFrame(phase);
    }
    return goesOn;
}

void CIntroAnimation::End() {
    // These point into the tree that the base End deletes, so they are cleared first.
    light = nullptr;
    torchParticles = nullptr;
    torch = nullptr;
    CDVRTAnimation::End();
}

// --- the second sequence ------------------------------------------------------------------

int CIntroAnimation0::CameraSlot(double s) {
    // Ends of shots in seconds. A time below the first end gives slot 1; each later end moves one
    // slot up, and 59 or more gives 18, so slot 0 is never returned.
    static constexpr double kEnds[] = {4.8333,  10,      11, 12.3333, 13.3333, 15.3333, 17.6666, 19.6666, 22.3333,
                                       24.8666, 28.3333, 35, 40,      47.6666, 50,      53,      59};
    for (size_t i = 0; i < std::size(kEnds); ++i)
        if (s < kEnds[i]) return static_cast<int>(i) + 1;
    return 18;
}

bool CIntroAnimation0::Init(const std::string& scene, const std::string& animationFile,
                            const std::string& secondAnimationFile) {
    // The detail material callback applies only while the base Init loads the scene.
    CNodeLoader::SetMaterialCallBack(new CDetailMaterialCallBack);
    bool ok = CDVRTAnimation::Init(scene, animationFile, secondAnimationFile);
    CNodeLoader::SetMaterialCallBack(nullptr);
    if (!ok) return false;

    animacie = Required("animacie");
    animacia2 = Required("animacia2");
    if (!animacie || !animacia2) return false;
    if (!secondAnimation) {
        LogError("intro %s: the second animation file is missing\n", scene.c_str());
        return false;
    }
    // A mismatch is only logged and does not fail Init.
    if (!animacie->CheckAnimation(animation))
        LogError("incompatible animation (%s + %s)\n", scene.c_str(), animationFile.c_str());
    if (!animacia2->CheckAnimation(secondAnimation))
        LogError("incompatible animation (%s + %s)\n", scene.c_str(), secondAnimationFile.c_str());

    CSceneScope scope(*this);
    // 19 slots: Camera00 to Camera18. Camera00 may be missing.
    cameras.assign(19, nullptr);
    for (size_t i = 0; i < cameras.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Camera%02zu", i);
        cameras[i] = SceneCamera(name);
        if (cameras[i]) {
            FieldsOfView(cameras[i]);
            // Moves the near plane to 5 and keeps the camera's far plane.
            cameras[i]->Planes(5.0f, cameras[i]->GetFarPlane());
        } else if (i > 0) {
            // Slot 0 is never shown.
            LogError("intro %s: camera %s is missing\n", scene.c_str(), name);
            ok = false;
        }
    }
    light = SceneLight("light");
    if (light) {
        light->GetLightData()->Attenuation2 = 0.0002f;
        light->GetLightData()->Range = 500.0f;
    }
    return ok;
}

void CIntroAnimation0::Start() {
    animacie->SetAnimation(animation, false, 0.0f, 0.0f, -1.0f);
    animacia2->SetAnimation(secondAnimation, false, 0.0f, 0.0f, -1.0f);
}

bool CIntroAnimation0::Update() {
    // A size other than 19 means Init stopped before the cameras were made.
    if (!root || !animacie || cameras.size() != 19) return false;
    bool goesOn = true;
    {
        CSceneScope scope(*this);
        if (startPending) {
            Start();
            startPending = false;
        }
        const double phase = Phase();
        animacie->PlaySound();
        animacia2->PlaySound();
        SetAmbient();
        // The phase is turned into the seconds that kEnds and the light's cut-off use.
        const double s = phase * kLength;
        camera = cameras[static_cast<size_t>(CameraSlot(s))];
        if (camera) {
            camera->SetAnim(static_cast<float>(phase));
            camera->Go();
        }
        if (ei.engine) ei.engine->PreprocessScene(root, true);
        // After 28.3333 s the light is turned off once: it gets zero range and attenuation and is
        // moved far away.
        if (s > 28.3333 && light && !lightOff) {
            lightOff = true;
            D3DLIGHT9* data = light->GetLightData();
            data->Attenuation2 = 0.0f;
            data->Range = 0.0f;
            data->Position = D3DVECTOR{-10000, -10000, -10000};
        }
        SetLightsAndRender();
        goesOn = FinishFrame(phase);
    }
    return goesOn;
}

// --- making them ----------------------------------------------------------------------------

std::unique_ptr<IGameRTAnimation> MakeIntroAnimation(ERTAnimationKind kind, const std::string& scene,
                                                     const std::string& animA, const std::string& animB) {
    std::unique_ptr<CDVRTAnimation> made;
    // Any kind other than kIntro makes the second sequence.
    if (kind == ERTAnimationKind::kIntro)
        made = std::make_unique<CIntroAnimation>();
    else
        made = std::make_unique<CIntroAnimation0>();
    // On a failed Init, made is destroyed here, and its destructor's End clears the scene that was
    // created.
    if (!made->Init(scene, animA, animB)) {
        LogError("intro %s is skipped\n", scene.c_str());
        return nullptr;
    }
    return made;
}
