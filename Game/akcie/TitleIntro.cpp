#include "Game/akcie/TitleIntro.h"

#include <memory>

#include "Common/Keywick/Input.h"
#include "Game/akcie/ActionRTAnimation.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/media/FSoundManager.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "platform/input/KeyCodes.h"

namespace {

struct TTitleIntro {
    int32_t animId = 0;
    std::string music;
    std::unique_ptr<IGameRTAnimation> animation;
    bool finished = false;

    // True while the intro holds the title back.
    bool Frame() {
        if (!animation) {
            try {
                animation = MakeRTAnimation(animId);
            } catch (const CExceptionBase& error) {
                if (gLog) gLog->LogError("The intro could not start: %s\n", error.what());
            }
            if (!animation) return false;
            gSoundManager.StopMusic(music);
            gSoundManager.PlayMusic(music);
        }
        if (kwick::input.KeyJustPressed(DIK_ESCAPE) || kwick::input.KeyJustPressed(DIK_SPACE)) return false;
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
        return goesOn;
    }
    void Finish() {
        if (animation) animation->End();
        animation.reset();
        finished = true;
    }
};

}  // namespace

void InstallTitleIntro(CDVApp& app, int32_t animId, const std::string& music) {
    auto intro = std::make_shared<TTitleIntro>();
    intro->animId = animId;
    intro->music = music;
    auto build = app.work.buildTitle;
    app.work.buildTitle = [intro, build](CDVApp& a) {
        if (!intro->finished && a.engine) {
            if (intro->Frame()) return;
            intro->Finish();
        }
        if (build) build(a);
    };
}
