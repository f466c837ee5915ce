/*
 * Implements and registers the game's script functions that make links and timeline actions. The
 * link makers each look something up: an active point, a scene node, a node in a spell's model, a
 * character's bone or a character's place. When the input is bad they report it through DV_RCHECK
 * and return a new fixed link at the origin instead of null. The action makers forward to the
 * Create functions. Those that take links first refuse two identical links or a link that already
 * has an owner, then pass ownership on in unique_ptrs. AddGameActionMethods binds each function
 * under its script name with its parameter docs, in two groups.
 */
#include "Game/akcie/GameActionMethods.h"

#include <memory>

#include "Game/akcie/Action3DSpell.h"
#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRTAnimation.h"
#include "Game/akcie/ActionRiver.h"
#include "Game/akcie/ActionScript.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScenarSupport.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/Link.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"

namespace {

// The level that every DV_RCHECK report in this file uses.
constexpr int kTrivial = 1;
// The blend part that CAAnimation uses, the 0.2 its script doc names.
constexpr float kDefaultBlend = 0.2f;

// A new default link on every call. The caller owns it, like every link these makers return.
CDVLink* Origin() { return new CDVLinkRotPos(); }

// A fixed link at position with the rotation of a facing angle (z is up).
CDVLink* Placed(const D3DXVECTOR3& position, float facing) {
    D3DXQUATERNION rotation;
    // Yaw and pitch are 0 and roll is the facing. In D3DX, roll turns about z, and z is the up
    // axis here.
    D3DXQuaternionRotationYawPitchRoll(&rotation, 0.0f, 0.0f, facing);
    return new CDVLinkRotPos(position, rotation);
}

// The scene the game shows now: the fight's arena in a fight, else the engine's root.
CSceneNode* StateSceneRoot() {
    // With no game, or outside a fight, the engine's root is used. With no engine the result is
    // null, and the lookup then finds nothing.
    if (gGame && gGame->state == kGameFight) return EffectArenaRoot();
    return ei.engine ? ei.engine->root : nullptr;
}

// A link handed to a new action: the action owns it from now on, so one that
// already belongs to another action (or is passed twice) is refused.
std::unique_ptr<CDVLink> TakeLink(CDVLink* link, const char* method) {
    // A null link passes and gives an empty pointer. Ownership is marked by the action that takes
    // the link, so a link already given to an earlier action is refused here.
    if (link && link->GetOwner())
        throw CRuntimeError(std::string(method) + ": the link already belongs to another effect.");
    return std::unique_ptr<CDVLink>(link);
}

void CheckDistinct(const CDVLink* origin, const CDVLink* target, const char* method) {
    // Two null links pass; only the same non-null link is refused.
    if (origin && origin == target)
        throw CRuntimeError(std::string(method) + ": the origin and the target are the same link.");
}

int32_t CAAnimationBlended(CDVGame*, CDVCharacter* character, const std::string& animFile, bool loop, float blend) {
    return CreateActionAnimation(character, animFile, loop, blend);
}

int32_t CAAnimation(CDVGame* game, CDVCharacter* character, const std::string& animFile, bool loop) {
    return CAAnimationBlended(game, character, animFile, loop, kDefaultBlend);
}

int32_t CALocatedAnimation(CDVGame*, CDVCharacter* character, const std::string& animFile, bool loop, float blend) {
    return CreateActionLocatedAnimation(character, animFile, loop, blend);
}

int32_t CAPlaySound(CDVGame*, const std::string& soundFile, int32_t volumeMultiplier) {
    // The new action is stored with the created actions, and its id is returned.
    return RegisterCreatedAction(std::make_unique<CActionPlaySample>(soundFile, volumeMultiplier));
}

// The action itself is returned, not an id, so the script can set it up further.
CActionParticles* CAParticles(CDVGame*, CDVLink* link, float duration, const std::string& texture) {
    return CreateActionParticles(TakeLink(link, "CAParticles"), duration, texture);
}

int32_t RTAnimation(CDVGame*, int32_t animId, const std::string& musicName) {
    return CreateActionRTAnimation(animId, musicName);
}

int32_t CALightning(CDVGame*, float duration, CDVLink* origin, CDVLink* target, int32_t multiplicity, int32_t frequency,
                    float thickness, int32_t colour) {
    // This check must come before either TakeLink. Wrapping one pointer in two unique_ptrs would
    // delete it twice. If the target's TakeLink throws, from is destroyed as the stack unwinds and
    // deletes the origin link.
    CheckDistinct(origin, target, "CALightning");
    auto from = TakeLink(origin, "CALightning");
    auto to = TakeLink(target, "CALightning");
    return CreateActionLightning(duration, std::move(from), std::move(to), multiplicity, frequency, thickness, colour);
}

int32_t CADrainWithTexture(CDVGame*, float duration, CDVLink* origin, CDVLink* target, int32_t multiplicity,
                           int32_t col0, int32_t col1, const std::string& texture) {
    CheckDistinct(origin, target, "CADrain");
    auto from = TakeLink(origin, "CADrain");
    auto to = TakeLink(target, "CADrain");
    return CreateActionDrain(duration, std::move(from), std::move(to), multiplicity, col0, col1, texture);
}

int32_t CADrain(CDVGame* game, float duration, CDVLink* origin, CDVLink* target, int32_t multiplicity, int32_t col0,
                int32_t col1) {
    // The drain's default stripe texture.
    return CADrainWithTexture(game, duration, origin, target, multiplicity, col0, col1, "pruzky.bmp");
}

int32_t CARiver(CDVGame*, const std::string& sceneFile, int32_t layers, float speed1X, float speed1Y, float speed2X,
                float speed2Y, float speed3X, float speed3Y) {
    return CreateActionRiver(sceneFile, layers, speed1X, speed1Y, speed2X, speed2Y, speed3X, speed3Y);
}

}  // namespace

// Each AddParamDoc follows the function it documents, in parameter order. RTAnimation is exported
// under the name CreateActionRTAnimation. CAScript is added as a variadic method and has no
// parameter docs.
void AddGameActionMethods(ombric::CClassExportBuilder<CDVGame>& b) {
    b.SetGroup("Linkovanie efektov");  // linking effects
    b.AddFunction(&GameLinkAP, "LinkAP", "A link above an active point of the current zone.");
    b.AddParamDoc("apId", "Id of the active point.");
    b.AddParamDoc("height", "Height above the ground in metres.");
    b.AddFunction(&GameLinkNode, "LinkNode", "A link to a node of the current scene.");
    b.AddParamDoc("nodeName", "Node name.");
    b.AddFunction(&GameLink3DSpell, "Link3DSpell", "A link to a node of a spell's scene.");
    b.AddParamDoc("spell", "The spell.");
    b.AddParamDoc("nodeName", "Node name.");
    b.AddFunction(&GameLinkCharacterBone, "LinkCharacterBone", "A link to a character's bone.");
    b.AddParamDoc("character", "The character.");
    b.AddParamDoc("boneName", "Bone name.");
    b.AddFunction(&GameLinkCharacterPosition, "LinkCharacterPosition",
                  "A fixed link at a character's place, at a height.");
    b.AddParamDoc("character", "The character.");
    b.AddParamDoc("height", "Height in metres; 0 on the ground.");

    b.SetGroup("Scenárové akcie");  // timeline actions
    b.AddFunction(&CALocatedAnimation, "CALocatedAnimation", "A one-off animation at a given place.");
    b.AddParamDoc("postava", "The character.");
    b.AddParamDoc("animFajl", "The .ANI file.");
    b.AddParamDoc("loop", "Loop.");
    b.AddParamDoc("blend", "Part of the animation's length to blend (0.2 recommended).");
    b.AddFunction(&CAAnimation, "CAAnimation", "A character animation blended over 0.2.");
    b.AddParamDoc("postava", "The character.");
    b.AddParamDoc("animFajl", "The .ANI file.");
    b.AddParamDoc("loop", "Loop.");
    b.AddFunction(&CAAnimationBlended, "CAAnimationBlended", "A character animation with blending.");
    b.AddParamDoc("postava", "The character.");
    b.AddParamDoc("animFajl", "The .ANI file.");
    b.AddParamDoc("loop", "Loop.");
    b.AddParamDoc("blend", "Part of the animation's length to blend.");
    b.AddFunction(&CAPlaySound, "CAPlaySound", "Plays a sound.");
    b.AddParamDoc("soundFile", "Sound file.");
    b.AddParamDoc("volumeMultiplier", "Volume multiplier.");
    b.AddFunction(&CAParticles, "CAParticles", "A particle action; returns the action itself to be set up further.");
    b.AddParamDoc("link", "Where the particles are made.");
    b.AddParamDoc("duration", "How long the particles are emitted.");
    b.AddParamDoc("textureName", "Particle texture.");
    b.AddFunction(&RTAnimation, "CreateActionRTAnimation", "A real-time animation.");
    b.AddParamDoc("animID", "Id of the animation.");
    b.AddParamDoc("musicName", "The music.");
    b.AddFunction(&CALightning, "CALightning", "Lightning.");
    b.AddParamDoc("duration", "Duration.");
    b.AddParamDoc("origin", "The start.");
    b.AddParamDoc("target", "The target.");
    b.AddParamDoc("multiplicity", "Number of bolts.");
    b.AddParamDoc("frequency", "Frequency, for example 12.");
    b.AddParamDoc("thickness", "Thickness in metres at the source, for example 0.25.");
    b.AddParamDoc("color", "The colour.");
    b.AddFunction(&CADrain, "CADrain", "A drain with the texture pruzky.bmp.");
    b.AddParamDoc("duration", "Duration.");
    b.AddParamDoc("origin", "The start.");
    b.AddParamDoc("target", "The target.");
    b.AddParamDoc("multiplicity", "Number of stripes, for example 25.");
    b.AddParamDoc("col0", "First colour (ARGB).");
    b.AddParamDoc("col1", "Second colour (ARGB).");
    b.AddFunction(&CADrainWithTexture, "CADrainWithTexture", "A drain with a chosen texture.");
    b.AddParamDoc("duration", "Duration.");
    b.AddParamDoc("origin", "The start.");
    b.AddParamDoc("target", "The target.");
    b.AddParamDoc("multiplicity", "Number of stripes.");
    b.AddParamDoc("col0", "First colour (ARGB).");
    b.AddParamDoc("col1", "Second colour (ARGB).");
    b.AddParamDoc("texture", "Stripe texture.");
    b.AddVarMethod(&CreateActionScript, "CAScript",
                   "An action that calls a script function by name with the given arguments.");
    b.AddFunction(&CARiver, "CARiver", "The river effect.");
    b.AddParamDoc("tndName", "Scene file.");
    b.AddParamDoc("nRivers", "Number of layers.");
    b.AddParamDoc("speed1X", "Speed of layer 1 along x.");
    b.AddParamDoc("speed1Y", "Speed of layer 1 along y.");
    b.AddParamDoc("speed2X", "Speed of layer 2 along x.");
    b.AddParamDoc("speed2Y", "Speed of layer 2 along y.");
    b.AddParamDoc("speed3X", "Speed of layer 3 along x.");
    b.AddParamDoc("speed3Y", "Speed of layer 3 along y.");
    // Resets the group so that methods registered later do not land in the timeline group.
    b.SetGroup(ombric::CClassDocBuilder::kDefaultGroup);
}

CDVLink* GameLinkAP(CDVGame* game, const std::string& apId, float height) {
    // If the world's zone is not a CDVZone, zone stays null, no point is found and the check below
    // fails.
    auto* zone = game ? dynamic_cast<CDVZone*>(game->world.zone) : nullptr;
    CActPoint* point = zone ? zone->FindActPoint(apId) : nullptr;
    // A missing point is reported, and play goes on with a link at the origin.
    if (!DV_RCHECK(kTrivial, point, "LinkAP na neexistujúci aktívny bod s nazvom ", apId, ".")) return Origin();
    int32_t face = -1;
    // A zone without its walk mesh loaded has its ground at 0.
    const float ground = zone->GetNode() ? zone->GetNode()->GetHeight(point->x, point->y, face) : 0.0f;
    // The height in metres is turned into world units by kInchesPerMetre and added to the ground
    // height under the point. The link takes the point's facing.
    return Placed(D3DXVECTOR3(point->x, point->y, ground + height * kInchesPerMetre), point->facing);
}

CDVLink* GameLinkNode(CDVGame*, const std::string& nodeName) {
    // The name is looked up in the scene now shown, which is the arena during a fight.
    CSceneNode* node = FindNamed(StateSceneRoot(), nodeName);
    if (!DV_RCHECK(kTrivial, node, "LinkNode: nenasiel som v scene node s nazvom '", nodeName, "'.")) return Origin();
    return new CDVLinkSceneNode(node);
}

CDVLink* GameLink3DSpell(CDVGame*, CAction3DSpell* spell, const std::string& nodeName) {
    if (!DV_RCHECK(kTrivial, spell, "Link3DSpell: Zadane kuzlo je NULL.")) return Origin();
    CSceneNode* model = spell->GetModel();
    if (!DV_RCHECK(kTrivial, model, "Link3DSpell: Zadane kuzlo nema naloadovany model.")) return Origin();
    // Looked up first: a link made without its node would only be discarded.
    CSceneNode* node = FindNamed(model, nodeName);
    // Every failed check returns a new link at the origin, so the caller always receives a link.
    if (!DV_RCHECK(kTrivial, node, "Link3DSpell: Zadane kuzlo neobsahuje node '", nodeName, "'.")) return Origin();
    return new CDVLinkNodeInModel(model, node);
}

CDVLink* GameLinkCharacterBone(CDVGame*, CDVCharacter* character, const std::string& boneName) {
    if (!DV_RCHECK(kTrivial, character, "LinkCharacterBone: Zadana postava je NULL.")) return Origin();
    // The checks run in order: the character, its loaded bone root, then a node whose name ends
    // with boneName.
    if (!DV_RCHECK(kTrivial, character->GetBoneRoot(), "LinkCharacterBone: Zadana postava ", character->GetName(),
                   " nema naloadovany model."))
        return Origin();
    if (!DV_RCHECK(kTrivial, character->FindNodeBySuffix(boneName), "LinkCharacterBone: Zadana postava ",
                   character->GetName(), " nema kost '", boneName, "'."))
        return Origin();
    // The link is built from the character and the bone's name, not from the node found above.
    return new CDVLinkCharacterBone(character, boneName);
}

CDVLink* GameLinkCharacterPosition(CDVGame*, CDVCharacter* character, float height) {
    if (!DV_RCHECK(kTrivial, character, "LinkCharacterPosition: Zadana postava je NULL.")) return Origin();
    // A copy of the character's place at this moment. The returned link is fixed and does not
    // follow the character afterwards.
    D3DXVECTOR3 position = character->pos;
    position.z += height * kInchesPerMetre;
    return Placed(position, character->heading);
}
