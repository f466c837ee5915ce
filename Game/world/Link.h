#pragma once

#include <memory>
#include <string>

#include "Game/core/Scriptable.h"
#include "Game/world/PropMap.h"
#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/d3dx9math.h"

class CDVCharacter;

// The first node of root's subtree (root included) with exactly that name; null for a null root.
CSceneNode* FindNamed(CSceneNode* root, const std::string& name);

// Where an effect or action is attached: a fixed place, a scene node, a node
// inside a model, or a bone of a character. Its owner (the effect or action
// that uses it) asks it every frame for a position, a rotation or a node; a
// link has one owner in its life, which deletes it. Script class "CDVLink".
//
// Nodes and characters are held through handles: one deleted under the link
// is noticed, never followed.
class CDVLink : public ombric::CExportedObject<CDVLink, CDVScriptable> {
public:
    CDVLink() = default;
    CDVLink(const CDVLink&) = delete;
    CDVLink& operator=(const CDVLink&) = delete;
    // Reports a link that never got an owner; play goes on.
    ~CDVLink() override;

    // Binds the link to the effect or action that uses it; a second owner
    // throws CRuntimeError. The owner is only remembered, never used.
    void SetOwner(const void* owner);
    const void* GetOwner() const { return owner_; }

    virtual D3DXVECTOR3 GetPosition() = 0;
    // The identity rotation unless the link has one of its own.
    virtual D3DXQUATERNION GetRotation();
    // The node followed (null for none).
    virtual CSceneNode* GetNode();
    // Writes the link's description under keys beginning with prefix; what
    // it writes, Construct turns back into a link.
    virtual void SaveToPropMap(const std::string& prefix, IStateWriter& map) const = 0;

    // Rebuilds a link from the keys SaveToPropMap wrote: fixed place first,
    // then a node (in a model) under root, then a character's bone. Names not
    // found under root, an unknown character or no such keys throw
    // CInternalError.
    static std::unique_ptr<CDVLink> Construct(const std::string& prefix, const prop_map& map, CSceneNode* root);

private:
    const void* owner_ = nullptr;
};

// A fixed position and rotation.
class CDVLinkRotPos : public CDVLink {
public:
    // At (0, 0, 0) with the engine's identity rotation.
    CDVLinkRotPos();
    CDVLinkRotPos(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation);

    D3DXVECTOR3 GetPosition() override { return position; }
    D3DXQUATERNION GetRotation() override { return rotation; }
    // "pos-x", "pos-y", "pos-z", "rot-x", "rot-y", "rot-z", "rot-w" as floats.
    void SaveToPropMap(const std::string& prefix, IStateWriter& map) const override;

    D3DXVECTOR3 position;
    D3DXQUATERNION rotation;
};

// A scene node, followed while it lives.
class CDVLinkSceneNode : public CDVLink {
public:
    explicit CDVLinkSceneNode(CSceneNode* node);

    // The node's world position. Without a node it tries Resolve; still none:
    // an error line in the log and (0, 0, 0).
    D3DXVECTOR3 GetPosition() override;
    CSceneNode* GetNode() override { return node.Get(); }
    // "node" with the node's name. A link whose node is gone saves the fixed
    // place it was last seen at instead (logged), which always loads back.
    void SaveToPropMap(const std::string& prefix, IStateWriter& map) const override;
    // Finds the node again where the kind knows how; a plain node cannot.
    virtual void Resolve() {}

protected:
    // Follows n (may be null); its position is remembered as the last seen.
    void SetNode(CSceneNode* n);
    // The fixed place of the last seen position, with the identity rotation.
    void SaveLastPlace(const std::string& prefix, IStateWriter& map) const;

    CSceneNodeHandle node;
    D3DXVECTOR3 lastPosition{0, 0, 0};
};

// A named node found inside a model node.
class CDVLinkNodeInModel : public CDVLinkSceneNode {
public:
    // node may be null (the model has no such node).
    CDVLinkNodeInModel(CSceneNode* model, CSceneNode* node);

    CSceneNode* GetModel() const { return model.Get(); }
    // "model", then "node", with their names; without a node, the last seen
    // place, as a scene-node link does.
    void SaveToPropMap(const std::string& prefix, IStateWriter& map) const override;

private:
    CSceneNodeHandle model;
    // The model's name as it was made, for a model gone since.
    std::string modelName;
};

// A bone of a character's model: the first model node whose name ends with
// the bone name, found again on the character's current model when the node
// it followed is gone.
class CDVLinkCharacterBone : public CDVLinkSceneNode {
public:
    CDVLinkCharacterBone(CDVCharacter* character, const std::string& bone);

    // The character (null once it is gone).
    CDVCharacter* GetCharacter() const;
    const std::string& GetBone() const { return bone; }
    // "character" with its id, then "bone". Only a character gone since
    // makes it save the last seen place.
    void SaveToPropMap(const std::string& prefix, IStateWriter& map) const override;
    // Follows the bone of the character's current model (the same match on
    // the end of the name); logs when there is none.
    void Resolve() override;

private:
    CScriptableHandle character;
    std::string characterId;
    std::string bone;
};

// The script class's documentation and parent (the script host runs it).
void RegisterCDVLink();
