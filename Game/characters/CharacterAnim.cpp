/*
 * Picks and starts skeletal animations for a character and handles what follows from them. That
 * covers walk, run and stand switching that keeps the stride phase, a generated held pose for
 * rejuvenation, weighted random idle animations chained through OnAnimationEnded, a boredom timer,
 * footstep sounds at half-cycle crossings, and markers and texts projected above the head. Almost
 * every path re-places boneRoot at heading and pos with SetNewRotPos and then calls SetAnimation;
 * a character with realBoneRoot set only ever gets the three fake stand, walk and run nodes. Typed
 * animations come from the character's animations list, filtered by the equipped weapon's kind,
 * drawn with gRandom and resolved to nodes in ei.animations by index. OnAnimationEnded draws from
 * the list built by the AddRandomAnim calls, and its skipFrame flag makes each call after a start
 * return at once.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameGlobals.h"
#include "engine3D/core/AnimatedSprite.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"

// Cleared after the first unknown surface is logged, so PlayFootstep reports that error once until
// something sets it back to true.
bool gFootstepSurfaceWarning = true;

namespace {

// Index into equipment that GetWeaponKind and the candidate filters read as the weapon.
constexpr int32_t kWeaponSlot = 3;
constexpr float kTwoPi = 2.0f * D3DX_PI;
// Shortest length of the rejuvenation pose, so its phase stays finite.
constexpr float kShortestPose = 1.0f / 30.0f;

// Falls back to kGameWorld while no game object exists, so the fight-only checks are off before
// the game is set up.
int32_t GameState() { return gGame ? gGame->state : kGameWorld; }

// Name used in log lines; a type outside the table prints as its number, e.g. -1 gives "-1".
std::string TypeName(int32_t type) {
    return type >= 0 && type < kAnimationTypeCount ? gAnimationTypeNames[static_cast<size_t>(type)]
                                                   : std::to_string(type);
}

std::string Lower(std::string text) {
    // Each byte goes through unsigned char because std::tolower is undefined for negative char
    // values, i.e. bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Maps any finite angle into [0, 2π), e.g. -π/2 becomes 3π/2, and NaN or infinity gives 0; the
// last check catches a tiny negative remainder that rounds up to exactly 2π once 2π is added.
float WrapHeading(float angle) {
    if (!std::isfinite(angle)) return 0.0f;
    angle = std::fmod(angle, kTwoPi);
    if (angle < 0) angle += kTwoPi;
    return angle >= kTwoPi ? 0.0f : angle;
}

CAnimContainer* Container(CBoneRootNode* root) {
    // Null when there is no root or when its physics object is not a CAnimContainer.
    return root ? dynamic_cast<CAnimContainer*>(root->GetPhysics()) : nullptr;
}

// The fraction of the current walk or run cycle (0 when nothing plays).
float CycleFraction(CBoneRootNode* root) {
    CAnimContainer* container = Container(root);
    if (!container) return 0.0f;
    // Whole cycles are dropped: a position of 3.25 gives 0.25 and -0.25 gives 0.75.
    const double p = container->GetAnimPos();
    return static_cast<float>(p - std::floor(p));
}

// Null when the shared animation store is missing; indexes come from TCharacterAnim entries or
// FindOrAddAnimation.
CAnimNode* StoredAnimation(int32_t index) { return ei.animations ? ei.animations->GetObjectA(index) : nullptr; }

D3DXVECTOR2 ToScreen(const D3DXVECTOR3& projected) {
    // Maps projected coordinates in -1..1 to pixels with y flipped: on an 800x600 screen (0, 0)
    // lands at (400, 300) and (-1, 1) at (0, 0).
    return {(projected.x + 1.0f) * 0.5f * static_cast<float>(ei.screenWidth),
            (0.5f - projected.y * 0.5f) * static_cast<float>(ei.screenHeight)};
}

}  // namespace

// Lets a smart pointer own a whole animation node tree and free it through DeleteTree.
void CDVCharacter::TAnimTreeDeleter::operator()(CAnimNode* node) const { node->DeleteTree(); }

// ---- animation by type ----------------------------------------------------------

int32_t CDVCharacter::GetWeaponKind() const {
    const CDVItem* weapon = equipment[kWeaponSlot];
    // Gives 0 without a weapon; entries with weaponKind 0 match whether or not a weapon is held,
    // so an unarmed character only gets those.
    return weapon ? weapon->GetItemType() - 4 : 0;
}

void CDVCharacter::SetAnimationOfType(int32_t type, bool loop, float blend, float start) {
    if (!boneRoot) return;
    // stats[3] at or below 0 counts as dead; in a fight a dead or surrendered character accepts
    // only the dying animation, so nothing overrides it.
    const bool dead = stats[3] <= 0;
    if (GameState() == kGameFight && (dead || surrendered) && type != ANIM_FIGHT_DYING) return;

    // A character on a substitute rig has only the fake stand, walk and run nodes; any other type
    // is ignored and animType stays as it was.
    if (realBoneRoot) {
        CAnimNode* fake = type == ANIM_STANDING  ? fakeStandAnim
                          : type == ANIM_WALKING ? fakeWalkAnim
                          : type == ANIM_RUNNING ? fakeRunAnim
                                                 : nullptr;
        if (!fake) return;
        boneRoot->SetNewRotPos(heading, &pos);
        boneRoot->SetAnimation(fake, loop, start, blend, -1);
        animType = type;
        return;
    }

    const CDVItem* weapon = equipment[kWeaponSlot];
    const int32_t kind = GetWeaponKind();
    std::vector<const TCharacterAnim*> candidates;
    // In a fight the generic entries are gathered first and the ones for the weapon's kind are
    // appended only when a weapon is equipped; outside fights one pass collects both into the same
    // pool.
    if (fighting) {
        // A dead fighter gets no standing or idle animation at all.
        if (dead && (type == ANIM_FIGHT_STANDING || type == ANIM_FIGHT_IDLE)) return;
        for (const TCharacterAnim& entry : animations)
            if (entry.type == type && entry.weaponKind == 0) candidates.push_back(&entry);
        if (weapon)
            for (const TCharacterAnim& entry : animations)
                if (entry.type == type && entry.weaponKind == kind) candidates.push_back(&entry);
    } else {
        for (const TCharacterAnim& entry : animations)
            if (entry.type == type && (entry.weaponKind == 0 || (weapon && entry.weaponKind == kind)))
                candidates.push_back(&entry);
    }

    // Nothing fits. In a fight this is logged, as a plain line for victory and as an error
    // otherwise. Outside fights, standing and the two pose types only re-place the root, a missing
    // boring animation parks the boredom timer, and any other type logs a warning.
    if (candidates.empty()) {
        const std::string typeName = TypeName(type);
        if (fighting) {
            if (!gLog) return;
            // The victory pose is optional: a plain line; any other type is an error.
            auto write = type == ANIM_FIGHT_VICTORY ? &CLogFile::Log : &CLogFile::LogError;
            if (weapon)
                (gLog->*write)(
                    "postava %s nema naeditovanu animaciu typu %s pre zbran %s ktoru ma equipnutu a nema "
                    "ziadnu animaciu tohto typu ktora patri pre vsetky zbrane\n",
                    id.c_str(), typeName.c_str(), weapon->GetId().c_str());
            else
                (gLog->*write)(
                    "postava %s nema equipnutu zbran alebo nema ziadnu animaciu typu %s ktora patri pre vsetky "
                    "zbrane\n",
                    id.c_str(), typeName.c_str());
        } else if (type == ANIM_STANDING || type == ANIM_FIGHT_VICTORY || type == ANIM_FIGHT_IDLE) {
            boneRoot->SetNewRotPos(heading, &pos);
        } else if (type == ANIM_BORING) {
            // kNever replaces an expired timer; left at or below zero, UpdateBoredom would request
            // this missing type again on the next update.
            boredomTime = kNever;
        } else if (gLog) {
            // The warning is formatted into a fixed 512-byte buffer first, and snprintf cuts off
            // anything longer.
            char line[512];
            std::snprintf(line, sizeof line,
                          "Warning: Postava %s nema v naeditovanu animaciu typu %s,(alebo jej pridavas bojovu animaciu "
                          "a nema equipnutu zbran)",
                          id.c_str(), typeName.c_str());
            gLog->Log("%s\n", line);
        }
        return;
    }

    // One candidate is drawn with gRandom over the pool size, and an entry that entered the pool
    // twice is twice as likely; currentAnimIndex and animType then follow the entry actually
    // started.
    const TCharacterAnim& chosen = *candidates[static_cast<size_t>(gRandom.Rand(static_cast<int>(candidates.size())))];
    boneRoot->SetNewRotPos(heading, &pos);
    currentAnimIndex = chosen.index;
    boneRoot->SetAnimation(StoredAnimation(chosen.index), loop, start, blend, -1);
    animType = chosen.type;
}

void CDVCharacter::SetAnimationByFileName(const std::string& animFajl, bool loop, float startAnimPos,
                                          float blendinSpeed, float length) {
    // The file name is lowercased before lookup, so differently cased names reach the same stored
    // animation.
    SetAnimationByIndex(FindOrAddAnimation(Lower(animFajl), false), loop, startAnimPos, blendinSpeed, length);
}

void CDVCharacter::SetAnimationByIndex(int32_t index, bool loop, float start, float blend, float length) {
    // currentAnimIndex is recorded even without a bone root. kAnimByName makes the type-driven
    // code treat this as neither walking nor standing: footsteps stop and the boredom delay keeps
    // restarting.
    currentAnimIndex = index;
    if (boneRoot) boneRoot->SetAnimation(StoredAnimation(index), loop, start, blend, length);
    animType = kAnimByName;
}

void CDVCharacter::StartStandingPose(bool logMissing) {
    if (!boneRoot) return;
    // Uses the same selection as SetAnimationOfType for ANIM_STANDING, but always loops from
    // position 0 with no blend-in, and the dying-only rule here has no type exception.
    if (GameState() == kGameFight && (stats[3] <= 0 || surrendered)) return;
    if (realBoneRoot) {
        boneRoot->SetNewRotPos(heading, &pos);
        if (fakeStandAnim) boneRoot->SetAnimation(fakeStandAnim, true, 0, 0, -1);
        animType = ANIM_STANDING;
        return;
    }
    const CDVItem* weapon = equipment[kWeaponSlot];
    const int32_t kind = GetWeaponKind();
    std::vector<const TCharacterAnim*> candidates;
    if (fighting) {
        for (const TCharacterAnim& entry : animations)
            if (entry.type == ANIM_STANDING && entry.weaponKind == 0) candidates.push_back(&entry);
        if (weapon)
            for (const TCharacterAnim& entry : animations)
                if (entry.type == ANIM_STANDING && entry.weaponKind == kind) candidates.push_back(&entry);
    } else {
        for (const TCharacterAnim& entry : animations)
            if (entry.type == ANIM_STANDING && (entry.weaponKind == 0 || (weapon && entry.weaponKind == kind)))
                candidates.push_back(&entry);
    }
    if (candidates.empty()) {
        // Outside fights, or when logging is not asked for, a missing stand animation only
        // re-places the root.
        if (!(logMissing && fighting)) {
            boneRoot->SetNewRotPos(heading, &pos);
            return;
        }
        const std::string typeName = TypeName(ANIM_STANDING);
        if (!gLog) return;
        if (weapon)
            gLog->LogError(
                "postava %s nema naeditovanu animaciu typu %s pre zbran %s ktoru ma equipnutu a nema "
                "ziadnu animaciu tohto typu ktora patri pre vsetky zbrane\n",
                id.c_str(), typeName.c_str(), weapon->GetId().c_str());
        else
            gLog->LogError(
                "postava %s nema equipnutu zbran alebo nema ziadnu animaciu typu %s ktora patri pre vsetky zbrane\n",
                id.c_str(), typeName.c_str());
        return;
    }
    const TCharacterAnim& chosen = *candidates[static_cast<size_t>(gRandom.Rand(static_cast<int>(candidates.size())))];
    boneRoot->SetNewRotPos(heading, &pos);
    boneRoot->SetAnimation(StoredAnimation(chosen.index), true, 0, 0, -1);
    currentAnimIndex = chosen.index;
    animType = chosen.type;
}

// ---- walking, running, stopping -------------------------------------------------

void CDVCharacter::StartWalking() {
    if (!moving) return;
    // The current cycle fraction becomes the start position, so switching between walk and run
    // continues mid-stride, e.g. 0.6 through a run starts the walk at 0.6.
    cyclePhase = CycleFraction(boneRoot);
    SetAnimationOfType(ANIM_WALKING, true, 0.2f, cyclePhase);
}

void CDVCharacter::StartRunning() {
    // Same as StartWalking, with the run animation.
    if (!moving) return;
    cyclePhase = CycleFraction(boneRoot);
    SetAnimationOfType(ANIM_RUNNING, true, 0.2f, cyclePhase);
}

void CDVCharacter::StopMoving() {
    // Does nothing while an animation lock or a located animation holds the character; cyclePhase
    // still records where the stride stopped, and standing blends in faster (0.1) from position 0.
    if (!moving || animLock || locatedAnimPlaying) return;
    cyclePhase = CycleFraction(boneRoot);
    SetAnimationOfType(ANIM_STANDING, true, 0.1f, 0.0f);
    moving = false;
}

void CDVCharacter::SurrenderInFight() {
    // surrendered is set only after the call because in a fight SetAnimationOfType refuses every
    // type but dying once it is set, which would block this animation.
    SetAnimationOfType(ANIM_FIGHT_SURRENDER, false, 0.2f, 0.0f);
    surrendered = 1;
}

// ---- rejuvenation pose ------------------------------------------------------------

int32_t CDVCharacter::SetRejuvenationAnimation(float height, float headAngle, float blendDurationInSeconds) {
    if (!boneRoot) return 0;
    // Each pose lasts twice the blend duration and at least 1/30 s: a blend of 0.5 s gives 1.0 s,
    // a blend of 0 gives 1/30 s.
    const float length = std::max(2.0f * blendDurationInSeconds, kShortestPose);
    // Collects every node the pose lambda creates, tagged with the root they serve, and is stored
    // in poseAnims at the end.
    TPoseAnims made{boneRoot, {}};
    // Builds a one-node animation whose static controller holds a fixed rotation and position.
    auto pose = [&made](const char* animName, const D3DXQUATERNION& rot, const D3DXVECTOR3& at) {
        auto* controler = new CControler_RotPos_Static;
        D3DXQUATERNION r = rot;
        D3DXVECTOR3 p = at;
        controler->SetRotation(r);
        controler->SetPosition(p);
        auto* node = new CAnimNode(animName);
        node->SetControler(controler);
        made.nodes.emplace_back(node);
        return node;
    };

    // The body, raised from where it is shown now.
    CPhysics* rootPhysics = boneRoot->GetPhysics();
    rootPhysics->GetMatrix();
    D3DXVECTOR3 raised = rootPhysics->GetStaticPos();
    // height is in metres and converted with kInchesPerMetre, so a height of 1 raises z by exactly
    // that constant.
    raised.z += height * kInchesPerMetre;
    boneRoot->SetAnimation(pose("heightAnim", rootPhysics->GetStaticRot(), raised), true, 0, 0.5f, length);

    std::vector<CSceneNode*> bones;
    const int boneType = BONE_NODE;
    // Only BONE_NODE nodes that really are CBoneNode are posed; each keeps its present static
    // rotation and local position, so the skeleton holds its current shape.
    boneRoot->GetNodes(GetNodesByType, bones, &boneType);
    D3DXQUATERNION roll;
    // Roll of -headAngle, applied only to bones whose name ends in "Head" (case-sensitive: a name
    // ending "head" gets none).
    D3DXQuaternionRotationYawPitchRoll(&roll, 0, 0, -headAngle);
    int32_t posed = 0;
    for (CSceneNode* node : bones) {
        auto* bone = dynamic_cast<CBoneNode*>(node);
        if (!bone) continue;
        bone->GetPhysics()->GetMatrix();
        D3DXQUATERNION rot = bone->GetPhysics()->GetStaticRot();
        const std::string& boneName = bone->GetName();
        const bool head = boneName.size() >= 4 && boneName.compare(boneName.size() - 4, 4, "Head") == 0;
        if (head) {
            D3DXQUATERNION tilted;
            // D3DXQuaternionMultiply(rot, roll) applies the bone's rotation first and then the
            // roll.
            D3DXQuaternionMultiply(&tilted, &rot, &roll);
            rot = tilted;
        }
        bone->SetAnimation(pose(head ? "headAnim" : "boneAnim", rot, bone->localPos), true, 0, 0.5f, length);
        // The count returned covers bones only, not the raised root.
        ++posed;
    }

    // The model now plays only the new pose: older poses made for it can go.
    std::erase_if(poseAnims, [this](const TPoseAnims& old) { return old.root == boneRoot; });
    poseAnims.push_back(std::move(made));
    return posed;
}

// ---- random idle animations ---------------------------------------------------------

void CDVCharacter::StartRandomAnims(bool blendFirst) {
    // Everything on the root stops. The first random animation drawn after this blends in only if
    // blendFirst; OnAnimationEnded then sets randomAnimBlend so every later one blends.
    if (boneRoot) boneRoot->RemoveAnimationsAll();
    randomAnimBlend = blendFirst;
}

void CDVCharacter::ClearRandomAnims() {
    // With the sum back at 0, OnAnimationEnded falls back to standing.
    randomAnims.clear();
    randomAnimPrioritySum = 0.0f;
}

void CDVCharacter::AddRandomAnim(const std::string& file, const std::string& activePoint, float priority) {
    // Lowercased as in SetAnimationByFileName; priorities are relative weights kept summed in
    // randomAnimPrioritySum.
    randomAnims.push_back({Lower(file), activePoint, false, priority});
    randomAnimPrioritySum += priority;
}

void CDVCharacter::AddRandomAnimLocated(const std::string& file, float priority) {
    // A located entry has no active point; OnAnimationEnded plays it with the root and character
    // reset to the origin.
    randomAnims.push_back({Lower(file), std::string(), true, priority});
    randomAnimPrioritySum += priority;
}

void CDVCharacter::OnAnimationEnded() {
    if (skipFrame) {
        skipFrame = false;
        return;
    }
    if (!boneRoot) return;
    const TRandomAnim* pick = nullptr;
    if (!randomAnims.empty() && randomAnimPrioritySum > 0) {
        // The first entry whose running total exceeds r wins. With priorities 1 and 3 (sum 4) and
        // RandFloat 0.5, r is 2 and the totals 1, 4 pick the second; any r below 1 picks the
        // first.
        const float r = static_cast<float>(gRandom.RandFloat()) * randomAnimPrioritySum;
        float sum = 0.0f;
        for (const TRandomAnim& entry : randomAnims) {
            sum += entry.priority;
            if (sum > r) {
                pick = &entry;
                break;
            }
        }
        // Rounding can leave r at the sum: the last entry that can be drawn.
        if (!pick)
            for (auto it = randomAnims.rbegin(); it != randomAnims.rend() && !pick; ++it)
                if (it->priority > 0) pick = &*it;
    }

    // No list or no positive weight. Outside the map the character takes the place and heading
    // where the animation left the root, refreshes its ground height and stands there.
    if (!pick) {
        if (GameState() != kGameMap) {
            float angle = 0.0f;
            D3DXVECTOR3 at;
            boneRoot->GetAnimatedPos(&angle, &at);
            pos = at;
            heading = WrapHeading(angle);
            UpdateGroundHeight();
            boneRoot->SetNewRotPos(heading, &pos);
        }
        SetAnimationOfType(ANIM_STANDING, true, 0.2f, 0.0f);
    } else {
        const int32_t index = FindOrAddAnimation(pick->file, false);
        // A located animation plays around the origin: root and character are reset to it with
        // heading 0, and groundFace is set to -1.
        if (pick->located) {
            D3DXVECTOR3 origin = nullVector;
            boneRoot->SetNewRotPos(0.0f, &origin);
            SetPosition(0, 0, 0, 0);
            groundFace = -1;
        } else if (!pick->activePoint.empty() && zone) {
            // A named active point in the current zone moves the character onto it with its
            // heading; an unknown name leaves the position as it was.
            if (const TCharacterActivePoint* ap = zone->FindAP(pick->activePoint)) {
                pos = {ap->x, ap->y, 0.0f};
                heading = ap->heading;
                UpdateGroundHeight();
                boneRoot->SetNewRotPos(heading, &pos);
            }
        }
        // Random animations do not loop, so their end brings the next draw; the first one after
        // StartRandomAnims cuts in unless blendFirst was set.
        SetAnimationByIndex(index, false, 0.0f, randomAnimBlend ? 0.2f : 0.0f, -1.0f);
        randomAnimBlend = true;
    }
    // The next call only clears this flag and returns.
    skipFrame = true;
}

void CDVCharacter::UpdateBoredom() {
    // The timer starts with the first update, and again whenever the character does anything but stand.
    if (animType != ANIM_STANDING || !boredomTimeSet) {
        // A fresh delay of 30 s plus up to 15 s: RandFloat 0 gives 30 s, 1 gives 45 s.
        boredomTime = 30.0f + 15.0f * static_cast<float>(gRandom.RandFloat());
        boredomTimeSet = true;
        if (animType != ANIM_STANDING) return;
    }
    boredomTime -= static_cast<float>(ei.timeDelta);
    // The countdown runs only while standing. The boring animation plays once, changes animType
    // and so restarts the delay on the next update.
    if (boredomTime <= 0.0f) SetAnimationOfType(ANIM_BORING, false, 0.2f, 0.0f);
}

// ---- footsteps ------------------------------------------------------------------------

void CDVCharacter::UpdateFootsteps() {
    if (animType != ANIM_WALKING && animType != ANIM_RUNNING) return;
    CAnimContainer* container = Container(boneRoot);
    if (!container) return;
    const double p = container->GetAnimPos();
    // Negative positions are skipped and leave prevCyclePhase unchanged.
    if (p < 0) return;
    const float f = static_cast<float>(p - std::floor(p));
    // A step sounds each time the fraction crosses 0.5, twice per cycle: 0.45 to 0.55 plays one,
    // and the wrap 0.95 to 0.05 plays the other.
    if ((f >= 0.5f) != (prevCyclePhase >= 0.5f)) PlayFootstep();
    prevCyclePhase = f;
}

std::string CDVCharacter::GetSurfaceName() const {
    // On the world map the name comes from the map's hero terrain code 0..4; any other code, or no
    // map, gives an empty name. In a zone it is the material of the face under the character.
    if (inWorldMap) {
        IGameMap* map = gGame ? gGame->GetMap() : nullptr;
        switch (map ? map->GetHeroTerrain() : -1) {
        case 0: return "noWalk";
        case 1: return "kamen";
        case 2: return "trava";
        case 3: return "hlina";
        case 4: return "blato";
        default: return {};
        }
    }
    if (!zone) return {};
    ICharacterZoneNode* node = zone->GetZoneNode();
    return node ? node->GetFaceMaterial(groundFace) : std::string();
}

D3DXVECTOR3 CDVCharacter::GetFootstepPosition() const {
    // Without a camera the character's position is used. On the world map the sound sits 200 units
    // ahead of the camera along its forward vector; elsewhere it is the camera-transformed
    // position scaled by 200.
    if (!ei.camera) return pos;
    if (inWorldMap) {
        D3DXVECTOR3 forward;
        ei.camera->GetF(&forward);
        return ei.camera->CalcOrigin() + forward * 200.0f;
    }
    D3DXVECTOR3 projected;
    ei.camera->GetTransformedPoint(&projected, &pos);
    return projected * 200.0f;
}

void CDVCharacter::PlayFootstep() {
    std::string surface = GetSurfaceName();
    // "noWalk" plays nothing; a "tien_" prefix is stripped, so "tien_kamen" uses the "kamen" pack.
    if (surface == "noWalk") return;
    if (surface.starts_with("tien_")) surface.erase(0, 5);
    FPackSample* pack = FindFootstepPack(surface);
    if (!pack) {
        if (gFootstepSurfaceWarning) {
            if (gLog)
                gLog->LogError(
                    "neznamy typ povrchu pod nohami postavy: %s\n"
                    " podporovane su bahno, drevo, hlina, kamen, kov, piesok a trava.\n",
                    surface.c_str());
            gFootstepSurfaceWarning = false;
        }
        return;
    }
    // The pack is loaded before every step that plays it.
    pack->Load();
    pack->Play3D(GetFootstepPosition());
}

// ---- texts and sprites above the head ------------------------------------------------------

bool CDVCharacter::GetSpriteAboveHead(bool onMap, D3DXVECTOR2& at, float& scale) const {
    if (!headNode || !ei.camera) return false;
    const D3DXVECTOR3 head = headNode->Pos();
    D3DXVECTOR3 top, base;
    // The point above the head bone is 25 units up on the map and 15 elsewhere; its projected gap
    // from the projected head sets the scale.
    ei.camera->GetTransformedPoint(&top, head.x, head.y, head.z + (onMap ? 25.0f : 15.0f));
    ei.camera->GetTransformedPoint(&base, head.x, head.y, head.z);
    // Farther from the camera, the marker is smaller.
    const float distance = std::hypot(top.x - base.x, top.y - base.y);
    // Linear in that gap, then clamped: a gap of 0.05 gives 0.05·12.72 + 0.2184 ≈ 0.854, gaps
    // under about 0.030 stay at 0.6 and over about 0.093 at 1.4. On the map the 1.3 factor allows
    // up to 1.82.
    scale = std::clamp(distance * 12.72f + 0.2184f, 0.6f, 1.4f);
    if (onMap) scale *= 1.3f;
    at = ToScreen(top);
    return true;
}

void CDVCharacter::RenderSpriteAboveHead(CAnimatedSprite* sprite) {
    D3DXVECTOR2 at;
    float scale = 0.0f;
    // Nothing is drawn without a sprite, a head node or a camera.
    if (sprite && GetSpriteAboveHead(false, at, scale)) sprite->Render2D(at.x, at.y, scale);
}

void CDVCharacter::RenderSpriteAboveHeadOnMap(CAnimatedSprite* sprite) {
    D3DXVECTOR2 at;
    float scale = 0.0f;
    if (sprite && GetSpriteAboveHead(true, at, scale)) sprite->Render2D(at.x, at.y, scale);
}

void CDVCharacter::AddTextAboveHead(const menu::CText& text) {
    if (!headNode || !ei.camera) return;
    const D3DXVECTOR3 head = headNode->Pos();
    const D3DXVECTOR3 point(head.x, head.y, head.z + 15.0f);
    // Behind the camera: a negative depth, or (far behind, where the
    // perspective divide turns the depth positive) a negative view distance.
    if (ei.camera->GetDistance(point) <= 0.0f) return;
    D3DXVECTOR3 projected;
    ei.camera->GetTransformedPoint(&projected, &point);
    // A point that passes the distance test but still projects to negative depth is dropped too.
    if (projected.z < 0.0f) return;

    // The size queries of a text are not const; they change nothing.
    auto& source = const_cast<menu::CText&>(text);
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    const D3DXVECTOR2 screen = ToScreen(projected);
    // The text is centred on the point with its bottom edge on it: a 100×20 text at (400, 300)
    // starts at (350, 280).
    float x = screen.x - static_cast<float>(width) / 2.0f;
    float y = screen.y - static_cast<float>(height);
    // In fights the text is clamped onto the screen, with its top kept at least one text height
    // below the top edge.
    if (GameState() == kGameFight) {
        x = std::max(x, 0.0f);
        y = std::max(y, static_cast<float>(height));
        x = std::min(x, static_cast<float>(ei.screenWidth) - static_cast<float>(width));
        y = std::min(y, static_cast<float>(ei.screenHeight) - static_cast<float>(height));
    }
    menu::CText added(text);
    // The position is added to the copy's own offsets, so any offset given with the text is kept.
    added.offset[0] += static_cast<int>(x);
    added.offset[1] += static_cast<int>(y);
    // Each earlier text moves up by the new text's height plus 3 pixels, so the newest is lowest.
    for (menu::CText& older : textsAboveHead) older.offset[1] -= height + 3;
    textsAboveHead.push_back(added);
}
