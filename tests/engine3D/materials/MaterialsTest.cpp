/*
 * Tests the material store CMaterials on a null device: materials that pair a script with textures
 * are added, Set(id, pass) applies a pass's states, and the next script undoes them. They also
 * check the store's bookkeeping around Set: the last material, locks, reference-counted sharing of
 * equal materials, log listings and teardown warnings. Changes compares two CD3DStateSnapshot
 * copies over every named render, sampler and stage state, so a test can assert exactly which
 * states a call changed. Extra collects the textures, material and texture transforms that the
 * snapshots leave out. The fixture writes four scripts and three textures, then starts the engine
 * once per test, so each test begins from the engine's default device state.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/MaterialTestSupport.h"
#include "engine3D/core/Camera.h"
#include "engine3D/materials/pshaders.h"

namespace {

// Named states whose values differ between two snapshots, as "RS 27 0>1".
std::vector<std::string> Changes(const CD3DStateSnapshot& a, const CD3DStateSnapshot& b) {
    // Entries come as render states, then samplers 0 up, then stages 0 up, each in the order of
    // its statenames list. Tests compare whole vectors, so their expected lists follow the same
    // order. "TSS 0 1 1>5" reads as stage 0, state 1, changed from 1 to 5.
    std::vector<std::string> out;
    for (const TNamedNumber& r : statenames::renderStates) {
        auto s = static_cast<D3DRENDERSTATETYPE>(r.number);
        if (a(s) != b(s)) out.push_back(Fmt("RS %u %u>%u", r.number, a(s), b(s)));
    }
    for (uint32_t i = 0; i < kSamplerCount; ++i)
        for (const TNamedNumber& r : statenames::samplerStates) {
            auto s = static_cast<D3DSAMPLERSTATETYPE>(r.number);
            if (a(i, s) != b(i, s)) out.push_back(Fmt("SAMP %u %u %u>%u", i, r.number, a(i, s), b(i, s)));
        }
    for (uint32_t i = 0; i < kStageCount; ++i)
        for (const TNamedNumber& r : statenames::stageStates) {
            auto s = static_cast<D3DTEXTURESTAGESTATETYPE>(r.number);
            if (a(i, s) != b(i, s)) out.push_back(Fmt("TSS %u %u %u>%u", i, r.number, a(i, s), b(i, s)));
        }
    return out;
}

const uint32_t kHalf = std::bit_cast<uint32_t>(0.5f);

class MaterialStoreTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        Write("default0.mtl", "pass {\n}\n");
        // The script most tests use: needSorting, textures on stages 0 and 2, three render states,
        // one stage state and one sampler state, all in one pass.
        Write("glass.mtl",
              "needSorting = 1\n"
              "pass {\n"
              "  TEX = 0 0\n"
              "  TEX = 2 1\n"
              "  RS = D3DRS_ALPHABLENDENABLE 1\n"
              "  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
              "  RS = D3DRS_FOGSTART 0.5\n"
              "  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE2X\n"
              "  SAMP = 0 D3DSAMP_MAGFILTER D3DTEXF_LINEAR\n"
              "}\n");
        Write("plain.mtl", "pass {\n  RS = D3DRS_LIGHTING 0\n}\n");
        Write("chrome.mtl", "pass {\n  TEX = 0 0\n  ENV = 1\n}\n");
        Write("wood.tga", SolidTga(4, 4, 0xFF804020));
        Write("stone.tga", SolidTga(4, 4, 0xFF808080));
        Write("moss.tga", SolidTga(4, 4, 0xFF00FF00));
        StartEngine();
        mats = ei.mats;
    }

    // red sets the diffuse red channel, which tests read back from the device material and from
    // the log's colour column.
    uint32_t Add(const std::string& name, const std::string& script, const std::vector<std::string>& textures = {},
                 float red = 1) {
        CMaterial* m = NewMaterial(name, script, textures);
        m->GetD3DMaterial()->Diffuse.r = red;
        return mats->Add(m);
    }

    // Device state that Set may touch besides the named states.
    struct TExtra {
        std::vector<IDirect3DBaseTexture9*> textures;
        D3DMATERIAL9 material;
        std::vector<D3DMATRIX> transforms;
    };
    // Eight stages are read, matching the eight the other tests check by hand.
    TExtra Extra() const {
        TExtra e{};
        for (DWORD s = 0; s < 8; ++s) e.textures.push_back(Bound(s));
        device->GetMaterial(&e.material);
        for (DWORD s = 0; s < 8; ++s) {
            D3DMATRIX m;
            device->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + s), &m);
            e.transforms.push_back(m);
        }
        return e;
    }
    // memcmp compares the material and the matrices byte by byte. Both vectors always hold eight
    // matrices, because Extra fills them the same way.
    static bool Same(const TExtra& a, const TExtra& b) {
        return a.textures == b.textures && std::memcmp(&a.material, &b.material, sizeof a.material) == 0 &&
               std::memcmp(a.transforms.data(), b.transforms.data(), a.transforms.size() * sizeof(D3DMATRIX)) == 0;
    }

    CMaterials* mats = nullptr;
};

// Setting id 0 after a material leaves every named state, texture, material and transform as they
// were. GetLastMaterial still reports glass afterwards.
TEST_F(MaterialStoreTest, DefaultMaterialIsIdZeroAndSettingItChangesNothing) {
    ASSERT_NE(nullptr, mats->GetNoRef(0));
    EXPECT_EQ("default0", mats->GetNoRef(0)->GetName());
    EXPECT_EQ("default0.mtl", mats->GetScriptData(0).name);

    uint32_t glass = Add("vase", "glass.mtl", {"wood"});
    mats->Set(glass, 0);
    CD3DStateSnapshot before(device);
    TExtra extra = Extra();
    // The snapshots are taken after glass is set, so any undo or reapply done by this call would
    // show up as a difference.
    mats->Set(0, 0);
    EXPECT_TRUE(Changes(before, CD3DStateSnapshot(device)).empty());
    EXPECT_TRUE(Same(extra, Extra()));
    EXPECT_EQ(static_cast<int>(glass), mats->GetLastMaterial());
}

// Only three states differ from the start (existing comment explains why). "TEX = 0 0" puts the
// material's texture 0 on stage 0, and "TEX = 2 1" puts texture 1 on stage 2, leaving stage 1
// empty. The material's D3DMATERIAL9 is copied to the device.
TEST_F(MaterialStoreTest, PassSetsExactlyItsStatesAndTheNextScriptUndoesThem) {
    uint32_t glass = Add("vase", "glass.mtl", {"wood", "stone"});
    uint32_t plain = Add("wall", "plain.mtl", {"moss"});
    CMaterial* vase = mats->GetNoRef(glass);

    CD3DStateSnapshot start(device);
    mats->Set(glass, 0);
    // From the engine's default states, which already blend by source alpha and filter linearly.
    EXPECT_EQ((std::vector<std::string>{"RS 27 0>1", Fmt("RS 36 0>%u", kHalf), "TSS 0 1 1>5"}),
              Changes(start, CD3DStateSnapshot(device)));
    EXPECT_EQ(vase->GetTexture(0), Bound(0));
    EXPECT_EQ(vase->GetTexture(1), Bound(2));
    EXPECT_EQ(nullptr, Bound(1));
    D3DMATERIAL9 set{};
    device->GetMaterial(&set);
    EXPECT_EQ(0, std::memcmp(vase->GetD3DMaterial(), &set, sizeof set));

    // Another script: the glass states go back to the device's starting values.
    mats->Set(plain, 0);
    EXPECT_EQ((std::vector<std::string>{"RS 137 1>0"}), Changes(start, CD3DStateSnapshot(device)));
    EXPECT_EQ(nullptr, Bound(2));              // stages 1 to the highest TEX stage are cleared
    EXPECT_EQ(vase->GetTexture(0), Bound(0));  // stage 0 keeps its texture until a script binds another

    // UnsetOld undoes plain.mtl's lighting change too, and both last material and last script go
    // back to -1.
    mats->UnsetOld();
    EXPECT_TRUE(Changes(start, CD3DStateSnapshot(device)).empty());
    EXPECT_EQ(-1, mats->GetLastMaterial());
    EXPECT_EQ(-1, mats->GetLastScript());
}

// Two materials on the same script: switching between them applies the new textures and colour but
// runs no undo, so stages the undo would clear keep what they hold.
TEST_F(MaterialStoreTest, SameScriptSwitchesWithoutUndo) {
    uint32_t a = Add("a", "glass.mtl", {"wood", "stone"}, 0.25f);
    uint32_t b = Add("b", "glass.mtl", {"moss", "stone"}, 0.75f);
    ASSERT_NE(a, b);
    mats->Set(a, 0);
    // A texture on a stage the script's undo would clear: it survives a switch within the script.
    IDirect3DBaseTexture9* probe = mats->GetNoRef(b)->GetTexture(0);
    device->SetTexture(1, probe);
    // b's colour (0.75) reaches the device even though its script is the one already set.
    mats->Set(b, 0);
    EXPECT_EQ(probe, Bound(1));
    EXPECT_EQ(mats->GetNoRef(b)->GetTexture(0), Bound(0));
    D3DMATERIAL9 set{};
    device->GetMaterial(&set);
    EXPECT_FLOAT_EQ(0.75f, set.Diffuse.r);
    EXPECT_EQ(static_cast<int>(b), mats->GetLastMaterial());
}

// chrome.mtl's "ENV = 1" gives stage 1 D3DTTFF_COUNT3 and a camera-space reflection texcoord
// index. Setting the same material again sets no states or textures and only recomputes stage 1's
// texture transform from the camera.
TEST_F(MaterialStoreTest, SettingTheSameMaterialAgainOnlyRefreshesReflections) {
    CCamera camera;
    ei.camera = &camera;
    uint32_t chrome = Add("chrome", "chrome.mtl", {"wood"});
    mats->Set(chrome, 0);
    EXPECT_EQ(D3DTTFF_COUNT3, TSS(1, D3DTSS_TEXTURETRANSFORMFLAGS));
    EXPECT_EQ(1u | D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, TSS(1, D3DTSS_TEXCOORDINDEX));

    // The camera moves and turns; the game changed a state by hand in between.
    D3DXMatrixRotationZ(&camera.viewInverse, 0.5f);
    // The translation must not reach the reflection matrix: the expected matrix is viewInverse
    // with _41 set to 0.
    camera.viewInverse._41 = 100;
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 7);
    device->SetTexture(0, nullptr);
    // Neither the hand-set texcoord index (7) nor the cleared stage 0 texture is restored by this
    // repeat Set.
    mats->Set(chrome, 0);
    EXPECT_EQ(7u, TSS(1, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(nullptr, Bound(0));
    D3DXMATRIX expected = camera.viewInverse, got;
    expected._41 = 0;
    device->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 1), &got);
    ExpectMatrixNear(expected, got);

    // After Invalidate the same material is applied in full again.
    mats->Invalidate();
    // Invalidate makes the same material count as new, so its texture is bound to stage 0 again.
    mats->Set(chrome, 0);
    EXPECT_EQ(mats->GetNoRef(chrome)->GetTexture(0), Bound(0));
}

// What the store set last is bound again when the material's texture changed
// since, or when a new material took the slot of a released one.
TEST_F(MaterialStoreTest, TexturesChangedSinceTheLastSetAreBound) {
    // Set here rebinds because the material's texture changed since it was last set, even though
    // the id is the same.
    uint32_t vase = Add("vase", "glass.mtl", {"wood"});
    mats->Set(vase, 0);
    IDirect3DBaseTexture9* stone = nullptr;
    // GetTexture returns 0 on success, with a reference to stone that the test must give back.
    ASSERT_EQ(0, globalTexManager.GetTexture("stone", stone));
    mats->GetNoRef(vase)->SetTexture(0, stone);
    globalTexManager.ReleaseTexture(stone);  // the material holds its own
    mats->Set(vase, 0);
    EXPECT_EQ(stone, Bound(0));

    // The id is copied first because Release sets the variable passed to it to 0, as
    // EqualMaterialsShareOneCountedId shows.
    const uint32_t slot = vase;
    // Adding a material to the freed slot gives the same id, so Set must still bind the new
    // material's texture.
    mats->Release(vase);
    const uint32_t jar = Add("jar", "glass.mtl", {"moss"});
    ASSERT_EQ(slot, jar);
    mats->Set(jar, 0);
    EXPECT_EQ(mats->GetNoRef(jar)->GetTexture(0), Bound(0));
}

// A material forgotten by the store (its texture changed, its colour changed
// by hand) still has its script's states undone when another script is set:
// a second stage left blending a sprite sheet over a full-screen quad.
TEST_F(MaterialStoreTest, AForgottenMaterialsStatesAreUndoneByTheNextScript) {
    // Each way of losing track of glass is run in a fresh round and must still let plain.mtl undo
    // all of glass's states and clear stage 2.
    const std::vector<std::pair<const char*, std::function<void(uint32_t)>>> forgetting = {
        {"a texture changed", [this](uint32_t id) { mats->GetNoRef(id)->SetTexture(0, nullptr); }},
        {"invalidated", [this](uint32_t) { mats->Invalidate(); }},
    };
    for (const auto& [how, forget] : forgetting) {
        SCOPED_TRACE(how);
        uint32_t glass = Add("vase", "glass.mtl", {"wood", "stone"});
        uint32_t plain = Add("wall", "plain.mtl", {"moss"});
        // Nothing is left set from the previous round, so the start snapshot is the engine's
        // default state.
        mats->UnsetOld();
        CD3DStateSnapshot start(device);
        mats->Set(glass, 0);
        // Stage 2 holds a texture, which proves glass's pass was applied before it is forgotten.
        ASSERT_NE(nullptr, Bound(2));
        forget(glass);
        mats->Set(plain, 0);
        EXPECT_EQ((std::vector<std::string>{"RS 137 1>0"}), Changes(start, CD3DStateSnapshot(device)));
        EXPECT_EQ(nullptr, Bound(2));
        // Undo and release both materials so the next round starts from the same store.
        mats->UnsetOld();
        mats->Release(glass);
        mats->Release(plain);
    }
}

// A pass with no pixelShader key leaves the device's bound shader alone instead of unbinding it.
TEST_F(MaterialStoreTest, PixelShaderStaysWhenTheNextPassNamesNone) {
    Write("water.psh", "ps_1_1\ntex t0\nmov r0, t0\n");
    Write("water.mtl", "pass {\n  pixelShader = \"water.psh\"\n  TEX = 0 0\n}\n");
    // Both files are written after startup, so the store has to reindex to find them.
    Index();
    uint32_t water = Add("water", "water.mtl", {"wood"});
    uint32_t plain = Add("wall", "plain.mtl");
    mats->Set(water, 0);
    IDirect3DPixelShader9* shader = BoundShader();
    ASSERT_NE(nullptr, shader);
    // plain.mtl names no shader, so the shader bound by water stays on the device.
    mats->Set(plain, 0);
    EXPECT_EQ(shader, BoundShader());
}

// LockMaterial succeeds only when the store is unlocked. While locked, Set does nothing at all,
// not even recording the last material.
TEST_F(MaterialStoreTest, LockFreezesSwitching) {
    uint32_t glass = Add("vase", "glass.mtl", {"wood"});
    EXPECT_EQ(0, mats->LockMaterial(5));
    EXPECT_EQ(E_ACCESSDENIED, mats->LockMaterial(7));
    mats->Set(glass, 0);
    EXPECT_EQ(0u, RS(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(-1, mats->GetLastMaterial());
    // Unlocking needs the same key that locked, and unlocking an unlocked store gives
    // E_INVALIDARG.
    EXPECT_EQ(E_ACCESSDENIED, mats->UnlockMaterial(6));
    EXPECT_EQ(0, mats->UnlockMaterial(5));
    EXPECT_EQ(E_INVALIDARG, mats->UnlockMaterial(5));

    mats->Set(glass, 0);
    EXPECT_EQ(1u, RS(D3DRS_ALPHABLENDENABLE));
    {
        // The locker takes the lock with its own key for its lifetime. UnsetOld and
        // DisableTextures then leave the blend state at 1.
        CMatsLocker locker;
        EXPECT_EQ(locker.key, mats->GetLockKey());
        mats->UnsetOld();
        mats->DisableTextures();
        EXPECT_EQ(1u, RS(D3DRS_ALPHABLENDENABLE));
        {
            CMatsLocker inner;  // found the store locked: leaves the lock alone
        }
        EXPECT_EQ(locker.key, mats->GetLockKey());
    }
    // Leaving the scope gives the lock back, returning the key to 0.
    EXPECT_EQ(0u, mats->GetLockKey());
    // A locker that finds the store already locked by key 9 neither takes nor releases the lock.
    ASSERT_EQ(0, mats->LockMaterial(9));
    { CMatsLocker locker; }
    EXPECT_EQ(9u, mats->GetLockKey());
    EXPECT_EQ(0, mats->UnlockMaterial(9));
}

// Each bad call is only logged: an id past the slots, a pass the script lacks, and a released id.
// The device stays unchanged and no last material is recorded.
TEST_F(MaterialStoreTest, BadIdsAndPassesLeaveTheDeviceAlone) {
    uint32_t glass = Add("vase", "glass.mtl", {"wood"});
    CD3DStateSnapshot before(device);
    logs.Clear();
    // Capacity() is the first id past the last slot.
    mats->Set(mats->Capacity(), 0);
    EXPECT_TRUE(logs.Contains("Critical error"));
    EXPECT_TRUE(
        logs.Contains(Fmt("material id %u is beyond the %u material slots", mats->Capacity(), mats->Capacity())));
    mats->Set(glass, 1);  // scripts have one pass
    EXPECT_TRUE(logs.Contains("has no pass 1"));
    uint32_t freed = Add("gone", "plain.mtl");
    // A copy is released because Release zeroes the variable it is given, while freed must keep
    // the slot's number.
    uint32_t id = freed;
    mats->Release(id);
    mats->Set(freed, 0);
    EXPECT_TRUE(logs.Contains(Fmt("Nenasiel sa material s indexom %u", freed)));
    EXPECT_TRUE(Changes(before, CD3DStateSnapshot(device)).empty());
    EXPECT_EQ(-1, mats->GetLastMaterial());
}

// The animator runs on every Set, even a repeat of the same material. UnsetOld then resets the
// transform flags and texcoord index on all eight stages.
TEST_F(MaterialStoreTest, AnimatorRunsOnEverySetAndItsStagesAreReset) {
    uint32_t glass = Add("vase", "glass.mtl", {"wood"});
    ei.SetTimeBack(10);
    mats->GetNoRef(glass)->SetAnimator(new CMaterialAnimFrames(0, 0, 0, 0, 0, 0, 2.0));
    mats->Set(glass, 0);
    ei.SetTimeBack(14.5);
    // With the engine time moved from 10 to 14.5, this Set puts 2.5 into the stage 0 texture
    // transform's _41 and sets D3DTTFF_COUNT2.
    mats->Set(glass, 0);
    D3DMATRIX m;
    device->GetTransform(D3DTS_TEXTURE0, &m);
    EXPECT_FLOAT_EQ(2.5f, m._41);
    EXPECT_EQ(D3DTTFF_COUNT2, TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS));
    device->SetTextureStageState(5, D3DTSS_TEXCOORDINDEX, 3);
    // Stage 5's texcoord index was set by hand, not by the store, and is still reset.
    mats->UnsetOld();
    for (DWORD s = 0; s < 8; ++s) {
        EXPECT_EQ(0u, TSS(s, D3DTSS_TEXTURETRANSFORMFLAGS)) << s;
        EXPECT_EQ(0u, TSS(s, D3DTSS_TEXCOORDINDEX)) << s;
    }
}

// DisableTextures first undoes the pass, so alpha blending is back to 0. It then unbinds every
// stage and sets its colour op to D3DTOP_DISABLE.
TEST_F(MaterialStoreTest, DisableTexturesUndoesAndTurnsEveryStageOff) {
    uint32_t glass = Add("vase", "glass.mtl", {"wood"});
    mats->Set(glass, 0);
    mats->DisableTextures();
    EXPECT_EQ(0u, RS(D3DRS_ALPHABLENDENABLE));
    for (DWORD s = 0; s < 8; ++s) {
        EXPECT_EQ(nullptr, Bound(s));
        EXPECT_EQ(static_cast<DWORD>(D3DTOP_DISABLE), TSS(s, D3DTSS_COLOROP));
    }
}

// Counts its deletions.
class CCountedMaterial : public CMaterial {
public:
    // Each destructor call raises the shared counter, so the test can tell when the store deleted
    // a material.
    explicit CCountedMaterial(int* deleted) : deleted(deleted) {}
    ~CCountedMaterial() override { ++*deleted; }
    int* deleted;
};

// A material equal to a stored one gets the stored one's id. The new object is deleted at once and
// the count on the id goes up. Name and diffuse alpha take no part in the comparison, and the
// first material's name stays.
TEST_F(MaterialStoreTest, EqualMaterialsShareOneCountedId) {
    int deleted = 0;
    auto make = [&](const std::string& name, const std::string& texture, float alpha) {
        auto* m = new CCountedMaterial(&deleted);
        m->SetName(name);
        m->AddTextureFromFile(texture);
        m->SetScriptFile("glass.mtl");
        m->GetD3DMaterial()->Diffuse.a = alpha;
        return m;
    };
    uint32_t first = mats->Add(make("one", "wood", 1));
    const uint32_t firstId = first;
    // Same texture and script as "one", so this Add returns first's id and deletes the new object.
    uint32_t second = mats->Add(make("two", "wood", 0.5f));  // differs only in name and alpha
    EXPECT_EQ(first, second);
    EXPECT_EQ(1, deleted);
    EXPECT_EQ(2, mats->GetRefCount(first));
    EXPECT_EQ("one", mats->GetNoRef(first)->GetName());
    uint32_t other = mats->Add(make("three", "stone", 1));
    EXPECT_NE(first, other);

    IDirect3DBaseTexture9* wood = mats->GetNoRef(first)->GetTexture(0);
    // Releasing one of two references only lowers the count and zeroes the variable passed in.
    mats->Release(second);
    EXPECT_EQ(0u, second);
    EXPECT_EQ(1, deleted);
    // The last reference deletes the material and empties its slot.
    mats->Release(first);
    EXPECT_EQ(2, deleted);
    EXPECT_EQ(nullptr, mats->GetNoRef(firstId));
    TTextureRecord record;
    EXPECT_FALSE(globalTexManager.GetRecord(wood, record));  // the material's texture reference went with it
    mats->Release(other);                                    // while the count it adds to still lives
    EXPECT_EQ(3, deleted);
}

// Textures added as objects are named "local" and are compared by object, so two materials with
// equal local textures are shared only when both use the same texture object.
TEST_F(MaterialStoreTest, LocalTexturesAreEqualOnlyAsTheSameObjects) {
    IDirect3DTexture9 *t1 = nullptr, *t2 = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t1, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t2, nullptr));
    globalTexManager.GetTexture(t1);  // the cache takes over our references
    globalTexManager.GetTexture(t2);
    auto make = [&](IDirect3DTexture9* t) {
        auto* m = new CMaterial;
        // AddTexture returns 0 on success.
        EXPECT_EQ(0, m->AddTexture(t));
        EXPECT_EQ("local", m->GetTextureFileName(0));
        return mats->Add(m);
    };
    uint32_t a = make(t1), b = make(t1), c = make(t2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The test hands back the references the cache took over from it.
    globalTexManager.ReleaseTexture(t1);
    globalTexManager.ReleaseTexture(t2);
}

// The sort id holds the material id in the low 16 bits and the script index above them, so sorting
// by it groups materials by script. NumPasses gives (uint32_t)-1 for an id past the slots.
TEST_F(MaterialStoreTest, SortIdGroupsByScript) {
    uint32_t glass = Add("vase", "glass.mtl");
    uint32_t plain = Add("wall", "plain.mtl");
    uint32_t glassScript = mats->GetNoRef(glass)->GetScriptIndex();
    EXPECT_EQ(glass | (glassScript << 16), mats->GetMaterialSortID(static_cast<int>(glass)));
    EXPECT_EQ(plain | (mats->GetNoRef(plain)->GetScriptIndex() << 16),
              mats->GetMaterialSortID(static_cast<int>(plain)));
    EXPECT_EQ(1u, mats->NumPasses(glass));
    EXPECT_EQ(static_cast<uint32_t>(-1), mats->NumPasses(mats->Capacity()));
}

// RenderScene undoes the material set last, so alpha blending is off and no last material is
// recorded afterwards.
TEST_F(MaterialStoreTest, RenderSceneUndoesTheLastMaterialBeforeTheTransparentQueue) {
    uint32_t glass = Add("vase", "glass.mtl", {"wood"});
    mats->Set(glass, 0);
    engine->RenderScene();
    EXPECT_EQ(0u, RS(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(-1, mats->GetLastMaterial());
}

// The material list counts default0 as material 0, and each line holds the index, the quoted name,
// the script and the texture paths in parentheses.
TEST_F(MaterialStoreTest, ListsAndStagesGoToTheEngineLog) {
    Add("vase", "glass.mtl", {"wood", "stone"});
    Add("red", "plain.mtl", {}, 1);
    logs.Clear();
    mats->PrintMatlistToLog();
    const std::string text = logs.Text();
    EXPECT_NE(std::string::npos, text.find("MaterialList contains 3 materials:\n")) << text;
    EXPECT_NE(std::string::npos, text.find(" 1. \"vase\" -glass.mtl (")) << text;
    EXPECT_NE(std::string::npos, text.find("/wood.tga,")) << text;
    // A material with no textures lists its colour instead: the diffuse red of 1 prints as
    // 0xff0000.
    EXPECT_NE(std::string::npos, text.find(" 2. \"red\" -plain.mtl (0xff0000)\n")) << text;
    EXPECT_NE(std::string::npos, text.find("ScriptList contains 3 scripts:\n")) << text;
    EXPECT_NE(std::string::npos, text.find(" 0. default0.mtl\n")) << text;

    logs.Clear();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_LERP);
    device->SetTextureStageState(1, D3DTSS_COLORARG0, D3DTA_TFACTOR);
    device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // Each stage lists its ops and arguments, with the stage number only on the first line of each
    // stage and a blank line after it.
    mats->WriteTextureStagesToLog();
    const std::string stages = logs.Text();
    EXPECT_NE(std::string::npos, stages.find("0. -color_op = D3DTOP_MODULATE\n")) << stages;
    EXPECT_NE(std::string::npos, stages.find("1. -color_op = D3DTOP_LERP\n")) << stages;
    EXPECT_NE(std::string::npos, stages.find("c_a3 = D3DTA_TFACTOR\n\n")) << stages;
    EXPECT_NE(std::string::npos, stages.find("   -alpha_op = D3DTOP_SELECTARG1\n")) << stages;
    // Stage 2, whose alpha op was set to disable, shows no numbered alpha op line.
    EXPECT_EQ(std::string::npos, stages.find("2. -alpha_op")) << stages;
}

// Destroying the engine logs every material still referenced, along with its textures. The
// engine's own reference to default0 is not reported. Afterwards the texture cache is empty and
// ei.mats is null.
TEST_F(MaterialStoreTest, StoreWarnsOfMaterialsStillReferencedWhenDestroyed) {
    Add("vase", "glass.mtl", {"wood"});
    logs.Clear();
    // Resetting the engine destroys the store, which writes the warnings.
    engine.reset();
    const std::string text = logs.Text();
    EXPECT_NE(std::string::npos, text.find("Warning: material vase [index do obj=1] ma este 1 referencii\n")) << text;
    EXPECT_NE(std::string::npos, text.find("   - tex0: ")) << text;
    // The engine's own reference to the default material is no one's leak.
    EXPECT_EQ(std::string::npos, text.find("default0")) << text;
    EXPECT_EQ(0u, globalTexManager.GetNumTextures());
    EXPECT_EQ(nullptr, ei.mats);
}

}  // namespace
