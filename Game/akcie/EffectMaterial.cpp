/*
 * Implements effect materials over the engine's store ei.mats. CSharedEffectMaterial remembers the
 * id, pointer and store of one lazily made material. On every use it checks that the current store
 * still holds that pointer under that id, and forgets all three otherwise. CEffectMaterialRef
 * wraps either one Acquire of such a shared material or one material the holder added itself, and
 * gives that reference back in Reset.
 */
#include "Game/akcie/EffectMaterial.h"

#include <utility>

#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"

namespace {

// Whether the store that is current now still holds the material under id.
bool StoreHolds(CMaterials* store, uint32_t id, const CMaterial* material) {
    // Comparing the pointer under id, not only the id, makes an id that now names a different
    // material count as gone.
    return store && store == ei.mats && material && store->GetNoRef(id) == material;
}

}  // namespace

std::unique_ptr<CMaterial> MakeEffectMaterial(const std::string& name, const std::string& script,
                                              const std::string& textureFile) {
    if (!ei.mats) return nullptr;
    auto material = std::make_unique<CMaterial>();
    material->SetName(name);
    if (!textureFile.empty()) material->AddTextureFromFile(textureFile);
    material->SetScriptFile(script);
    return material;
}

bool CSharedEffectMaterial::Valid() const { return StoreHolds(store, id, material); }

void CSharedEffectMaterial::Forget() {
    id = 0;
    material = nullptr;
    store = nullptr;
}

uint32_t CSharedEffectMaterial::Acquire() {
    if (Valid()) {
        ei.mats->Get(id);  // one more reference
        return id;
    }
    // Stale state is cleared before making a new material, so a failure leaves Id at 0.
    Forget();
    if (!ei.mats || !make) return 0;
    std::unique_ptr<CMaterial> made = make();
    if (!made) return 0;
    // The store may hand back an equal material it has already, with one more reference.
    const uint32_t added = ei.mats->Add(std::move(made));
    id = added;
    material = ei.mats->GetNoRef(added);
    store = ei.mats;
    // When the store resolves nothing under the returned id, 0 is returned; Valid then fails, and
    // the next call forgets the state.
    return material ? id : 0;
}

void CSharedEffectMaterial::Release() {
    if (!Valid()) {
        Forget();
        return;
    }
    uint32_t copy = id;
    // Release is passed a copy, so id is still there for the check after it; once the last
    // reference is gone the store no longer holds the material and the state is forgotten.
    store->Release(copy);
    if (!Valid()) Forget();
}

uint32_t CSharedEffectMaterial::Id() const { return Valid() ? id : 0; }

CMaterial* CSharedEffectMaterial::Material() const { return Valid() ? material : nullptr; }

int32_t CSharedEffectMaterial::RefCount() const { return Valid() ? store->GetRefCount(id) : 0; }

CEffectMaterialRef::CEffectMaterialRef(CSharedEffectMaterial& material) {
    // On failure the holder stays empty and Id gives 0.
    if (material.Acquire() != 0) {
        shared = &material;
        // own records which material the reference was taken on, so after the shared one is remade
        // Id and Reset leave the new one alone.
        own = material.Material();
    }
}

CEffectMaterialRef::CEffectMaterialRef(std::unique_ptr<CMaterial> material) {
    if (!material || !ei.mats) return;
    ownId = ei.mats->Add(std::move(material));
    own = ei.mats->GetNoRef(ownId);
    store = ei.mats;
    // An id the store doesn't resolve leaves the holder empty.
    if (!own) ownId = 0;
}

CEffectMaterialRef::CEffectMaterialRef(CEffectMaterialRef&& other) noexcept
    : shared(std::exchange(other.shared, nullptr)), ownId(std::exchange(other.ownId, 0)),
      own(std::exchange(other.own, nullptr)), store(std::exchange(other.store, nullptr)) {}

CEffectMaterialRef& CEffectMaterialRef::operator=(CEffectMaterialRef&& other) noexcept {
    if (this != &other) {
        // Gives this holder's reference back before taking over the other's; the other is left
        // empty so its destructor releases nothing.
        Reset();
        shared = std::exchange(other.shared, nullptr);
        ownId = std::exchange(other.ownId, 0);
        own = std::exchange(other.own, nullptr);
        store = std::exchange(other.store, nullptr);
    }
    return *this;
}

void CEffectMaterialRef::Reset() {
    if (CSharedEffectMaterial* s = std::exchange(shared, nullptr)) {
        // Only the material this holder took a reference of, not one made since.
        if (own && s->Material() == own) s->Release();
    } else if (StoreHolds(store, ownId, own)) {
        // An own material is released only while the current store still holds it.
        store->Release(ownId);
    }
    ownId = 0;
    own = nullptr;
    store = nullptr;
}

uint32_t CEffectMaterialRef::Id() const {
    if (shared) return shared->Material() == own ? shared->Id() : 0;
    return StoreHolds(store, ownId, own) ? ownId : 0;
}
