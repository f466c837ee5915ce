// The game's 2D layer: the console, the frame capture, fades and screenshots.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Game/core/DVGame.h"
#include "Game/gui/MenuTexture.h"
#include "Game/gui/ScrollWindow.h"
#include "engine3D/core/AnimatedSprite.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/ReCreator.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "platform/d3d/d3dx9tex.h"

namespace {

// Maps a 0 to 1 value to a byte, rounding and clamping. For example, 0.5 gives lround(127.5) =
// 128, and 1.2 gives 255.
uint8_t Channel(float value) { return static_cast<uint8_t>(std::clamp(std::lround(value * 255.0f), 0L, 255L)); }

// Does nothing when there is no material manager or the material id is not found.
void SetMaterialTexture(uint32_t material, IDirect3DBaseTexture9* texture) {
    if (!ei.mats) return;
    if (CMaterial* m = ei.mats->GetNoRef(material)) m->SetTexture(0, texture);
}

// Draws the cross-fade material over the frame with this texture factor.
void DrawCrossFade(uint32_t material, uint32_t factor) {
    // Point filtering with no mip filter, and no depth test, copy the captured frame texel for
    // pixel. Everything is reset to linear filtering, depth on and a white factor afterwards.
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return;
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    // The -0.5 offset lines texel centres up with pixel centres in Direct3D 9. The texture is
    // 1024x1024 but holds a 1024x768 frame, so only its top 0.75 is used.
    Render2DTexturedRectangle(material, -0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 0.75f, true);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
}

}  // namespace

// A channel is w·1 + (1 − w)·colour. With toColour, p = 0 gives white, which leaves the frame
// unchanged, and p = 1 gives the fade colour. For opaque black at p = 0.25, w = 0.75, so red = 191
// and alpha stays 255. A fade from colour runs the same mix the other way.
uint32_t FadeFactor(const CDVGame::TFade& fade, float p, bool toColour) {
    const float w = toColour ? 1.0f - p : p;  // the share of white
    const auto mix = [w](float c) { return Channel(w + (1.0f - w) * c); };
    return uint32_t(mix(fade.alpha)) << 24 | uint32_t(mix(fade.red)) << 16 | uint32_t(mix(fade.green)) << 8 |
           uint32_t(mix(fade.blue));
}

// Without a device, nothing is ended or presented.
void PresentFrame() {
    if (IDirect3DDevice9* device = ei.pd3dDevice) {
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
}

void CDVGame::Render2D() {
    IDirect3DDevice9* device = ei.pd3dDevice;
    // The sleep overlay lasts 4 seconds. Keys are turned back on at its end only if the sleep
    // asked for that.
    if (sleep.running) {
        sleep.elapsed += static_cast<float>(ei.timeDelta);
        if (sleep.elapsed > 4.0f) {
            sleep.running = false;
            if (sleep.enableKeys) AcceptKeys(true);
        }
        if (device) {
            if (ei.mats) ei.mats->DisableTextures();
            device->SetRenderState(D3DRS_ZENABLE, FALSE);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            // Only the top byte is set, so the overlay is black at this alpha.
            const uint32_t alpha = Channel(SleepAlpha(sleep.elapsed));
            Render2DColoredRectangleAtPos(alpha << 24, -0.5f, -0.5f, 1024.0f, 768.0f);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            device->SetRenderState(D3DRS_ZENABLE, TRUE);
        }
    }
    if (console) console->Render();
    // The frame is copied here, after the sleep overlay and the console are drawn, so both appear
    // in the captured or saved image.
    if (captureRequest || screenshotRequest) {
        const double now = ei.time;
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* level = nullptr;
        if (device && renderTexture && SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
            SUCCEEDED(renderTexture->GetSurfaceLevel(0, &level))) {
            D3DSURFACE_DESC desc{};
            back->GetDesc(&desc);
            const RECT rect{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
            // The copy keeps the back buffer's size and puts the frame in the top-left corner of
            // the render texture.
            device->StretchRect(back, &rect, level, &rect, D3DTEXF_NONE);
        }
        if (level) level->Release();
        if (back) back->Release();
        if (screenshotRequest)
            SaveScreenshot(CDirLoader::GetNextFreeFileName("dvShot", ".bmp", 3, screenshotDirectory), 1024, 768,
                           D3DXIFF_BMP);
        // The clock is set back to the value read before the copy and save, and the timer is
        // reset.
        ei.SetTimeBack(now);
        ei.ResetTimer();
        captureRequest = false;
        screenshotRequest = false;
    }
    // While a modal screen or a conversation is open, fades neither advance nor draw.
    const bool modal = screens.Modal() || screens.IsOpen(kScreenConversation);
    for (const bool toColour : {true, false}) {
        bool& running = toColour ? fade.toColour : fade.fromColour;
        if (!running || modal) continue;
        const float now = static_cast<float>(ei.time);
        // A fade starts at its first frame (FLT_MAX until then); one whose
        // start lies ahead of a clock set back by a load starts anew.
        if (fade.start > now) fade.start = now;
        // For example, duration 2, start 10 and now 11 give p = 0.5. A zero duration gives p = 2,
        // which ends the fade on this frame.
        const float p = fade.duration > 0.0f ? (now - fade.start) / fade.duration : 2.0f;
        if (p > 1.0f) {
            running = false;
            continue;
        }
        if (hasMaterials) DrawCrossFade(crossFadeMaterial, FadeFactor(fade, p, toColour));
    }
    RenderPartyPortraits();
    // The received-items window is drawn only outside fights and when no modal screen is open.
    if (state != kGameFight && !screens.Modal())
        if (IGameScreen* received = screens.Get(kScreenReceivedItems)) received->Render(0, 0);
    screens.RenderIfOpen(kScreenSpellBook);
    GameHost().RenderMessage();
    if (messageShown) {
        if (messageWindow) messageWindow->Render(0, 0);
        // The icon is drawn above the hero's head by the characters.
        if (messageWantsUseIcon && !messageUseIconLoopSet && useIcon) {
            useIcon->SetLoop(9, 13, 6.0f, CAnimatedSprite::pingPong, CAnimatedSprite::crossFade);
            messageUseIconLoopSet = true;
        }
        if (messageWantsKeysPicture && keysPicture) {
            keysPicture->hidden = keysPicture->fadingIn = keysPicture->fadingOut = false;
            messageKeysPicturePlaced = true;
            // The picture is centred with its bottom edge at y = 758. For example, a
            // 200-pixel-wide picture is drawn at x = 412.
            keysPicture->Render((1024 - keysPicture->displaySize[0]) / 2, 758 - keysPicture->displaySize[1]);
        }
    } else {
        messageUseIconLoopSet = false;
    }
    if (spellDescription && spellDescription->visible && screens.IsOpen(kScreenSpellBook))
        spellDescription->Render(0, 0);
    screens.RenderIfOpen(kScreenMapToMap);
    if (keysPicture) {
        // While keys are disabled the picture fades in if hidden; otherwise it fades out, unless a
        // fade is already under way.
        if (KeysDisabled()) {
            if (keysPicture->hidden) keysPicture->FadeIn(1.0, 0xFF0000u, 0.0, 0.0);
        } else if (!keysPicture->hidden && !keysPicture->fadingOut && !keysPicture->fadingIn) {
            keysPicture->FadeOut(0.5, 0xFF0000u, 0.0, 0.0);
        }
        // The fade state still updates above, but the picture is not drawn over the shop or during
        // a fight.
        if (!screens.IsOpen(kScreenShop) && state != kGameFight)
            keysPicture->Render((1024 - keysPicture->displaySize[0]) / 2, 758 - keysPicture->displaySize[1]);
    }
    if (tutorialArrow) tutorialArrow->Render(0, 0);
    ScreenParts().RenderCursor();
}

void CDVGame::RenderPartyPortraits() {
    // Portraits show outside modal screens, fights and game over, and also during a conversation,
    // but only if the party has members.
    const bool shown =
        ((!screens.Modal() && state != kGameFight && state != kGameOver) || screens.IsOpen(kScreenConversation)) &&
        numParty > 0;
    std::vector<CTexture*> pictures{partyFrame.get()};
    for (IGameCharacter* member : party) pictures.push_back(member ? member->GetPortrait() : nullptr);
    for (CTexture* picture : pictures) {
        if (!picture) continue;
        if (shown) {
            if (picture->hidden || picture->fadingOut) picture->FadeIn(0.0, 0xFF0000u, 0.5, 0.0);
        } else if (!picture->hidden && !picture->fadingOut) {
            picture->FadeOut(0.0, 0xFF0000u, 0.0, 0.0);
        }
    }
    // Nothing is drawn while a fade to colour runs, though the fade state above has already been
    // set.
    if (fade.toColour) return;
    for (size_t i = 1; i <= party.size(); ++i) {
        CTexture* portrait = party[i - 1] ? party[i - 1]->GetPortrait() : nullptr;
        if (!portrait) continue;
        // Slot i is placed from the right edge, using the portrait's own width. A 100-pixel
        // portrait in slot 2 puts its frame at x = 824 and the portrait at (843, 38) inside it.
        const int w = portrait->displaySize[0] * static_cast<int>(i);
        if (partyFrame) partyFrame->Render(1024 - w, 0);
        portrait->Render(1043 - w, 38);
    }
}

void CDVGame::StartFadeToColor(IDirect3DBaseTexture9* texture, float duration, uint32_t colour) {
    // A request made while a fade to colour runs is ignored. The colour is read as ARGB.
    if (fade.toColour) return;
    fade.alpha = float((colour >> 24) & 0xFF) / 255.0f;
    fade.red = float((colour >> 16) & 0xFF) / 255.0f;
    fade.green = float((colour >> 8) & 0xFF) / 255.0f;
    fade.blue = float(colour & 0xFF) / 255.0f;
    fade.duration = duration;
    // FLT_MAX makes Render2D set the start at the fade's first drawn frame.
    fade.start = FLT_MAX;
    fade.toColour = true;
    crossFadeTexture = texture;
    if (hasMaterials) SetMaterialTexture(crossFadeMaterial, texture);
}

// A capture is requested so that the render texture holds the current frame to fade from.
void CDVGame::StartFadeFromColor(float duration, uint32_t colour) {
    RequestCapture();
    // This clears any running fade to colour so that StartFadeToColor accepts the request; its own
    // toColour is then cleared again and the fade is marked as running from colour.
    fade.toColour = false;
    StartFadeToColor(renderTexture, duration, colour);
    fade.toColour = false;
    fade.fromColour = true;
}

void CDVGame::CaptureAndFade(float duration, uint32_t colour) {
    // The check comes before RequestCapture, so an ignored fade asks for no capture.
    if (fade.toColour) return;
    RequestCapture();
    StartFadeToColor(renderTexture, duration, colour);
}

void CDVGame::FadeIn(float duration) { CaptureAndFade(duration, 0xFF000000u); }

void CDVGame::FadeOut(float duration) { StartFadeFromColor(duration, 0xFF000000u); }

// Scales the captured frame in the render texture into a new width×height target and saves it. It
// returns false without a device or render texture, or when any step fails.
bool CDVGame::SaveScreenshot(const std::string& path, uint32_t width, uint32_t height, int32_t format) {
    if (gLog) gLog->Log("Saving screenshot %s\n", path.c_str());
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device || !renderTexture) return false;
    IDirect3DSurface9* source = nullptr;
    IDirect3DSurface9* surface = nullptr;
    bool saved = false;
    if (SUCCEEDED(renderTexture->GetSurfaceLevel(0, &source)) &&
        SUCCEEDED(device->CreateRenderTarget(width, height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &surface,
                                             nullptr))) {
        // The captured frame fills the texture's corner of the back buffer's size.
        D3DSURFACE_DESC back{};
        // These 1024x768 values are used when the back buffer cannot be read.
        back.Width = 1024;
        back.Height = 768;
        IDirect3DSurface9* backBuffer = nullptr;
        if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
            backBuffer->GetDesc(&back);
            backBuffer->Release();
        }
        const RECT rect{0, 0, static_cast<LONG>(back.Width), static_cast<LONG>(back.Height)};
        // If the filtered stretch fails, the copy is retried unfiltered.
        if (FAILED(device->StretchRect(source, &rect, surface, nullptr, D3DTEXF_LINEAR)))
            device->StretchRect(source, &rect, surface, nullptr, D3DTEXF_NONE);
        saved = SUCCEEDED(
            D3DXSaveSurfaceToFileA(path.c_str(), static_cast<D3DXIMAGE_FILEFORMAT>(format), surface, nullptr, nullptr));
    }
    if (surface) surface->Release();
    if (source) source->Release();
    return saved;
}

void CDVGame::ReleaseDeviceResources() {
    WorldParts().ReleaseShadowResources();
    // All eight texture stages are unbound before the render texture is dropped.
    if (IDirect3DDevice9* device = ei.pd3dDevice)
        for (DWORD stage = 0; stage < 8; ++stage) device->SetTexture(stage, nullptr);
    DropRenderTexture();
    gGlobalRecreator.UnCreate();
}

void CDVGame::DropRenderTexture() {
    crossFadeTexture = nullptr;
    if (hasMaterials) {
        // The texture manager holds the texture for the materials: it goes with their last use.
        SetMaterialTexture(crossFadeMaterial, nullptr);
        SetMaterialTexture(blurredBackMaterial, nullptr);
    } else if (renderTexture) {
        renderTexture->Release();
    }
    renderTexture = nullptr;
}

// The render target is 1024x1024 in the default pool, enough for a 1024x768 frame. If creation
// fails it stays null, and captures and screenshots are then skipped.
void CDVGame::RestoreDeviceResources() {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (device && !renderTexture &&
        FAILED(device->CreateTexture(1024, 1024, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                     &renderTexture, nullptr)))
        renderTexture = nullptr;
    if (ei.mats) {
        // The blurred-back material is created on the first pass; afterwards only its texture is
        // rebound to the new render target.
        if (!hasMaterials) {
            auto material = std::make_unique<CMaterial>();
            material->SetName("blurred back");
            material->SetScriptFile("VIzodu.mtl");
            if (renderTexture) material->AddTexture(renderTexture);
            blurredBackMaterial = ei.mats->Add(std::move(material));
        } else {
            SetMaterialTexture(blurredBackMaterial, renderTexture);
        }
    }
    if (hasMaterials) gGlobalRecreator.Create();
    WorldParts().CreateShadowResources();
}
