#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3D/core/EngineLog.h"
#include "engine3D/core/ObjGroup.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/core/TreeNode.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/nodes/Physics.h"
#include "framework/DirLoader.h"
#include "platform/d3d/ComPtr.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"
#include "platform/wintypes.h"

class CRecordReader;
class CRecordWriter;

// A tree shaped like the scene subtree it animates: child i drives child i of
// the scene node; a null child leaves that scene child alone. Each node has a
// controller over the phase and a frame count; the root also has the sounds
// to play at given phases.
//
// Animation file: u32 file length, u32 format (1), the root's node record,
// then, when bytes are left, u32 sound count and per sound its name (zero
// terminated) and f32 phase. Node record: name (zero terminated), u32 frame
// count, the controller record, u32 child count, one presence byte per child
// (1: a record follows), the present children's records.
constexpr uint32_t animFileHeadBytes = 8;
constexpr uint32_t animFileFormat = 1;

class DV_EXPORT CAnimNode : public CTreeNode<CAnimNode, 0> {
public:
    struct TSound {
        std::string name;
        float time;  // phase 0..1
    };

    CAnimNode() { SetName(""); }
    explicit CAnimNode(const std::string& n) { SetName(n); }
    // Releases the controller; frees the child list, not the children.
    ~CAnimNode() override;
    CAnimNode(const CAnimNode&) = delete;
    CAnimNode& operator=(const CAnimNode&) = delete;

    // Deletes the children's trees (skipping empty slots), then this node.
    void DeleteTree() override;

    void SetNumFrames(uint32_t n) { numFrames = n; }
    uint32_t GetNumFrames() const { return numFrames; }
    // In seconds.
    double GetLength(uint32_t fps) const { return static_cast<double>(numFrames) / fps; }

    // Holds c (one reference); the old controller is released. Null leaves none.
    void SetControler(CControler* c);
    // The controller with a reference added for the caller; null when none.
    CControler* GetControler();
    // -1 without controller.
    int GetControlerType() const { return controler ? controler->GetType() : -1; }
    // No reference added; null when none.
    CControler* PeekControler() const { return controler.Get(); }

    std::vector<TSound>& GetSounds() { return sounds; }
    Handle GetAnimFileHandle() const { return fileHandle; }
    // An empty slot keeps its place among the children.
    void AddEmptySlot() { children.push_back(nullptr); }

    // Appends the node's record with its children's; answers the bytes written.
    uint32_t Save(CRecordWriter& w);
    // The size Save writes.
    uint32_t RecordSize();
    // Reads the node record at r's position and moves r past it; answers the
    // bytes read. Throws CRuntimeError naming the fault for a record that is
    // corrupt or runs past r's end, and leaves the node empty.
    uint32_t Load(CRecordReader& r);
    // The whole file; 0 after a report when it could not be written.
    uint32_t SaveToFile(const std::string& fileName);
    // Through the directory loader; E_INVALIDARG when the file is not found,
    // E_FAIL (after a report) when it is corrupt: the node then stays empty.
    HRESULT LoadFromFile(const std::string& fileName);
    // Reads a whole animation file image into this (empty) node; throws
    // CRuntimeError naming the fault when the data is corrupt.
    void LoadFromMemory(const char* data, uint32_t size);
    // The file image SaveToFile writes.
    std::vector<char> SaveToMemory();

    // Plays the sounds whose phase lies in (from, to], or, when from > to (the
    // phase wrapped), above from or up to to.
    void PlaySounds(float from, float to, const D3DXVECTOR3& pos);

    // Deepest nesting a file may have.
    static constexpr int maxDepth = 512;

private:
    void Read(CRecordReader& r, int depth);
    void Clear();
    void DeleteChildren();

    Handle fileHandle;
    uint32_t numFrames = 2;
    ComPtr<CControler> controler;
    std::vector<TSound> sounds;
};

// The transform provider of an animated scene node: plays one animation node's
// controller at the engine time, blending from the pose it had when the
// animation started, and freezes the pose when a non-looping animation ends.
class DV_EXPORT CAnimContainer : public CPhysics {
public:
    CAnimContainer() = default;

    int GetType() override { return 1; }
    void Copy(CPhysics* from) override;
    CPhysics* CreateNew() override { return new CAnimContainer; }
    D3DXMATRIX* GetMatrix() override;

    // duration -1: the animation's frame count at 30 frames per second.
    void AddAnimation(CAnimNode* anim, bool loop, double startPhase, double blendLength, double duration);
    // Freezes the pose when anim is the one playing.
    void RemoveAnimation(CAnimNode* anim);
    void RemoveAnimations();
    void SaveCurrentAsStaticAndRemove();
    // The current phase, or -1 when nothing plays (a finished non-looping
    // animation is frozen first).
    double GetAnimPos();
    // The pose at phase, blended; the static pose when nothing plays.
    void GetRotPosScale(double phase, TRotPosScaleData& out);
    // Posts the sounds that the last frame's phase step passed.
    void PlaySounds(const D3DXVECTOR3& pos);
    CAnimNode* GetAssignedAnimation() const { return assigned; }
    // No reference added.
    CControler* GetControler() const { return controler.Get(); }
    bool GetLoop() const { return loop; }
    void Animated(bool) {}
    double GetStopPhase() const { return stopPhase; }

private:
    double Phase() const;

    TRotPosScaleData blendFrom{{0, 0, 0, -1}, {0, 0, 0}, {{1, 1, 1}, {0, 0, 0, -1}}};
    double stopPhase = 0;
    D3DXMATRIX animMatrix{};
    double startTime = 0;
    double speed = 1;
    bool loop = false;
    double blendLength = 0;
    double blendStart = 0;
    CAnimNode* assigned = nullptr;
    ComPtr<CControler> controler;
};

// Frees a tree of objects from its root.
struct TDeleteTree {
    template <class T>
    void operator()(T* root) const {
        root->DeleteTree();
    }
};

// An object that lives in a file found through the directory loader and is
// read on first use.
template <class T>
class CLoadedObject {
public:
    CLoadedObject() = default;
    // Derived classes load at once when asked (a base constructor cannot).
    explicit CLoadedObject(const std::string& fileName) { SetFileName(fileName); }
    virtual HRESULT LoadFromFile() = 0;
    virtual HRESULT UnLoad() = 0;
    virtual ~CLoadedObject() = default;
    CLoadedObject(const CLoadedObject&) = delete;
    CLoadedObject& operator=(const CLoadedObject&) = delete;

    // Finds the file; the stored name becomes its base name and extension as
    // the loader records them. E_FAIL (logged) when it is not there.
    HRESULT SetFileName(const std::string& fileName);
    HRESULT LoadFromFile(const std::string& fileName) {
        SetFileName(fileName);
        return LoadFromFile();
    }
    bool IsLoaded() const { return object != nullptr; }
    std::string GetName() const { return name; }
    Handle GetFileHandle() const { return fileHandle; }
    // Loads on first use; null when the file was not found or did not load.
    T* operator->() { return Get(); }
    T* Get() {
        if (!object && fileHandle.Valid()) LoadFromFile();
        return object.get();
    }

protected:
    std::unique_ptr<T, TDeleteTree> object;
    Handle fileHandle;
    std::string name;
};

class DV_EXPORT CLoadedAnimation : public CLoadedObject<CAnimNode> {
public:
    CLoadedAnimation() = default;
    CLoadedAnimation(const std::string& fileName, bool load) : CLoadedObject(fileName) {
        if (load) LoadFromFile();
    }
    ~CLoadedAnimation() override;
    HRESULT LoadFromFile() override;
    HRESULT UnLoad() override;
};

// File-backed objects by id or by file name.
template <class T, class L>
class CLoadedObjects : public CObjGroup<L, CObjGroupRefCountStrategyVoid> {
public:
    // A new entry for the file, not loaded yet.
    int AddObject(const std::string& fileName) {
        L* entry = new L;
        entry->SetFileName(fileName);
        return this->Add(entry);
    }
    // Loads on first use; null for an unknown id or name, or a file that is
    // missing or does not load.
    T* GetObjectA(int id) {
        L* entry = id < 0 ? nullptr : this->GetNoRef(static_cast<uint32_t>(id));
        return entry ? entry->Get() : nullptr;
    }
    T* GetObjectA(const std::string& fileName) { return GetObjectA(this->GetPositionByName(fileName)); }
    // Puts a new entry into slot id; false when the slot is taken.
    bool SetObject(uint32_t id, const std::string& fileName) {
        if (this->GetNoRef(id)) return false;
        auto entry = std::make_unique<L>();
        entry->SetFileName(fileName);
        this->PutAt(id, std::move(entry));
        return true;
    }
    void UnLoadAll() {
        for (L* entry : this->objs)
            if (entry) entry->UnLoad();
    }
};

template <class T>
HRESULT CLoadedObject<T>::SetFileName(const std::string& fileName) {
    fileHandle = ei.dirLoader ? ei.dirLoader->FindFile(fileName) : Handle{};
    if (!fileHandle.Valid()) {
        if (CLogFile* log = EngineLog()) log->LogError("CLoadedObject: file %s not found!\n", fileName.c_str());
        return E_FAIL;
    }
    const TFileEntry& e = fileHandle.loader->Entry(fileHandle);
    name = e.name + "." + e.extension;
    return 0;
}

// The engine's animation files (ei.animations).
class DV_EXPORT CAnimations : public CLoadedObjects<CAnimNode, CLoadedAnimation> {};
