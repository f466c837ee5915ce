#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/CharacterActions.h"
#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/characters/CharacterActions.h"
#include "Game/characters/Inventory.h"
#include "Game/characters/Item.h"
#include "Game/characters/ItemRecord.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/kinetics/Animation.h"

namespace itemtest {

// Texts of the tests: a known id gives its text, others "<id>".
class TestTexts : public MenuBase {
public:
    std::string GetText(const std::string& id) override {
        const auto found = texts.find(id);
        return found == texts.end() ? "<" + id + ">" : found->second;
    }
    menu::CMenuFont* GetFont(int) override { return nullptr; }
    std::map<std::string, std::string> texts;
};

// A character as items see it, with a script object of class "CDVCharacter".
class TestCharacter : public IItemCharacter {
public:
    explicit TestCharacter(bool hero = false) : hero(hero), object(kClassCharacter) {}
    CDVScriptable* GetScriptObject() override { return &object; }
    bool IsHero() const override { return hero; }
    void AddPerkValue(const std::string& perkId, float value) override { perks[perkId] += value; }
    int32_t GetHitPoints() const override { return hitPoints; }
    void SetHitPoints(int32_t points) override { hitPoints = points; }
    void SetPotionItemId(const std::string& itemId) override { potion = itemId; }

    bool hero;
    coretest::TestScriptable object;
    std::map<std::string, float> perks;
    int32_t hitPoints = 10;
    std::string potion;
};

// An entry of the engine's animation store holding an animation made in memory.
class MemoryAnimation : public CLoadedAnimation {
public:
    MemoryAnimation(const std::string& fileName, CAnimNode* node) {
        object.reset(node);
        name = fileName;
    }
};

TItemRecord Record(const std::string& id, int32_t price = 10, int8_t type = kItemRing, const std::string& script = {});

// The assembly's action makers with the weapon-trail node made by the test
// (a stand-in that reads only its header), in the environment while it lives.
class TrailMakers : public IActionMakers {
public:
    TrailMakers(IActionMakers& real, std::function<CSceneNode*()> make)
        : real(real), make(std::move(make)), slot(&TGameEnvironment::actionMakers, this) {}
    int32_t PlaySound(const std::string& sound, const D3DXVECTOR3& position) override {
        return real.PlaySound(sound, position);
    }
    int32_t WriteAboveHead(CDVCharacter& character, const std::string& text, uint32_t colour, float duration,
                           bool fadeout) override {
        return real.WriteAboveHead(character, text, colour, duration, fadeout);
    }
    int32_t Insects(CDVCharacter& character, const TInsectsParams& insects) override {
        return real.Insects(character, insects);
    }
    int32_t InsectsAt(const D3DXVECTOR3& position, float duration, int32_t number, float scale, float size,
                      uint32_t colour1, uint32_t colour2) override {
        return real.InsectsAt(position, duration, number, scale, size, colour1, colour2);
    }
    CSceneNode* MakeWeaponTrail() override { return make(); }

private:
    IActionMakers& real;
    std::function<CSceneNode*()> make;
    CServiceDouble<IActionMakers> slot;
};

// A game loaded from a folder whose "dv.nei" holds the records, with the real
// item reader and script classes, the texts above and the coin sound played
// on the loopback output.
class ItemTest : public coretest::CoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The records into "dv.nei", the folder indexed and the game loaded.
    CDVGame& Load(const std::vector<TItemRecord>& records);
    CDVItem& Template(const std::string& id);
    // A stack made by the game from its template.
    std::unique_ptr<CDVMultipleItem> Stack(const std::string& id);
    // A program of the game's chain with these lines.
    ombric::CProgram* Script(const std::string& source);
    ombric::TSlot& Global(ombric::CProgram* program, const std::string& name);
    // The coin sounds played since the last ResetCoins.
    int Coins() const;
    void ResetCoins();

    gametest::TScripts scripts;
    gametest::GameFolder folder;
    gametest::GameParts parts;
    std::unique_ptr<CDVGame> game;
    TestTexts texts;
    int coinsBefore = 0;
};

}  // namespace itemtest
