// Leaving the world for the world map or for a fight, and the characters a
// fight takes or copies.
#include <string>
#include <vector>

#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "Game/gui/MenuFont.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/SceneNode.h"

namespace {

constexpr float kFightFadeSeconds = 2.0f;
constexpr uint32_t kFightFadeColour = 0x00FF0000u;
// The prepare-to-fight text: scale, centre x and top.
constexpr float kFightTextScale = 1.5f;
// The text is centred on this x: a text 200 wide starts at 512 - 100 = 412.
constexpr double kFightTextCentre = 512.0;
constexpr double kFightTextTop = 300.0;

// The prepare-to-fight text drawn at once and shown in a frame of its own.
void ShowPrepareToFight(CDVGame& game) {
    // Without the application or its font 0 the text is skipped, but the 2D layer is still drawn
    // and presented.
    if (menu::CMenuFont* font = gApp ? gApp->GetFont(0) : nullptr) {
        font->SetScale(kFightTextScale, kFightTextScale);
        const double width = font->GetTextWidth(game.prepareToFightText);
        font->DrawText(kFightTextCentre - width / 2.0, kFightTextTop, 0xFFFFFFFFu, game.prepareToFightText);
        // The scale goes back to 1 so later text drawn with this font is not enlarged.
        font->SetScale(1.0f, 1.0f);
    }
    game.Render2D();
    // Ending and presenting the scene shows this frame at once, and beginning a new one leaves a
    // scene open for the drawing that follows.
    if (IDirect3DDevice9* device = ei.pd3dDevice) {
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        device->BeginScene();
    }
}

}  // namespace

std::vector<IGameCharacter*> CDVGame::CharactersInScene() const {
    std::vector<IGameCharacter*> found;
    if (!charactersNode) return found;
    for (CSceneNode* child : charactersNode->children)
        if (IGameCharacter* character = CharacterOfNode(child)) found.push_back(character);
    return found;
}

void CDVGame::Map(const std::string& locationId) {
    // Every character in the scene except the one with id "HERO" empties its hand.
    for (IGameCharacter* character : CharactersInScene())
        if (character->GetCharacterId() != "HERO") character->EmptyHand();
    ScreenParts().ShowCursor(false);
    // SetLocation later turns the engine clock back to this value when the map is left.
    savedWorldClock = ei.time;
    SetZone("");
    SetLocation("");
    state = kGameMap;
    if (worldMap) worldMap->EnterMap(locationId);
}

void CDVGame::Fight() {
    savedWorldClock = ei.time;
    CaptureAndFade(kFightFadeSeconds, kFightFadeColour);
    ShowPrepareToFight(*this);
    // The state in effect before the fight is kept in stateBeforeFight before the state becomes
    // kGameFight.
    stateBeforeFight = state;
    state = kGameFight;
    if (fight) fight->Start();
    if (hero) hero->RecomposeTexture();
    if (fight) fight->OpenMenu();
}

IGameCharacter* CDVGame::CloneCharacterForFight(const std::string& id, float factor) {
    IGameCharacter* original = GetDVCharacter(id);
    IGameCharacter* clone = nullptr;
    try {
        // Null when no character has this id; a script error while copying is reported and also
        // yields null.
        clone = original ? original->CloneForFight(factor) : nullptr;
    } catch (const ombric::CScriptException& error) {
        // Its AI's copy would pass the machine's bound.
        ReportScriptError("fighter " + id, error);
        return nullptr;
    }
    if (clone) clone->SetFighting(true);
    return clone;
}

IGameCharacter* CDVGame::TakeCharacterForFight(const std::string& id) {
    IGameCharacter* character = GetDVCharacter(id);
    // A missing character or one already fighting yields null, so one character cannot be taken
    // twice.
    if (!character || character->IsFighting()) return nullptr;
    character->SetFighting(true);
    return character;
}

void AddFightStartMethods(ombric::CClassExportBuilder<CDVGame>& builder) {
    builder.AddMethod(&CDVGame::Map, "Map", "Leaves the location for the world map.");
    builder.AddParamDoc("locationId", "ID of the entry point on the map.");
    builder.AddMethod(&CDVGame::Fight, "Fight", "Starts the prepared fight.");
}
