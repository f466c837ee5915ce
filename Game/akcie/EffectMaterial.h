#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMaterial;
class CMaterials;

// A material of the engine's store (ei.mats) with its textures bound by file
// name and a material script: the usual effect material. Null without a store.
std::unique_ptr<CMaterial> MakeEffectMaterial(const std::string& name, const std::string& script,
                                              const std::string& textureFile = "");

// One material shared by every node of an effect kind. The first Acquire
// makes it, each Acquire holds one reference in the store, each Release gives
// one back, and the id is forgotten once the store no longer has the material
// (or ei.mats is another store than the one it was made in), so the next
// Acquire makes a fresh one.
class CSharedEffectMaterial {
public:
    using TMake = std::function<std::unique_ptr<CMaterial>()>;

    explicit CSharedEffectMaterial(TMake make) : make(std::move(make)) {}
    CSharedEffectMaterial(const CSharedEffectMaterial&) = delete;
    CSharedEffectMaterial& operator=(const CSharedEffectMaterial&) = delete;

    // One more reference, making the material when there is none. The id, or
    // 0 when there is no store or nothing could be made (no reference then).
    uint32_t Acquire();
    // Gives back one reference; nothing when the material is gone already.
    void Release();
    // The id while the store holds the material, else 0.
    uint32_t Id() const;
    // The material itself (no reference taken), or null.
    CMaterial* Material() const;
    // The store's count of references to it (0 when gone).
    int32_t RefCount() const;

private:
    bool Valid() const;
    void Forget();

    TMake make;
    uint32_t id = 0;
    CMaterial* material = nullptr;
    CMaterials* store = nullptr;
};

// One reference held on a material of the store, given back once when the
// holder goes: either one reference of a shared material, or a material of
// the node's own.
class CEffectMaterialRef {
public:
    CEffectMaterialRef() = default;
    // Acquires a reference of the shared material.
    explicit CEffectMaterialRef(CSharedEffectMaterial& shared);
    // Adds a material of the holder's own to the store.
    explicit CEffectMaterialRef(std::unique_ptr<CMaterial> own);
    ~CEffectMaterialRef() { Reset(); }
    CEffectMaterialRef(const CEffectMaterialRef&) = delete;
    CEffectMaterialRef& operator=(const CEffectMaterialRef&) = delete;
    CEffectMaterialRef(CEffectMaterialRef&& other) noexcept;
    CEffectMaterialRef& operator=(CEffectMaterialRef&& other) noexcept;

    // Gives the reference back (once).
    void Reset();
    // The material's id, 0 when none is held (or it is gone from the store).
    uint32_t Id() const;
    explicit operator bool() const { return Id() != 0; }

private:
    CSharedEffectMaterial* shared = nullptr;
    uint32_t ownId = 0;
    // The material the reference is held on (shared or own).
    CMaterial* own = nullptr;
    CMaterials* store = nullptr;
};
