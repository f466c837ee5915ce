/*
 * Plays the intro one frame per call. The first frame makes the animation and starts its music;
 * each frame then clears to black, advances the engine time and the animation, and presents.
 * Finish ends the animation and marks the intro over, so later Frame calls answer false at once.
 */
#include "Game/akcie/TitleIntro.h"

#include <memory>

#include "Common/Keywick/Input.h"
#include "Game/akcie/ActionRTAnimation.h"
#include "Game/core/DVGame.h"
#include "Game/media/FSoundManager.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "platform/input/KeyCodes.h"

CTitleIntro::CTitleIntro(int32_t animId, std::string music) : animId(animId), music(std::move(music)) {}

CTitleIntro::~CTitleIntro() = default;

bool CTitleIntro::Frame() {
    if (finished) return false;
    if (!animation) {
        try {
            animation = MakeRTAnimation(animId);
        } catch (const CExceptionBase& error) {
            if (gLog) gLog->LogError("The intro could not start: %s\n", error.what());
        }
        // A thrown error and a null result both skip the intro.
        if (!animation) {
            Finish();
            return false;
        }
        gSoundManager.StopMusic(music);
        gSoundManager.PlayMusic(music);
    }
    if (kwick::input.KeyJustPressed(DIK_ESCAPE) || kwick::input.KeyJustPressed(DIK_SPACE)) {
        Finish();
        return false;
    }
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (device) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
    }
    ei.SetTime();
    const bool goesOn = animation->Update();
    if (device) {
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // An animation that reports it is over is ended here, before false is returned.
    if (!goesOn) Finish();
    return goesOn;
}

void CTitleIntro::Finish() {
    if (animation) animation->End();
    animation.reset();
    finished = true;
}
