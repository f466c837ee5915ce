// The fight's cameras: the arena's global and side views, local cameras bound
// to a fighter, the round and target cameras, and the sound listener.

#include "Game/fight/FightCameras.h"

#include <algorithm>
#include <cmath>

#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/fight/Fight.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/bbox.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Checks.h"
#include "framework/CrtRand.h"
#include "framework/LogFile.h"
#include "platform/fsound/fsound.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
// The rate at which a camera path's samples play: a path of 90 samples lasts 3 seconds.
constexpr double kFramesPerSecond = 30.0;
// Converts the engine's inches into the metres given to the sound library.
constexpr float kInchesToMetres = 0.0254f;

// Indexed by EArenaCamera.
const char* const kArenaCameraNames[kArenaCameraCount] = {"Global01", "Global02", "Global03", "Global04",
                                                          "Comrades", "Enemies",  "Intro"};

void GiveFightAngles(CCamera& camera) {
    camera.hAngle = kFightCameraHAngle;
    camera.vAngle = kFightCameraVAngle;
}

double PathLength(const CCameraDescent& camera) {
    const CControler_RotPos_Sampled* path = camera.GetControler();
    // A path's length in seconds is its sample count at 30 samples per second. A camera without a
    // path has length 0.
    return path ? path->NumData() / kFramesPerSecond : 0.0;
}

D3DXVECTOR3 RootPosition(const CDVCharacter& fighter) {
    const CBoneRootNode* root = fighter.GetBoneRoot();
    // Uses the skeleton's position when there is one, because an animation can move the body away
    // from pos.
    return root ? root->Pos() : fighter.pos;
}

// Gives null for any camera that is not a descent camera.
CCameraDescent* Descent(CCamera* camera) { return dynamic_cast<CCameraDescent*>(camera); }

}  // namespace

D3DXVECTOR3 RoundCameraEye(const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float radiusFactor, float angle,
                           float elevation) {
    // The eye circles in the plane spanned by u, the horizontal direction across p1→p2, and v, the
    // unit direction from p1 to p2. At angle 0 the eye stands to the side; at a quarter turn it
    // stands beyond p2. For example, p1 (0,0,0), p2 (100,0,0), factor 1, angle 0 and elevation 50
    // give u = (0,-1,0) and an eye at (50,-100,50).
    const D3DXVECTOR3 centre = (p1 + p2) * 0.5f;
    const D3DXVECTOR3 d = p2 - p1;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    D3DXVECTOR3 eye = centre;
    // Coincident lock points have no directions: the circle shrinks to its centre.
    if (length > 0.0f) {
        const float radius = length * radiusFactor;
        const float side = std::sqrt(d.x * d.x + d.y * d.y);
        // When the lock points stand straight above one another there is no horizontal direction,
        // so u is zero and only the v part moves the eye.
        const D3DXVECTOR3 u = side > 0.0f ? D3DXVECTOR3(d.y / side, -d.x / side, 0.0f) : D3DXVECTOR3(0, 0, 0);
        const D3DXVECTOR3 v = d / length;
        eye += (u * std::cos(angle) + v * std::sin(angle)) * radius;
    }
    eye.z += elevation;
    return eye;
}

std::string VictoryCameraName(int32_t itemType) {
    switch (itemType) {
    case 5: return "VictoryDagger";
    case 6: return "VictoryShortSword";
    case 7: return "VictoryLongSword";
    case 8: return "VictoryAxe";
    case 9: return "VictoryHammer";
    case 10: return "VictoryStaff";
    // Unknown item types give the empty name, which SetVictoryCamera takes as no camera.
    default: return "";
    }
}

D3DXMATRIX LocalCameraMatrix(float x, float y, float heading) {
    D3DXMATRIX rotation;
    // The inverse of a turn by heading plus a quarter turn placed at (x, y). The transpose undoes
    // the turn, and the translation row is minus the turned position, so (x, y) maps to the
    // origin. z is not moved.
    D3DXMatrixRotationZ(&rotation, heading + kHalfPi);
    D3DXMATRIX m;
    D3DXMatrixTranspose(&m, &rotation);
    m._41 = -(m._11 * x + m._21 * y);
    m._42 = -(m._12 * x + m._22 * y);
    m._43 = 0.0f;
    return m;
}

// Loads the local cameras' file into a scratch scene. It copies every descent camera in the
// engine's camera list into cameras.local by name, then deletes the loaded tree, clears the
// scratch scene and goes back to the scene that was current.
void CDVFight::LoadLocalCameras() {
    if (!ei.engine) return;
    const int32_t previous = ei.engine->GetActualSceneID();
    const int32_t scene = ei.engine->CreateNewScene();
    ei.engine->SetScene(scene);
    CSceneNode* root = nullptr;
    CNodeLoader::LoadSceneFromFile(&root, "localCameras.tnd");
    if (ei.cameras) {
        for (uint32_t id = 0; id < ei.cameras->Capacity(); ++id) {
            CCameraDescent* source = Descent(ei.cameras->GetNoRef(id));
            if (!source) continue;
            auto copy = std::make_unique<CCameraDescent>();
            *copy = *source;
            GiveFightAngles(*copy);
            copy->SetName(source->GetName());
            copy->SetControler(source->GetControler());
            // When two cameras share a name, the later one replaces the earlier in the map.
            cameras.local[source->GetName()] = std::move(copy);
        }
    }
    if (root) root->DeleteTree();
    ei.engine->ClearScene(scene);
    ei.engine->SetScene(previous);
}

void CDVFight::FindArenaCameras() {
    // Clears every slot first, so a camera missing from this arena stays null instead of keeping
    // an old pointer.
    for (CCameraDescent*& camera : cameras.arena) camera = nullptr;
    if (!ei.cameras) return;
    const auto named = [](const char* name) -> CCameraDescent* {
        const int id = ei.cameras->GetPositionByName(name);
        return id < 0 ? nullptr : Descent(ei.cameras->GetNoRef(static_cast<uint32_t>(id)));
    };
    for (int32_t kind = kCamGlobal01; kind <= kCamGlobal04; ++kind)
        cameras.arena[kind] = named(kArenaCameraNames[kind]);
    // Looks for the capitalised name first and the lower-case one second.
    cameras.arena[kCamComrades] = named("Comrades") ? named("Comrades") : named("comrades");
    cameras.arena[kCamEnemies] = named("Enemies") ? named("Enemies") : named("enemies");
    std::vector<CCameraDescent*> intros;
    for (uint32_t id = 0; id < ei.cameras->Capacity(); ++id) {
        CCameraDescent* camera = Descent(ei.cameras->GetNoRef(id));
        if (camera && camera->GetName() == "Intro") intros.push_back(camera);
    }
    // Several cameras may be called Intro; one of them is drawn at random.
    if (!intros.empty()) cameras.arena[kCamIntro] = intros[static_cast<size_t>(crt::rand()) % intros.size()];
    for (CCameraDescent* camera : cameras.arena)
        if (camera) GiveFightAngles(*camera);
}

void CDVFight::SetGlobalCamera(const std::string& name) {
    // An unknown name falls back to Global01. Only the names from Global01 to Enemies are matched.
    CCameraDescent* chosen = cameras.arena[kCamGlobal01];
    for (int32_t kind = kCamGlobal01; kind <= kCamEnemies; ++kind)
        if (name == kArenaCameraNames[kind]) chosen = cameras.arena[kind];
    cameras.current = chosen;
    cameras.type = kCameraGlobalOrLocal;
    // An index of -1 marks the camera as not bound to a fighter, so UpdateCamera plays it
    // unchanged.
    cameras.localFighter = -1;
}

void CDVFight::PickRandomCamera() {
    cameras.localFighter = -1;
    // The draw happens before the early return below, so the random sequence advances on every
    // call.
    const int r = crt::rand() % 2;
    for (int32_t kind = kCamGlobal01; kind <= kCamGlobal04; ++kind)
        if (cameras.current && cameras.current == cameras.arena[kind]) return;
    cameras.current = cameras.arena[kCamGlobal01];
    // Otherwise Global01 is used. On a draw of 1, Global02 or Global03 replaces it, as
    // preferredGlobal selects, when that camera exists.
    if (r == 1) {
        CCameraDescent* preferred = cameras.arena[cameras.preferredGlobal ? kCamGlobal02 : kCamGlobal03];
        if (preferred) cameras.current = preferred;
    }
}

void CDVFight::SetLocalCamera(const std::string& name, CDVCharacter* target) {
    const auto found = cameras.local.find(name);
    if (found == cameras.local.end()) {
        if (gLog) gLog->LogError("lokalna kamera %s sa v boji nenachadza\n", name.c_str());
        return;
    }
    if (!target) {
        if (gLog) gLog->LogError("Neplatny target v SetLocalCamera (je NULL).\n");
        return;
    }
    CCameraDescent* camera = found->second.get();
    cameras.current = camera;
    // Binding the camera to a fighter index switches UpdateCamera to local playback. The path
    // plays over localLength seconds from now, in the fighter's frame.
    cameras.localFighter = FighterIndex(target);
    cameras.type = kCameraGlobalOrLocal;
    cameras.localStart = static_cast<float>(ei.time);
    cameras.localLength = static_cast<float>(PathLength(*camera));
    const D3DXVECTOR3 at = RootPosition(*target);
    // Uses the root position together with the heading of the fighter's place, not its current
    // heading.
    cameras.localMatrix = LocalCameraMatrix(at.x, at.y, GetFightPlace(target).heading);
}

void CDVFight::SetVictoryCamera() {
    CDVCharacter* first = comrades.First();
    if (!first) return;
    const CDVItem* weapon = first->GetWeapon();
    // Only the first comrade's weapon decides. With no weapon or an unlisted type, the camera
    // stays as it was.
    const std::string name = weapon ? VictoryCameraName(weapon->GetItemType()) : "";
    if (!name.empty()) SetLocalCamera(name, first);
}

void CDVFight::SetCameraLock1(CDVCharacter* postava) {
    // A null fighter is reported as a trivial error and ignored, so the previous lock stays.
    if (!DV_RCHECK(kTrivialError, postava != nullptr, "SetCameraLock1")) return;
    // The point is stored now, and UpdateCamera does not refresh it. The handle lets SetCameraType
    // read the fighter again later.
    cameras.lockPoint1 = RootPosition(*postava);
    cameras.lockFighter1 = MakeHandle(postava);
}

void CDVFight::SetCameraLock2(CDVCharacter* postava) {
    if (!DV_RCHECK(kTrivialError, postava != nullptr, "SetCameraLock2")) return;
    cameras.lockPoint2 = RootPosition(*postava);
    cameras.lockFighter2 = MakeHandle(postava);
}

void CDVFight::ConfigureRoundCamera(float radiusMultiplier, float startPhi, float angularSpeed, float elevation) {
    cameras.roundRadius = radiusMultiplier;
    cameras.roundStart = startPhi;
    cameras.roundSpeed = angularSpeed;
    cameras.roundElevation = elevation;
}

void CDVFight::SetCameraType(int32_t type) {
    const int32_t before = cameras.type;
    // typeTime is reset on every call, which restarts the round camera at roundStart even when the
    // type is unchanged.
    cameras.typeTime = ei.time;
    cameras.type = type;
    if (type == kCameraTarget) {
        // A lock fighter that left the fight leaves its side of the view as it was.
        if (const CDVCharacter* lock1 = cameras.lockFighter1.Get(); FighterIndex(lock1) >= 0) {
            const CSceneNode* head = lock1->GetHeadNode();
            // Aims from the head node, or from the root position when the model has no head node.
            const D3DXVECTOR3 eye = head ? head->Pos() : RootPosition(*lock1);
            cameras.target.SetOrigin(1.5f * eye.x, eye.y, 2.0f * eye.z);
        }
        if (const CDVCharacter* lock2 = cameras.lockFighter2.Get(); FighterIndex(lock2) >= 0)
            cameras.target.SetTarget(RootPosition(*lock2));
    } else if (type == kCameraGlobalOrLocal && before != kCameraGlobalOrLocal) {
        cameras.current = nullptr;
        PickRandomCamera();
    }
}

void CDVFight::UpdateCamera() {
    switch (cameras.type) {
    case kCameraGlobalOrLocal: {
        CCameraDescent* camera = cameras.current;
        if (!camera) return;
        if (cameras.localFighter < 0) {
            camera->Go();
            return;
        }
        // Progress along the local path: 0 when SetLocalCamera ran and 1 after localLength
        // seconds, clamped. A path without samples stays at its start.
        float t = cameras.localLength > 0.0f ? static_cast<float>((ei.time - cameras.localStart) / cameras.localLength)
                                             : 0.0f;
        camera->SetAnim(std::clamp(t, 0.0f, 1.0f));
        camera->Go();
        D3DXMATRIX view;
        // World points pass first into the fighter's frame and then through the path camera's
        // view, so the path is followed relative to the fighter.
        D3DXMatrixMultiply(&view, &cameras.localMatrix, camera->GetViewMatrix());
        camera->SetViewMatrix(view);
        // The frustum is recomputed for the combined view before the camera is applied.
        camera->CalcViewFrustum();
        camera->GoWOCalcMatrix();
        return;
    }
    case kCameraRound: {
        // The angle grows from roundStart at roundSpeed radians per second since the type was set.
        // Round mode uses the lock points stored by SetCameraLock1 and SetCameraLock2.
        const float angle = static_cast<float>(ei.time - cameras.typeTime) * cameras.roundSpeed + cameras.roundStart;
        const D3DXVECTOR3 centre = (cameras.lockPoint1 + cameras.lockPoint2) * 0.5f;
        cameras.target.SetOrigin(
            RoundCameraEye(cameras.lockPoint1, cameras.lockPoint2, cameras.roundRadius, angle, cameras.roundElevation));
        cameras.target.SetTarget(centre);
        cameras.target.Go();
        return;
    }
    case kCameraTarget: cameras.target.Go(); return;
    default: return;
    }
}

void CDVFight::UpdateSoundListener() {
    if (!ei.camera) return;
    const D3DXVECTOR3 origin = ei.camera->CalcOrigin();
    D3DXVECTOR3 f, u;
    ei.camera->GetF(&f);
    ei.camera->GetU(&u);
    // Converts to metres and swaps y and z, as the forward and up vectors below also do, between
    // the engine's axes and the listener's.
    const float position[3] = {origin.x * kInchesToMetres, origin.z * kInchesToMetres, origin.y * kInchesToMetres};
    FSOUND_3D_Listener_SetAttributes(position, nullptr, f.x, f.z, f.y, u.x, u.z, u.y);
    FSOUND_Update();
}
