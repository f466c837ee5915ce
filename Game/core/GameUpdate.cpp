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
#include "framework/LogFile.h"

namespace {

constexpr int kF1 = 59, kF5 = 63, kF6 = 64, kF9 = 67, kF11 = 87, kF12 = 88, kGrave = 41;

bool Pressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }
bool Released(int key) { return kwick::input.KeyJustReleased(static_cast<unsigned char>(key)); }
int Key(CProfiles::EAction action) {
    return gProfiles.keys[static_cast<size_t>(action)];
}
void ShowCursor(bool show) { ScreenParts().ShowCursor(show); }

void BeginBlack() {
    if (IDirect3DDevice9* device = ei.pd3dDevice) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
    }
}

}  // namespace

float NextBlurWeight(float weight, double frozenFor, double frameTime) {
    if (frozenFor <= 1.0) return weight;
    return std::min(0.4f, weight + static_cast<float>(frameTime * 0.1));
}

std::array<std::pair<float, float>, 4> BlurOffsets(double t) {
    using std::numbers::pi;
    const auto f = [](double v) { return static_cast<float>(2.0 * v); };
    return {{{f(std::cos(t)), f(std::sin(pi * t / 2))},
             {-f(std::cos(t)), f(std::sin(pi * t / 2))},
             {f(std::cos(pi * t / 3)), f(std::sin(pi * t / 4))},
             {f(std::cos(pi * t / 3)), -f(std::sin(pi * t / 4))}}};
}

void CDVGame::Render() {
    if (frameSkip > 0) {
        --frameSkip;
        return;
    }
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (ModalForRender()) {
        ei.SetTime2();
        if (device) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            device->BeginScene();
            device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF8F8F8Fu);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
            if (hasMaterials)
                Render2DTexturedRectangle(blurredBackMaterial, -0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 0.75f, true);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        }
        const double frozenFor = ei.time2 - lastUnfrozenTime;
        if (frozenFor > 1.0) {
            blurWeight = NextBlurWeight(blurWeight, frozenFor, ei.timeDelta2);
            if (device && hasMaterials) {
                const uint32_t alpha = static_cast<uint32_t>(std::lround(blurWeight * 255.0f));
                const uint32_t grey = static_cast<uint32_t>(std::lround(0.558 * 255.0));
                device->SetRenderState(D3DRS_TEXTUREFACTOR, alpha << 24 | grey << 16 | grey << 8 | grey);
                for (const auto& [dx, dy] : BlurOffsets(ei.time2)) {
                    const D3DXVECTOR2 p0(-0.5f + std::max(dx, 0.0f), -0.5f + std::max(dy, 0.0f));
                    const D3DXVECTOR2 uv0(std::max(-dx, 0.0f) / 1024.0f, std::max(-dy, 0.0f) / 1024.0f);
                    Render2DTexturedRectangle(blurredBackMaterial, p0, D3DXVECTOR2(p0.x + 1024.0f, p0.y + 768.0f), uv0,
                                              D3DXVECTOR2(uv0.x + 1.0f, uv0.y + 0.75f), true);
                }
            }
        }
        if (device) device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    } else {
        UpdateMaterialColours(ei.time);
        switch (state) {
        case kGameWorld:
            RenderWorld();
            if (open[kScreenConversation] && screens[kScreenConversation]) screens[kScreenConversation]->Render(0, 0);
            break;
        case kGameRTAnimation:
            BeginBlack();
            ei.SetTime();
            if (rtAnimation && !rtAnimation->Update()) {
                rtAnimation->End();
                rtAnimation.reset();
                if (CAction* action = GetTimeline().FindAction(rtAnimationActionId)) GetTimeline().SetFinishTime(action, ei.time);
                rtAnimationActionId = -1;
                state = returnState;
            }
            break;
        case kGameFight:
            if (fight) fight->Render();
            break;
        case kGameMap:
            if (worldMap) worldMap->Render();
            if (open[kScreenConversation] && screens[kScreenConversation]) screens[kScreenConversation]->Render(0, 0);
            break;
        case kGameOver:
            BeginBlack();
            if (screens[kScreenGameOver]) screens[kScreenGameOver]->Render(0, 0);
            break;
        default:
            break;
        }
        ei.SetTime2();
        lastUnfrozenTime = ei.time2;
        blurWeight = 0.0f;
        ClearOverheadTexts();
    }
    if (open[kScreenShop] && !open[kScreenProperties] && screens[kScreenShop]) screens[kScreenShop]->Render(0, 0);
    for (EGameScreen screen : {kScreenInventory, kScreenProperties, kScreenInGameMenu})
        if (open[screen] && screens[screen]) screens[screen]->Render(0, 0);
}

int32_t CDVGame::RenderWorld() {
    BeginBlack();
    if (!open[kScreenInGameMenu] && !open[kScreenInventory]) ei.SetTime();
    if (!currentZone) return 1;
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (device) device->SetRenderState(D3DRS_AMBIENT, currentZone->GetAmbient());
    currentZone->UpdateScroll();
    if (currentLocation) currentLocation->UpdateSoundChannels();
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
    std::vector<IGameCharacter*> characters;
    for (uint32_t i = 0; i < node->NumChildren(); ++i)
        if (IGameCharacter* character = CharacterOfNode(node->GetChild(i))) characters.push_back(character);
    for (IGameCharacter* character : characters)
        if (character != hero || !open[kScreenConversation]) character->UpdateFrame();
}

void CDVGame::Update() {
    CollectGarbageIfNeeded();
    if (messageShown) {
        if (Pressed(Key(CProfiles::kMenu)) || Pressed(Key(CProfiles::kAction))) NextTutorialMessage();
        return;
    }
    const bool screenOpen = ScreenOpenForUpdate();
    screenOpenedThisFrame = false;
    if (Pressed(kF1)) {
        CallMenuScriptHook(true);
        return;
    }
    if (Pressed(kF12) && !screenOpen) RequestScreenshot();

    if ((state == kGameWorld || state == kGameMap) && acceptKeys && !screenOpen && !open[kScreenConversation]) {
        if (Pressed(kF5)) {
            SaveService().QuickSave();
            return;
        }
        if (Pressed(kF6)) {
            SaveService().SaveNamedByTime();
            return;
        }
        if (Pressed(kF9)) {
            SaveService().QuickLoad();
            return;
        }
    }
    if ((state == kGameWorld || state == kGameMap) && acceptKeys && !screenOpen && !open[kScreenConversation] &&
        Pressed(kF11)) {
        bool& high = GameHost().Settings().highResolution;
        high = !high;
        ShowConsoleText(high ? "henceforward high resolution" : "henceforward low resolution");
        GameHost().SetTextureDetail();
        return;
    }

    const bool conversation = open[kScreenConversation];
    if (!screenOpen && (state == kGameWorld || state == kGameFight || state == kGameMap)) {
        GetTimeline().Update(ei.time);
        if (conversation != open[kScreenConversation]) {
            kwick::input.ResetKeyboard();
            return;
        }
    }
    if (!screenOpen) {
        switch (state) {
        case kGameWorld:
            if (currentZone) UpdateZoneCharacters();
            if (currentZone && !open[kScreenConversation] && acceptKeys) {
                if (activePointPause > 0)
                    --activePointPause;
                else
                    ProcessActivePoints();
                // An event sent the hero to the world map.
                if (state == kGameMap) break;
            }
            if (!open[kScreenConversation]) {
                if (Pressed(Key(CProfiles::kMenu))) {
                    LoadInGameMenu();
                    return;
                }
                if (Pressed(Key(CProfiles::kCharacterMenu))) {
                    LoadCharacterMenu(false);
                    return;
                }
            }
            break;
        case kGameFight:
            if (Pressed(Key(CProfiles::kMenu))) {
                LoadInGameMenu();
                return;
            }
            if (Pressed(Key(CProfiles::kInventory)) && fight && fight->CanOpenInventory()) {
                LoadInventory();
                return;
            }
            if (fight && !fight->Update()) EndFight();
            break;
        case kGameMap:
            if (!open[kScreenSpellBook]) ei.SetTime();
            if (!open[kScreenConversation]) {
                if (Pressed(Key(CProfiles::kMenu))) {
                    LoadInGameMenu();
                    return;
                }
                if (Pressed(Key(CProfiles::kInventory))) {
                    LoadInventory();
                    return;
                }
                if (Pressed(Key(CProfiles::kCharacterMenu))) {
                    LoadCharacterMenu(false);
                    return;
                }
                if (acceptKeys && Pressed(Key(CProfiles::kAction)) && worldMap) worldMap->UseArea();
                if (!open[kScreenSpellBook] && worldMap) worldMap->UpdateHero();
            }
            break;
        case kGameOver:
            gSoundManager.FadeOutStreams();
            if (screens[kScreenGameOver]) screens[kScreenGameOver]->Update();
            break;
        case kGameRTAnimation:
            if (acceptKeys && (Pressed(Key(CProfiles::kMenu)) || Pressed(Key(CProfiles::kCancel)))) {
                CaptureAndFade(2.0f, 0x00FFFFFFu);
                if (rtAnimation) rtAnimation->End();
                rtAnimation.reset();
                if (CAction* action = GetTimeline().FindAction(rtAnimationActionId)) GetTimeline().SetFinishTime(action, ei.time);
                rtAnimationActionId = -1;
                state = returnState;
            }
            break;
        default:
            if (gLog) gLog->Log("game action switch error\n");
            break;
        }
    }
    if (state == kGameWorld && acceptKeys && Pressed(Key(CProfiles::kInventory)) && !open[kScreenInGameMenu] &&
        !open[kScreenInventory] && !open[kScreenProperties] && !open[kScreenShop]) {
        LoadInventory();
        return;
    }
    if (state == kGameWorld || state == kGameFight || state == kGameMap) {
        if (!open[kScreenSpellBook] && Pressed(Key(CProfiles::kSpellBook))) {
            LoadSpellBook();
            return;
        }
        if (open[kScreenSpellBook] && (Pressed(Key(CProfiles::kSpellBook)) || Pressed(Key(CProfiles::kMenu)) ||
                                       Pressed(Key(CProfiles::kCancel)))) {
            CloseSpellBook();
            return;
        }
    }
    if (!open[kScreenMapToMap] && Pressed(Key(CProfiles::kMap))) {
        LoadMapToMap();
        return;
    }
    if (open[kScreenMapToMap] && (Released(Key(CProfiles::kMap)) || Pressed(Key(CProfiles::kAction)) ||
                                  Pressed(Key(CProfiles::kMenu)) || Pressed(Key(CProfiles::kCancel)))) {
        CloseMapToMap();
        return;
    }
    if (open[kScreenSpellBook]) {
        if (screens[kScreenSpellBook]) screens[kScreenSpellBook]->Update();
        return;
    }
    if (!screenOpenedThisFrame && open[kScreenShop] && !open[kScreenProperties]) {
        if (open[kScreenInventory]) {
            if (screens[kScreenInventory]) screens[kScreenInventory]->Update();
        } else {
            ShowCursor(true);
            if (screens[kScreenShop]) screens[kScreenShop]->Update();
        }
    }
    if (open[kScreenInventory] && screens[kScreenInventory]) screens[kScreenInventory]->Update();
    if (open[kScreenProperties]) {
        ShowCursor(true);
        if (screens[kScreenProperties]) screens[kScreenProperties]->Update();
    }
    if (open[kScreenInGameMenu] && screens[kScreenInGameMenu]) screens[kScreenInGameMenu]->Update();
    if (open[kScreenConversation] && !open[kScreenShop] && !open[kScreenProperties] && acceptKeysInConversation &&
        screens[kScreenConversation])
        screens[kScreenConversation]->Update();
    if (GameHost().ExitToTitle() && state != kGameRTAnimation) RequestExitToMainMenu();
    if (Pressed(kGrave) && console) console->ShowHistory();
}

void CDVGame::EndFight() {
    ShowCursor(false);
    state = stateBeforeFight;
    CallProgramFunction(GetProgram(2), "__OnBeforeFightEnd");
    if (fight && fight->HeroDefeated()) {
        GameOver();
        fight->ClearParticipants();
        return;
    }
    if (fight) fight->RemoveComradesFightPerks();
    CallGameFunction("__TryLevelUp");
    if (fight && !fight->EndedByEscape()) {
        // The game owns the loot until its shop closes.
        if (std::unique_ptr<IGameInventory> spoils = fight->MakeLoot()) {
            loot = std::move(spoils);
            LoadShopMenu(loot.get());
        }
    }
    if (fight) fight->ClearParticipants();
    if (savedWorldClock == -1.0) savedWorldClock = ei.time;
    ei.SetTimeBack(savedWorldClock);
    ei.ResetTimer();
    if (state == kGameMap) {
        if (worldMap) worldMap->ReturnFromFight();
    } else if (state == kGameWorld) {
        ombric::CProgram* zoneProgram = currentZone ? currentZone->GetProgram() : nullptr;
        if (zoneProgram && zoneProgram->FindFunction("OnFightEnd"))
            CallProgramFunction(zoneProgram, "OnFightEnd");
        else if (currentLocation)
            CallProgramFunction(currentLocation->GetProgram(), "OnFightEnd");
    }
}

void CDVGame::StartRTAnimation(std::unique_ptr<IGameRTAnimation> animation, int32_t actionId) {
    if (CAction* action = GetTimeline().FindAction(rtAnimationActionId)) GetTimeline().SetFinishTime(action, ei.time);
    rtAnimationActionId = actionId;
    if (rtAnimation) rtAnimation->End();
    rtAnimation = std::move(animation);
    if (state != kGameRTAnimation)
        returnState = state;
    else if (returnState == kGameRTAnimation)
        returnState = kGameWorld;
    state = kGameRTAnimation;
}

void CDVGame::GameOver() {
    screens[kScreenGameOver] = ScreenParts().MakeScreen(kScreenGameOver);
    if (screens[kScreenGameOver]) screens[kScreenGameOver]->Init();
    // The game-over screen's clock starts here (the screen itself comes with the screens).
    gameOverTime = ei.time;
    state = kGameOver;
}

void CDVGame::GameFinished() {
    if (screens[kScreenGameOver]) screens[kScreenGameOver]->Init();
    state = kGameOver;
}
