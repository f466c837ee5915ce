// The game states: the 3D part of each frame and the game logic with its keys.
#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

#include "Game/core/DVGame.h"
#include "Common/Keywick/Input.h"
#include "Game/core/Profiles.h"
#include "Game/core/ScriptHost.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/SceneNode.h"
#include "Game/media/FSoundManager.h"
#include "platform/fsound/fsound.h"
#include "framework/LogFile.h"

namespace {

// The sound player places a zone's sounds as the zone camera sees them, so
// the listener stays at that camera's eye: the origin of their space.
constexpr float kZoneListener[3] = {0.0f, 0.0f, 0.0f};
// Fixed key codes that are not taken from the profile's bindings.
constexpr int kF1 = 59, kF5 = 63, kF6 = 64, kF9 = 67, kF11 = 87, kF12 = 88, kGrave = 41;

// Edge tests for one-shot actions, so a key that is held down does not repeat the action each
// frame.
bool Pressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }
bool Released(int key) { return kwick::input.KeyJustReleased(static_cast<unsigned char>(key)); }
int Key(CProfiles::EAction action) { return BoundKey(action); }
void ShowCursor(bool show) { ScreenParts().ShowCursor(show); }

// Clears colour and depth to opaque black and begins the scene. Without a device it does nothing.
void BeginBlack() {
    if (IDirect3DDevice9* device = ei.pd3dDevice) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
    }
}

}  // namespace

// The weight does not grow during the first second of the freeze. After that it grows by 0.1 per
// second of frame time, up to 0.4. For example, 0.3 with a 0.05 s frame becomes 0.305.
float NextBlurWeight(float weight, double frozenFor, double frameTime) {
    if (frozenFor <= 1.0) return weight;
    return std::min(0.4f, weight + static_cast<float>(frameTime * 0.1));
}

// Four jitter offsets of up to 2 pixels, each on its own period of t, so the copies drift apart.
// At t = 0 they are (2, 0), (-2, 0), (2, 0) and (2, 0).
std::array<std::pair<float, float>, 4> BlurOffsets(double t) {
    using std::numbers::pi;
    const auto f = [](double v) { return static_cast<float>(2.0 * v); };
    return {{{f(std::cos(t)), f(std::sin(pi * t / 2))},
             {-f(std::cos(t)), f(std::sin(pi * t / 2))},
             {f(std::cos(pi * t / 3)), f(std::sin(pi * t / 4))},
             {f(std::cos(pi * t / 3)), -f(std::sin(pi * t / 4))}}};
}

void CDVGame::Render() {
    // While frameSkip is above zero, each call drops a whole frame, including the overlay that
    // RenderOverFrame draws.
    if (frameSkip > 0) {
        --frameSkip;
        return;
    }
    IDirect3DDevice9* device = ei.pd3dDevice;
    // A modal screen freezes the picture. Instead of the 3D scene, the blurred back material is
    // drawn as a 1024x768 quad, with u from 0 to 1 and v from 0 to 0.75.
    if (screens.Modal()) {
        ei.SetTime2();
        if (device) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            device->BeginScene();
            device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF8F8F8Fu);
            // Point filtering is used for the backdrop only and is set back to linear right after.
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
            if (hasMaterials)
                Render2DTexturedRectangle(blurredBackMaterial, -0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 0.75f, true);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        }
        // Counts from the last frame that was not frozen. The blur layers start only once the
        // freeze has lasted more than a second.
        const double frozenFor = ei.time2 - lastUnfrozenTime;
        if (frozenFor > 1.0) {
            blurWeight = NextBlurWeight(blurWeight, frozenFor, ei.timeDelta2);
            if (device && hasMaterials) {
                // The weight becomes the layer's alpha: 0.4 gives 102. Each colour channel is grey
                // at 0.558 * 255, which rounds to 142.
                const uint32_t alpha = static_cast<uint32_t>(std::lround(blurWeight * 255.0f));
                const uint32_t grey = static_cast<uint32_t>(std::lround(0.558 * 255.0));
                device->SetRenderState(D3DRS_TEXTUREFACTOR, alpha << 24 | grey << 16 | grey << 8 | grey);
                for (const auto& [dx, dy] : BlurOffsets(ei.time2)) {
                    // A positive offset moves the quad, while a negative one moves the texture
                    // coordinates instead, so every copy still starts at the screen's edge. For
                    // example, dx = -2 leaves x at -0.5 and moves u by 2/1024.
                    const D3DXVECTOR2 p0(-0.5f + std::max(dx, 0.0f), -0.5f + std::max(dy, 0.0f));
                    const D3DXVECTOR2 uv0(std::max(-dx, 0.0f) / 1024.0f, std::max(-dy, 0.0f) / 1024.0f);
                    Render2DTexturedRectangle(blurredBackMaterial, p0, D3DXVECTOR2(p0.x + 1024.0f, p0.y + 768.0f), uv0,
                                              D3DXVECTOR2(uv0.x + 1.0f, uv0.y + 0.75f), true);
                }
            }
        }
        if (device) device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    } else {
        // Colour animations and the hero's foot IK advance only on frames that are not frozen.
        UpdateMaterialColours(ei.time);
        if (hero) hero->UpdateFootIK();
        switch (state) {
        case kGameWorld:
            RenderWorld();
            screens.RenderIfOpen(kScreenConversation);
            break;
        case kGameRTAnimation:
            BeginBlack();
            ei.SetTime();
            // When Update returns false, the cut scene ends and the state goes back to
            // returnState.
            if (rtAnimation && !rtAnimation->Update()) EndCutScene();
            break;
        case kGameFight:
            if (fight) fight->Render();
            break;
        case kGameMap:
            if (worldMap) worldMap->Render();
            screens.RenderIfOpen(kScreenConversation);
            break;
        case kGameOver:
            BeginBlack();
            if (IGameScreen* over = screens.Get(kScreenGameOver)) over->Render(0, 0);
            break;
        default: break;
        }
        // Each frame that is not frozen stamps time2 and zeroes the blur. The next freeze
        // therefore starts from a sharp picture and waits a fresh second before blurring.
        ei.SetTime2();
        lastUnfrozenTime = ei.time2;
        blurWeight = 0.0f;
        ClearOverheadTexts();
    }
    screens.RenderOverFrame();
}

int32_t CDVGame::RenderWorld() {
    BeginBlack();
    // Time moves on only while the in-game menu and the inventory are closed, so those screens
    // pause the world.
    if (!screens.IsOpen(kScreenInGameMenu) && !screens.IsOpen(kScreenInventory)) {
        // Holding Cancel hurries a located animation of the hero along.
        if (hero && hero->PlaysLocatedAnimation() && !acceptKeys && kwick::input.KeyPressed(Key(CProfiles::kCancel))) {
            const double last = ei.time;
            // Restarts the timer so that the time since the last frame counts seven times over:
            // 0.02 s becomes 0.14 s.
            ei.timer.Restart(last + 7.0 * (ei.timer.GetElapsed() - last));
        }
        ei.SetTime();
    }
    // Returns 1 when there is no zone to draw and 0 after the scene has been rendered.
    if (!world.zone) return 1;
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (device) device->SetRenderState(D3DRS_AMBIENT, world.zone->GetAmbient());
    world.zone->UpdateScroll();
    if (ei.engine) {
        ei.engine->PreprocessScene(nullptr, true);
        ei.engine->RenderScene();
    }
    if (device) device->SetRenderState(D3DRS_AMBIENT, 0);
    return 0;
}

// Every character under the characters node runs its frame update, the hero
// not while a conversation is open.
void CDVGame::UpdateZoneCharacters() {
    CSceneNode* node = GetCharactersNode();
    if (!node) return;
    // Collecting the characters first means that changes to the node's children during UpdateFrame
    // do not disturb the walk over them.
    std::vector<IGameCharacter*> characters;
    for (uint32_t i = 0; i < node->NumChildren(); ++i)
        if (IGameCharacter* character = CharacterOfNode(node->GetChild(i))) characters.push_back(character);
    for (IGameCharacter* character : characters)
        if (character != hero || !screens.IsOpen(kScreenConversation)) character->UpdateFrame();
}

// The listener at the zone camera; the characters' heads, and the sounds that
// the characters' and the zone model's animations passed this frame.
void CDVGame::UpdateZoneSoundsAndHeads() {
    if (ei.camera) {
        // The listener stays at the origin, which is the zone camera's eye.
        FSOUND_3D_Listener_SetAttributes(kZoneListener, nullptr, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
        FSOUND_Update();
    }
    if (CSceneNode* node = GetCharactersNode()) {
        for (uint32_t i = 0; i < node->NumChildren(); ++i) {
            CSceneNode* child = node->GetChild(i);
            if (IGameCharacter* character = CharacterOfNode(child)) {
                character->UpdateHeadLook();
                child->PlaySound();
            }
        }
    }
    // Needs world.zone, and UpdateWorldState calls this only when it is set. Only the zone node's
    // first child is treated as the model whose children play sounds.
    CSceneNode* zoneNode = world.zone->GetZoneSceneNode();
    if (CSceneNode* model = zoneNode && zoneNode->NumChildren() ? zoneNode->GetChild(0) : nullptr)
        for (uint32_t i = 0; i < model->NumChildren(); ++i) model->GetChild(i)->PlaySound();
}

void CDVGame::Update() {
    CollectGarbageIfNeeded();
    // The host's message closes on menu or action. The same press is still pressed for the checks
    // that follow.
    if (GameHost().MessageShown() && (Pressed(Key(CProfiles::kMenu)) || Pressed(Key(CProfiles::kAction))))
        GameHost().CloseMessage();
    // While a tutorial message is shown, nothing else updates; menu or action moves to the next
    // message.
    if (messageShown) {
        if (Pressed(Key(CProfiles::kMenu)) || Pressed(Key(CProfiles::kAction))) NextTutorialMessage();
        return;
    }
    // BlocksUpdate is read first. openedThisFrame is then cleared, so it marks only a screen
    // opened later in this update, and UpdateOpenScreens uses that mark.
    const bool screenOpen = screens.BlocksUpdate();
    screens.openedThisFrame = false;
    // The handlers run in this order, and the first one to return true ends this frame's update. A
    // key it used is then not seen by the handlers after it.
    if (HandleFunctionKeys(screenOpen)) return;
    if (!screenOpen && UpdateGameState()) return;
    if (HandleScreenKeys()) return;
    if (UpdateOpenScreens()) return;
    if (GameHost().ExitToTitle() && state != kGameRTAnimation) RequestExitToMainMenu();
    if (Pressed(kGrave) && console) console->ShowHistory();
}

bool CDVGame::HandleFunctionKeys(bool screenOpen) {
    // F1 works in every state, even with screens open, and ends the update.
    if (Pressed(kF1)) {
        CallMenuScriptHook(true);
        return true;
    }
    // The screenshot does not end the update.
    if (Pressed(kF12) && !screenOpen) RequestScreenshot();
    // The saves, the quick load and the texture resolution: in the world or on
    // the map, with the keys on and no screen open.
    if ((state != kGameWorld && state != kGameMap) || !acceptKeys || screenOpen || screens.IsOpen(kScreenConversation))
        return false;
    if (Pressed(kF5)) {
        SaveService().QuickSave();
        return true;
    }
    if (Pressed(kF6)) {
        SaveService().SaveNamedByTime();
        return true;
    }
    if (Pressed(kF9)) {
        SaveService().QuickLoad();
        return true;
    }
    if (Pressed(kF11)) {
        // The stored setting is flipped first, and the texture detail is applied after that.
        bool& high = GameHost().Settings().highResolution;
        high = !high;
        ShowConsoleText(high ? "henceforward high resolution" : "henceforward low resolution");
        GameHost().SetTextureDetail();
        return true;
    }
    return false;
}

bool CDVGame::UpdateGameState() {
    // The timeline runs only in these three states. If it opened or closed a conversation, the
    // keyboard is reset and the frame ends, so the same press does not also act on the new screen.
    if (state == kGameWorld || state == kGameFight || state == kGameMap) {
        const bool conversation = screens.IsOpen(kScreenConversation);
        GetTimeline().Update(ei.time);
        if (conversation != screens.IsOpen(kScreenConversation)) {
            kwick::input.ResetKeyboard();
            return true;
        }
    }
    switch (state) {
    case kGameWorld: return UpdateWorldState();
    case kGameFight: return UpdateFightState();
    case kGameMap: return UpdateMapState();
    case kGameOver:
        gSoundManager.FadeOutStreams();
        screens.Update(kScreenGameOver);
        return false;
    case kGameRTAnimation: UpdateCutSceneState(); return false;
    default:
        if (gLog) gLog->Log("game action switch error\n");
        return false;
    }
}

bool CDVGame::UpdateWorldState() {
    if (world.zone) {
        if (world.location) world.location->UpdateSoundChannels();
        UpdateZoneCharacters();
    }
    // Active points are handled only with the keys on and no conversation open. While
    // activePointPause is above zero, it counts down one frame each time instead.
    if (world.zone && !screens.IsOpen(kScreenConversation) && acceptKeys) {
        if (activePointPause > 0)
            --activePointPause;
        else
            ProcessActivePoints();
        // An event sent the hero to the world map.
        if (state == kGameMap) return false;
    }
    if (world.zone) UpdateZoneSoundsAndHeads();
    // During a conversation the menu and character keys are not read.
    if (screens.IsOpen(kScreenConversation)) return false;
    if (Pressed(Key(CProfiles::kMenu))) {
        LoadInGameMenu();
        return true;
    }
    if (Pressed(Key(CProfiles::kCharacterMenu))) {
        LoadCharacterMenu(false);
        return true;
    }
    return false;
}

bool CDVGame::UpdateFightState() {
    if (!fight) return false;
    // While a list of the battle menu is open or a target is chosen, the menu
    // key is the battle menu's own.
    if (Pressed(Key(CProfiles::kMenu)) && !fight->MenuHasSelection() && !fight->MenuLocked()) {
        LoadInGameMenu();
        return true;
    }
    if (fight->MenuActive()) {
        if (Pressed(Key(CProfiles::kInventory)) && fight->CanOpenInventory()) {
            LoadInventory();
            return true;
        }
        if (Pressed(Key(CProfiles::kCharacterMenu))) {
            LoadCharacterMenu(false);
            return true;
        }
    }
    // When the fight's Update returns false, the fight ends in this same frame.
    if (!fight->Update()) EndFight();
    return false;
}

bool CDVGame::UpdateMapState() {
    // The map's clock stops while the spell book is open.
    if (!screens.IsOpen(kScreenSpellBook)) ei.SetTime();
    if (screens.IsOpen(kScreenConversation)) return false;
    if (Pressed(Key(CProfiles::kMenu))) {
        LoadInGameMenu();
        return true;
    }
    if (Pressed(Key(CProfiles::kInventory))) {
        LoadInventory();
        return true;
    }
    if (Pressed(Key(CProfiles::kCharacterMenu))) {
        LoadCharacterMenu(false);
        return true;
    }
    // Needs the keys to be on, unlike the screen keys above.
    if (acceptKeys && Pressed(Key(CProfiles::kAction)) && worldMap) worldMap->UseArea();
    // An area used may have left the map for a location: the hero then stands
    // in its zone, no longer the map's to move.
    if (state == kGameMap && !screens.IsOpen(kScreenSpellBook) && worldMap) worldMap->UpdateHero();
    return false;
}

void CDVGame::UpdateCutSceneState() {
    if (acceptKeys && (Pressed(Key(CProfiles::kMenu)) || Pressed(Key(CProfiles::kCancel)))) {
        CaptureAndFade(2.0f, 0x00FFFFFFu);
        EndCutScene();
    }
}

void CDVGame::EndCutScene() {
    if (rtAnimation) rtAnimation->End();
    rtAnimation.reset();
    // Marks the cut scene's timeline action as finished at the current time.
    if (CAction* action = GetTimeline().FindAction(rtAnimationActionId)) GetTimeline().SetFinishTime(action, ei.time);
    rtAnimationActionId = -1;
    // Goes back to the state saved by StartRTAnimation.
    state = returnState;
}

bool CDVGame::HandleScreenKeys() {
    // Not during a conversation, as the menu and character keys: the talk
    // stays on the frozen frame under the inventory and the party's
    // portraits over it.
    if (state == kGameWorld && acceptKeys && Pressed(Key(CProfiles::kInventory)) && !screens.Modal() &&
        !screens.IsOpen(kScreenConversation)) {
        LoadInventory();
        return true;
    }
    const bool book = screens.IsOpen(kScreenSpellBook);
    if (state == kGameWorld || state == kGameFight || state == kGameMap) {
        // The spell book key opens the book and also closes it, as do menu and cancel.
        if (!book && Pressed(Key(CProfiles::kSpellBook))) {
            LoadSpellBook();
            return true;
        }
        if (book && (Pressed(Key(CProfiles::kSpellBook)) || Pressed(Key(CProfiles::kMenu)) ||
                     Pressed(Key(CProfiles::kCancel)))) {
            CloseSpellBook();
            return true;
        }
    }
    const bool map = screens.IsOpen(kScreenMapToMap);
    if (!map && Pressed(Key(CProfiles::kMap))) {
        LoadMapToMap();
        return true;
    }
    // The map view stays open while its key is held. Letting go of the key, or pressing action,
    // menu or cancel, closes it.
    if (map && (Released(Key(CProfiles::kMap)) || Pressed(Key(CProfiles::kAction)) || Pressed(Key(CProfiles::kMenu)) ||
                Pressed(Key(CProfiles::kCancel)))) {
        CloseMapToMap();
        return true;
    }
    return false;
}

bool CDVGame::UpdateOpenScreens() {
    if (screens.IsOpen(kScreenSpellBook)) {
        screens.Update(kScreenSpellBook);
        return true;
    }
    const bool shop = screens.IsOpen(kScreenShop) && !screens.IsOpen(kScreenProperties);
    // The shop is skipped on the frame a screen was opened. With the inventory over it, the
    // inventory is updated instead.
    if (!screens.openedThisFrame && shop) {
        if (screens.IsOpen(kScreenInventory)) {
            screens.Update(kScreenInventory);
        } else {
            ShowCursor(true);
            screens.Update(kScreenShop);
        }
    }
    if (screens.IsOpen(kScreenInventory)) screens.Update(kScreenInventory);
    if (screens.IsOpen(kScreenProperties)) {
        ShowCursor(true);
        screens.Update(kScreenProperties);
    }
    if (screens.IsOpen(kScreenInGameMenu)) screens.Update(kScreenInGameMenu);
    // The conversation updates only when no shop or properties screen is over it and its keys are
    // enabled.
    if (screens.IsOpen(kScreenConversation) && !screens.IsOpen(kScreenShop) && !screens.IsOpen(kScreenProperties) &&
        acceptKeysInConversation)
        screens.Update(kScreenConversation);
    return false;
}

void CDVGame::EndFight() {
    ShowCursor(false);
    // The state goes back first, so GameOver below can still replace it with kGameOver.
    state = stateBeforeFight;
    // A battle without a result (a side had no fighters) pays nothing: no
    // end-of-fight scripts, no level-ups, no loot; only the way back.
    const bool decided = !fight || !fight->EndedWithoutResult();
    if (decided) CallProgramFunction(GetProgram(2), "__OnBeforeFightEnd");
    if (fight && fight->HeroDefeated()) {
        GameOver();
        fight->ClearParticipants();
        return;
    }
    if (fight) fight->RemoveComradesFightPerks();
    if (decided) CallGameFunction("__TryLevelUp");
    // A fight ended by escape gives no loot, and the game keeps the loot inventory alive in
    // `loot`.
    if (fight && decided && !fight->EndedByEscape()) {
        // The game owns the loot until its shop closes.
        if (std::unique_ptr<IGameInventory> spoils = fight->MakeLoot()) {
            loot = std::move(spoils);
            LoadShopMenu(loot.get());
        }
    }
    if (fight) fight->ClearParticipants();
    // A value of -1 means no world clock was saved, so the current time is used instead.
    if (savedWorldClock == -1.0) savedWorldClock = ei.time;
    ei.SetTimeBack(savedWorldClock);
    ei.ResetTimer();
    // After the clock is restored, the map or the zone (falling back to its location) gets its
    // fight-end hook.
    if (state == kGameMap) {
        if (worldMap) worldMap->ReturnFromFight();
    } else if (state == kGameWorld) {
        ombric::CProgram* zoneProgram = world.zone ? world.zone->GetProgram() : nullptr;
        if (zoneProgram && zoneProgram->FindFunction("OnFightEnd"))
            CallProgramFunction(zoneProgram, "OnFightEnd");
        else if (world.location)
            CallProgramFunction(world.location->GetProgram(), "OnFightEnd");
    }
}

void CDVGame::StartRTAnimation(std::unique_ptr<IGameRTAnimation> animation, int32_t actionId) {
    // The action of a cut scene being replaced is finished, and the old animation ended, before
    // the new one takes over.
    if (CAction* action = GetTimeline().FindAction(rtAnimationActionId)) GetTimeline().SetFinishTime(action, ei.time);
    rtAnimationActionId = actionId;
    if (rtAnimation) rtAnimation->End();
    rtAnimation = std::move(animation);
    // Starting over a running animation keeps the old return state. If that state was itself the
    // animation state, it falls back to the world.
    if (state != kGameRTAnimation)
        returnState = state;
    else if (returnState == kGameRTAnimation)
        returnState = kGameWorld;
    state = kGameRTAnimation;
}

void CDVGame::GameOver() {
    screens.Remake(kScreenGameOver);
    // The game-over screen's clock starts here (the screen itself comes with the screens).
    gameOverTime = ei.time;
    state = kGameOver;
}

void CDVGame::GameFinished() {
    // Unlike GameOver, this neither remakes the screen nor resets gameOverTime; it only
    // initialises the existing screen again.
    if (IGameScreen* over = screens.Get(kScreenGameOver)) over->Init();
    state = kGameOver;
}
