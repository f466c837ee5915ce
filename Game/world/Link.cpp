/*
 * Builds, resolves and saves links, the places that effects attach to: a fixed position and
 * rotation, a named scene node, a node inside a named model, or a bone of a character. Construct
 * reads a property map under a key prefix and picks the kind by which key is present, checking
 * pos-x, then node, then character. SaveToPropMap writes those same keys back, so a saved link can
 * be rebuilt by Construct. Node links hold handles and remember the last position they read, so a
 * link whose node is gone saves that position as a fixed place instead. SetOwner takes one owner
 * per link; a second call throws.
 */
#include "Game/world/Link.h"

#include "Game/characters/Character.h"
#include "Game/characters/CharacterWorld.h"
#include "Game/core/DVGame.h"
#include "engine3D/core/EngineConstants.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

// Collects at most one node with that name under root; a null root or no match gives null.
CSceneNode* FindNamed(CSceneNode* root, const std::string& name) {
    if (!root) return nullptr;
    CSceneNode* found = nullptr;
    root->CollectNodesByName(name, &found, 1, true);
    return found;
}

namespace {

// The id of the game's current zone, as the world's zones give it ("" without one).
std::string CurrentZoneId() {
    // Empty when there is no game, or when the world's zone is not an ICharacterZone.
    const auto* zone = gGame ? dynamic_cast<const ICharacterZone*>(gGame->world.zone) : nullptr;
    return zone ? zone->GetZoneId() : std::string();
}

// A fixed place under the keys of CDVLinkRotPos.
void SavePlace(const std::string& prefix, IStateWriter& map, const D3DXVECTOR3& position,
               const D3DXQUATERNION& rotation) {
    // These keys are the ones Construct reads in its pos-x branch, so a saved place rebuilds as a
    // CDVLinkRotPos.
    map[prefix + "pos-x"] = position.x;
    map[prefix + "pos-y"] = position.y;
    map[prefix + "pos-z"] = position.z;
    map[prefix + "rot-x"] = rotation.x;
    map[prefix + "rot-y"] = rotation.y;
    map[prefix + "rot-z"] = rotation.z;
    map[prefix + "rot-w"] = rotation.w;
}

void LogLinkError(const char* text) {
    if (gLog) gLog->LogError("%s\n", text);
}

}  // namespace

// --- CDVLink -------------------------------------------------------------------------

CDVLink::~CDVLink() {
    // Checks at destruction that an owner was set at some point.
    DV_RCHECK(kTrivialError, owner_ != nullptr,
              "Nejaky efekt zabudol nastavit seba ako CDVLink ownera, treba povedat programatorom.");
}

void CDVLink::SetOwner(const void* owner) {
    // A link accepts one owner; a second SetOwner call throws instead of replacing the first.
    if (owner_)
        throw CRuntimeError("Tento CDVLink uz ma ownera. Pravdepodobne skripteri pouzili ten isty CDVLink dva krat.");
    owner_ = owner;
}

D3DXQUATERNION CDVLink::GetRotation() { return nullRotation; }

CSceneNode* CDVLink::GetNode() { return nullptr; }

// With prefix "fx-" the keys are "fx-pos-x", "fx-node" and so on. Only pos-x is tested in the
// first branch; the other six place keys are read without a check.
std::unique_ptr<CDVLink> CDVLink::Construct(const std::string& prefix, const prop_map& map, CSceneNode* root) {
    const auto key = [&prefix](const char* name) { return prefix + name; };
    if (map.Has(key("pos-x"))) {
        const auto number = [&](const char* name) { return float(map.Get(key(name)).ToDouble()); };
        return std::make_unique<CDVLinkRotPos>(
            D3DXVECTOR3(number("pos-x"), number("pos-y"), number("pos-z")),
            D3DXQUATERNION(number("rot-x"), number("rot-y"), number("rot-z"), number("rot-w")));
    }
    if (map.Has(key("node"))) {
        const std::string nodeName = map.Get(key("node")).ToString();
        // With a model key the node is searched only inside that model, and a missing node is not
        // an error here (the link gets a null node). The plain scene branch below throws instead.
        if (map.Has(key("model"))) {
            const CVariant& modelValue = map.Get(key("model"));
            CSceneNode* model = FindNamed(root, modelValue.ToString());
            if (!model) {
                // The model value goes into the message only when it is a string.
                const std::string shown = modelValue.vt == CVariant::vtString ? modelValue.ToString() : std::string();
                throw CInternalError("CDVLink::Construct() nenasiel v scene model \"" + shown + "\".");
            }
            return std::make_unique<CDVLinkNodeInModel>(model, FindNamed(model, nodeName));
        }
        CSceneNode* node = FindNamed(root, nodeName);
        if (!node) throw CInternalError("CDVLink::Construct() nenasiel v scene node \"" + nodeName + "\".");
        return std::make_unique<CDVLinkSceneNode>(node);
    }
    if (map.Has(key("character"))) {
        const std::string characterId = map.Get(key("character")).ToString();
        CDVCharacter* character = CDVCharacter::Find(characterId);
        if (!character)
            throw CInternalError("CDVLink::Construct() nenasiel v aktualnej zone " + CurrentZoneId() + " postavu " +
                                 characterId + ".");
        // The bone key is read without a Has check.
        return std::make_unique<CDVLinkCharacterBone>(character, map.Get(key("bone")).ToString());
    }
    // None of pos-x, node or character is present under the prefix.
    throw CInternalError("CDVLink::Construct() nevedel vyrobit link z danej prop_map-y a prefixu '" + prefix + "'.");
}

// --- CDVLinkRotPos -------------------------------------------------------------------

CDVLinkRotPos::CDVLinkRotPos() : position(0, 0, 0), rotation(nullRotation) {}

CDVLinkRotPos::CDVLinkRotPos(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation)
    : position(position), rotation(rotation) {}

void CDVLinkRotPos::SaveToPropMap(const std::string& prefix, IStateWriter& map) const {
    SavePlace(prefix, map, position, rotation);
}

// --- CDVLinkSceneNode ----------------------------------------------------------------

CDVLinkSceneNode::CDVLinkSceneNode(CSceneNode* n) { SetNode(n); }

void CDVLinkSceneNode::SetNode(CSceneNode* n) {
    // The handle replaces the node, and a non-null node also refreshes lastPosition, so a null
    // keeps the old position.
    node = CSceneNode::HandleOf(n);
    if (n) lastPosition = n->Pos();
}

D3DXVECTOR3 CDVLinkSceneNode::GetPosition() {
    // An empty handle gets one Resolve attempt before the position is read.
    if (!node) Resolve();
    CSceneNode* n = node.Get();
    // Still unlinked: logs and returns the origin, leaving lastPosition as it was.
    if (!n) {
        LogLinkError("CDVLinkSceneNode is not linked to any node.");
        return D3DXVECTOR3(0, 0, 0);
    }
    // Each successful read refreshes lastPosition, which the fallback saves use.
    lastPosition = n->Pos();
    return lastPosition;
}

void CDVLinkSceneNode::SaveLastPlace(const std::string& prefix, IStateWriter& map) const {
    // A node link has no rotation of its own, so the fallback place saves the null rotation.
    SavePlace(prefix, map, lastPosition, nullRotation);
}

// A live node saves by name; a dead one falls back to a fixed place, which Construct rebuilds as a
// CDVLinkRotPos, not as a node link.
void CDVLinkSceneNode::SaveToPropMap(const std::string& prefix, IStateWriter& map) const {
    if (CSceneNode* n = node.Get()) {
        map[prefix + "node"] = n->GetName();
        return;
    }
    LogLinkError("CDVLinkSceneNode is not linked to any node.");
    SaveLastPlace(prefix, map);
}

// --- CDVLinkNodeInModel --------------------------------------------------------------

CDVLinkNodeInModel::CDVLinkNodeInModel(CSceneNode* m, CSceneNode* n)
    : CDVLinkSceneNode(n), model(CSceneNode::HandleOf(m)), modelName(m ? m->GetName() : std::string()) {}

void CDVLinkNodeInModel::SaveToPropMap(const std::string& prefix, IStateWriter& map) const {
    CSceneNode* n = node.Get();
    if (!n) {
        LogLinkError("CDVLinkNodeInModel is not linked to any node.");
        SaveLastPlace(prefix, map);
        return;
    }
    // The model's live name is used when its handle still resolves, else the name kept at
    // construction.
    const CSceneNode* m = model.Get();
    map[prefix + "model"] = m ? m->GetName() : modelName;
    map[prefix + "node"] = n->GetName();
}

// --- CDVLinkCharacterBone ------------------------------------------------------------

CDVLinkCharacterBone::CDVLinkCharacterBone(CDVCharacter* c, const std::string& boneName)
    : CDVLinkSceneNode(c ? c->FindNodeBySuffix(boneName) : nullptr),
      character(c ? c->GetHandle() : CScriptableHandle()), characterId(c ? c->GetCharacterId() : std::string()),
      bone(boneName) {}

CDVCharacter* CDVLinkCharacterBone::GetCharacter() const { return CDVCharacter::From(character.Get()); }

// Looks the bone up again by suffix on the character, if the character's handle still resolves;
// the log uses the stored id and bone name, since the character may be gone.
void CDVLinkCharacterBone::Resolve() {
    const CDVCharacter* c = GetCharacter();
    SetNode(c ? c->FindNodeBySuffix(bone) : nullptr);
    if (!node && gLog)
        gLog->LogError("CDVLinkCharacterBone is not linked to any node, character %s, bone %s\n", characterId.c_str(),
                       bone.c_str());
}

// Saves by character and bone even when the node handle is empty; only a vanished character falls
// back to the last place.
void CDVLinkCharacterBone::SaveToPropMap(const std::string& prefix, IStateWriter& map) const {
    const CDVCharacter* c = GetCharacter();
    if (!c) {
        LogLinkError("CDVLinkCharacterBone is not linked to any node.");
        SaveLastPlace(prefix, map);
        return;
    }
    map[prefix + "character"] = c->GetCharacterId();
    map[prefix + "bone"] = bone;
}

// --- script class --------------------------------------------------------------------

void RegisterCDVLink() {
    // Registers the class for scripts with its description and makes CDVScriptable its parent
    // class.
    ombric::CClassExportBuilder<CDVLink> builder;
    builder.WriteClassInfo(
        "Links generalise attaching effects to active points, bones and spells. The methods of <code>CDVGame</code> "
        "make them.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVLink>().index, ombric::ClassData<CDVScriptable>().index);
}
