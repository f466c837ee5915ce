/*
 * Checks the lifetime of effect materials held through CEffectMaterialRef. A CSharedEffectMaterial
 * calls its factory only when the first holder arrives, counts its holders, and gives the material
 * back to the store when the last one leaves. The factory counts its own calls in made, so a test
 * can tell a fresh build from a reused one. Restarting the engine discards the store, so a
 * material from the old store is forgotten rather than released into the new one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "Game/akcie/EffectMaterial.h"
#include "tests/support/MaterialTestSupport.h"

namespace {

class EffectMaterialTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        Write("effect.mtl", "pass {\n}\n");
        StartEngine();
    }
    void TearDown() override {
        MaterialFixture::TearDown();
        // This runs after the fixture's own teardown: by then no test may leave the shared
        // material alive.
        EXPECT_EQ(0u, shared.Id());
    }

    int made = 0;
    CSharedEffectMaterial shared{[this] {
        ++made;
        return MakeEffectMaterial("shared effect", "effect.mtl");
    }};
};

TEST_F(EffectMaterialTest, SharedMaterialIsMadeOnceCountedAndFreedWithTheLastReference) {
    const uint32_t before = ei.mats->Count();
    {
        CEffectMaterialRef first(shared);
        CEffectMaterialRef second(shared);
        ASSERT_NE(0u, first.Id());
        EXPECT_EQ(first.Id(), second.Id());
        EXPECT_EQ(1, made);
        EXPECT_EQ(2, shared.RefCount());
        EXPECT_EQ(before + 1, ei.mats->Count());

        CEffectMaterialRef moved(std::move(first));
        EXPECT_EQ(0u, first.Id());
        first.Reset();  // a moved-from holder gives back nothing
        EXPECT_EQ(2, shared.RefCount());
        second.Reset();
        second.Reset();  // once only
        EXPECT_EQ(1, shared.RefCount());
        EXPECT_EQ(moved.Id(), shared.Id());
    }
    EXPECT_EQ(0u, shared.Id());
    EXPECT_EQ(before, ei.mats->Count());

    // The next user makes it again.
    CEffectMaterialRef again(shared);
    EXPECT_NE(0u, again.Id());
    EXPECT_EQ(2, made);
}

TEST_F(EffectMaterialTest, MaterialOfAnEarlierStoreIsForgottenAndNeverReleasedInTheNewOne) {
    CEffectMaterialRef stale(shared);
    ASSERT_NE(0u, stale.Id());
    // The engine is dropped while stale still holds the material, so the restarted store must know
    // neither id.
    engine.reset();
    StartEngine();
    EXPECT_EQ(0u, shared.Id());
    EXPECT_EQ(0u, stale.Id());

    CEffectMaterialRef fresh(shared);
    ASSERT_NE(0u, fresh.Id());
    EXPECT_EQ(2, made);
    // Resetting the stale holder must not take a reference from the material of the new store.
    stale.Reset();
    EXPECT_EQ(1, shared.RefCount());
    EXPECT_EQ(fresh.Id(), shared.Id());
}

TEST_F(EffectMaterialTest, OwnMaterialIsReleasedOnceAndNothingIsHeldWithoutAMaterial) {
    const uint32_t before = ei.mats->Count();
    CEffectMaterialRef own(MakeEffectMaterial("own effect", "effect.mtl"));
    ASSERT_NE(0u, own.Id());
    EXPECT_EQ(before + 1, ei.mats->Count());
    CEffectMaterialRef other;
    other = std::move(own);
    own.Reset();
    EXPECT_EQ(before + 1, ei.mats->Count());
    other.Reset();
    EXPECT_EQ(before, ei.mats->Count());

    // A factory that yields no material leaves the holder empty and the count at zero.
    CSharedEffectMaterial nothing([] { return std::unique_ptr<CMaterial>(); });
    CEffectMaterialRef none(nothing);
    EXPECT_FALSE(none);
    EXPECT_EQ(0, nothing.RefCount());
}

}  // namespace
