// The program on the demo data, windowed on the OpenGL device: through the
// first zone's west door onto the world map, whose default script sets the
// river flowing under the map's effects; east along the road to the bridge,
// where the flowing water is seen by the pixels it changes; back at the
// vale's area the action key leads into the first zone, the river stopped.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Game/akcie/EffectRiver.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/world/MapTravel.h"
#include "Game/world/Zone.h"
#include "tools/demodata/DemoEffects.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/DemoZones.h"
#include "DemoLookups.h"
#include "DemoProgram.h"

namespace {

CDVMap* Map() { return gGame ? dynamic_cast<CDVMap*>(gGame->GetMap()) : nullptr; }

D3DXVECTOR2 HeroCell() { return Map()->WorldToCell(Hero()->pos.x, Hero()->pos.y); }

// The first node of that name below the root, none when there is none.
CSceneNode* Find(CSceneNode* root, const std::string& name) {
    std::vector<CSceneNode*> nodes;
    if (root) root->GetNodes(GetNodesAll, nodes, nullptr);
    for (CSceneNode* node : nodes)
        if (node->GetName() == name) return node;
    return nullptr;
}

// The river's scene under the map's effects, none when it is not there.
CSceneNode* MapRiver() { return Map() ? Find(Map()->GetEffectNode(), demoeffects::kMapRiverNode) : nullptr; }

class DemoMapRiverDisplay : public DemoProgram {
protected:
    bool HoldUntil(CDVApp& app, CProfiles::EAction action, int most, const std::function<bool()>& done) {
        return DemoProgram::HoldUntil(app, KeyOf(action), most, done);
    }
};

TEST_F(DemoMapRiverDisplay, TheRiverFlowsUnderTheMapsEffectsWhileTheHeroWalksTheMap) {
    const int code = RunProgram([this](CDVApp& app) {
        ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
        NewGame(app);
        ASSERT_FALSE(HasFatalFailure());
        CDVCharacter* hero = Hero();
        ASSERT_NE(nullptr, hero);
        Focus(app);
        Frame(app);
        ASSERT_TRUE(HoldUntil(app, CProfiles::kDown, 400, [&] { return hero->pos.y <= demozones::kWestGapY; }));
        ASSERT_TRUE(HoldUntil(app, CProfiles::kLeft, 400, [] { return gGame->state == kGameMap; })) << LogText();
        for (int i = 0; i < 10; ++i) Frame(app);

        // Started once on entering, hung under the map's effects, flowing.
        CSceneNode* river = MapRiver();
        ASSERT_NE(nullptr, river) << LogText();
        EXPECT_EQ(Map()->GetEffectNode(), river->parent);
        ASSERT_EQ(2u, river->NumChildren());
        auto* layer = dynamic_cast<CDVEffectRiver*>(river->GetChild(0));
        ASSERT_NE(nullptr, layer);
        ASSERT_FALSE(layer->verts.empty());
        const float v = layer->verts[0].v;
        for (int i = 0; i < 10; ++i) Frame(app);
        EXPECT_LT(layer->verts[0].v, v) << "the water flows south";
        EXPECT_EQ(river, MapRiver()) << "one river for the whole stay";

        // Along the road's middle to the bridge, the river filling the view.
        ASSERT_TRUE(
            HoldUntil(app, CProfiles::kDown, 300, [] { return HeroCell().y >= float(demomap::kRoadRow) + 0.3f; }));
        ASSERT_TRUE(
            HoldUntil(app, CProfiles::kRight, 500, [] { return HeroCell().x >= float(demomapscene::kRiverCell) - 2; }))
            << "the hero at cell " << HeroCell().x << ", " << HeroCell().y;
        ASSERT_EQ(kGameMap, gGame->state) << "no fight on the road";
        for (int i = 0; i < 5; ++i) Frame(app);
        ASSERT_EQ(river, MapRiver());
        EXPECT_GT(DrawnPixels(app, river), 3000u) << "the flowing water is seen";

        // Back west to the vale's area, whose action key leads into the first zone.
        ASSERT_TRUE(
            HoldUntil(app, CProfiles::kLeft, 800, [] { return HeroCell().x <= float(demomap::kValeCell) + 0.5f; }));
        for (int i = 0; i < 5; ++i) Frame(app);
        Press(app, KeyOf(CProfiles::kAction));
        ASSERT_TRUE(FramesUntil(app, 20, [] {
            return gGame->state == kGameWorld && gGame->world.zone &&
                   gGame->world.zone->GetZoneId() == demoworld::kFirstZone;
        })) << LogText();
        for (int i = 0; i < 5; ++i) Frame(app);
        EXPECT_EQ(nullptr, MapRiver()) << "the river stopped with the map left";
        EXPECT_EQ(nullptr, Find(gGame->GetSceneRoot(), demoeffects::kMapRiverNode)) << "nor in the zone";
    });
    EXPECT_EQ(0, code);
    EXPECT_EQ(std::string::npos, LogText().find("rror")) << LogText();
}

}  // namespace
