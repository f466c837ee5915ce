/*
 * Runs the title menu: a two-layer background fading in, the menu's buttons, and three child
 * windows (a load list, the credits and a screenshot list). Init makes both background materials
 * before the layout and the children, and the destructor releases them by id. Update draws a whole
 * frame, then handles input. If the host shows a message, only that message's keys count.
 * Otherwise it handles the focus keys, quick load and the return to the credits, and then the
 * children update.
 */
#include "Game/screens/TitleScreen.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "Common/Keywick/Input.h"
#include "Game/core/DVApp.h"
#include "Game/core/Services.h"
#include "Game/core/Profiles.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "Game/media/FSoundManager.h"
#include "Game/screens/Credits.h"
#include "Game/screens/MouseCursor.h"
#include "Game/screens/SaveScreenMakers.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/D3DStateSnapshot.h"
#include "engine3D/materials/Materials.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"

namespace {

bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

// A material of the textures and the script in the engine's store; 0 without a store.
uint32_t MakeMaterial(const std::string& name, std::initializer_list<const char*> textures, const char* script) {
    if (!ei.mats) return 0;
    auto material = std::make_unique<CMaterial>();
    material->SetName(name);
    for (const char* file : textures)
        if (material->AddTextureFromFile(file) != 0 && gLog) gLog->LogError("Title screen: no texture %s.\n", file);
    material->SetScriptFile(script);
    return ei.mats->Add(material.release());
}

struct TOverlayVertex {
    // Screen-space positions with two sets of texture coordinates, eight floats in all, hence 32
    // bytes.
    static constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_TEX2;
    float x, y, z, rhw;
    float u0, v0, u1, v1;
};
static_assert(sizeof(TOverlayVertex) == 32);

// The screen's corners shifted by half a pixel, in strip order: bottom-right, top-right,
// bottom-left, top-left; the still coordinates use the texture's full width and its top three
// quarters.
constexpr float kCorners[4][2] = {{1023.5f, 767.5f}, {1023.5f, -0.5f}, {-0.5f, 767.5f}, {-0.5f, -0.5f}};
constexpr float kStillCoords[4][2] = {{1.0f, 0.75f}, {1.0f, 0.0f}, {0.0f, 0.75f}, {0.0f, 0.0f}};

bool statesLogged = false;

}  // namespace

CDVMenu::CDVMenu() : CWindow("menu.mnu"), profileDirectory([] { return gProfiles.GetProfileDirectory(); }) {}

CDVMenu::~CDVMenu() {
    if (!ei.mats) return;
    for (uint32_t material : {stillMaterial, movingMaterial})
        if (material) ei.mats->Release(material);
}

int CDVMenu::Init() {
    stillMaterial = MakeMaterial("menuBack1", {"menuBack1.tga"}, "diffuse.mtl");
    movingMaterial = MakeMaterial("menuBack2", {"menuBack2.tga", "fractal.tga"}, "DVMenuBack.mtl");
    const int result = CWindow::Init();
    CWindow* load = AddWindow(MakeSaveScreen(ESaveScreen::kLoad));
    CDVCredits* credits = AddWindow(std::make_unique<CDVCredits>());
    CWindow* screenshots = AddWindow(MakeSaveScreen(ESaveScreen::kScreenshot));
    load->parentName = credits->parentName = name;
    for (CWindow* child : {load, static_cast<CWindow*>(credits), screenshots}) child->Init();
    load->Refresh();
    gSoundManager.PlayMusic("menu");
    return result;
}

CDVCredits* CDVMenu::Credits() const {
    const int index = CreditsIndex();
    return index < int(windows.size()) ? dynamic_cast<CDVCredits*>(windows[size_t(index)]) : nullptr;
}

uint32_t CDVMenu::FadeAlpha(double seconds) {
    // The fade runs over three seconds: 1.5 gives 0.5, which rounds to 128; negative times give 0
    // and three or more give 255.
    const double f = std::clamp(seconds / 3.0, 0.0, 1.0);
    return uint32_t(std::lround(f * 255.0));
}

void CDVMenu::OverlayTexCoords(double t, float (&uv)[4][2]) {
    D3DXMATRIX rotation, scaling, m;
    D3DXMatrixRotationZ(&rotation, float(-0.05 * t));
    // The moving layer turns by 0.05 radians per unit of t, scales between 0.5 and 1.3 and drifts
    // by up to 1 in u and v; at t = 0 the corner (1, 0.75) maps to (1.4, 1.675).
    const float s = float((std::sin(0.5 * t) + 1.0) * 0.4 + 0.5);
    D3DXMatrixScaling(&scaling, s, s, s);
    m = rotation * scaling;
    m._41 = float((std::sin(0.3 * t) + 1.0) / 2.0);
    m._42 = float((std::cos(0.23 * t) + 1.0) / 2.0);
    for (int i = 0; i < 4; ++i) {
        const float u = kStillCoords[i][0], v = kStillCoords[i][1];
        uv[i][0] = u * m._11 + v * m._21 + m._41;
        uv[i][1] = u * m._12 + v * m._22 + m._42;
    }
}

void CDVMenu::DrawBackground() {
    IDirect3DDevice9* device = ei.pd3dDevice;
    const double t = ei.time;
    // The start is taken on the first call even without a device, so the fade counts from the
    // first frame.
    if (startTime < 0.0f) startTime = float(t);
    if (!device) return;
    const DWORD factor = FadeAlpha(t - startTime) << 24;
    // Setting a material undoes the last one's states: these go after it.
    auto flat = [device, factor](uint32_t material) {
        if (ei.mats) ei.mats->Set(material, 0);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    };
    flat(stillMaterial);
    Render2DTexturedRectangle(stillMaterial, -0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 0.75f, false);

    float moving[4][2];
    OverlayTexCoords(t, moving);
    TOverlayVertex quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i] = {kCorners[i][0],     kCorners[i][1],     0.0f,         1.0f,
                   kStillCoords[i][0], kStillCoords[i][1], moving[i][0], moving[i][1]};
    flat(movingMaterial);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetFVF(TOverlayVertex::FVF);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TOverlayVertex));
    // Depth testing and writing are turned back on for what is drawn after the background.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

bool CDVMenu::QuickLoad() {
    // A missing file, or one whose save name does not read, returns false with nothing posted;
    // otherwise a "loadGame" message is posted with the path.
    const std::string path = (profileDirectory ? profileDirectory() : std::string()) + "/quick.sav";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    try {
        SaveService().ReadSaveName(path);
    } catch (const std::exception& failure) {
        if (gLog) gLog->LogError("The quick save %s does not read: %s\n", path.c_str(), failure.what());
        return false;
    }
    gMessageDispatcher.Post(std::make_unique<CAppMessage>("loadGame", 0, path));
    return true;
}

void CDVMenu::Update(int, int) {
    ClearAndBeginScene();
    ei.SetTime();
    DrawBackground();
    Render(0, 0);
    // A message raised here (a start or a load that failed) stays over the
    // title until the menu or action key takes it away; the title takes no
    // keys meanwhile.
    if (IGameHost& host = GameHost(); host.MessageShown()) {
        const KeyProfile& keys = MenuKeys();
        if (JustPressed(keys.GetMenuKey()) || JustPressed(keys.GetActionKey()))
            host.CloseMessage();
        else
            host.RenderMessage();
        if (cursor) cursor->Render();
        return;
    }
    // Left and right move the focus only while no child window is open.
    if (!HasActiveSubMenu()) {
        const KeyProfile& keys = MenuKeys();
        if (JustPressed(keys.GetLeftKey())) FocusPrevious();
        if (JustPressed(keys.GetRightKey())) FocusNext();
    }
    if (JustPressed(kQuickLoadKey) && QuickLoad()) return;
    if (IGameHost& host = GameHost(); host.ExitToTitle()) {
        host.SetExitToTitle(false);
        // A return to the title, flagged by the host, is handled once and opens the credits.
        LoadSubMenu(CreditsIndex());
    }
    // The windows lie at the screen's origin, as they were drawn above: a
    // list that draws itself in its update (the load screen) stays in place.
    CWindow::Update(0, 0);
    if (cursor) cursor->Render();
    // Once per run, the device's states are logged against a default snapshot, on the first frame
    // with both a device and a log.
    if (!statesLogged && ei.pd3dDevice && gLog) {
        statesLogged = true;
        LogD3DStatesDifference(CD3DStateSnapshot(), CD3DStateSnapshot(ei.pd3dDevice), *gLog);
    }
}

void CDVMenu::OnMouseMove(const POINT& position) {
    if (cursor) cursor->SetPosition(position.x, position.y);
    CWindow::OnMouseMove(position);
}

void CDVMenu::LoadSubMenu(int index) {
    CWindow::LoadSubMenu(index);
    // Nothing more happens unless the requested child actually became the active one; child 1 then
    // gets its second button focused, and the credits start over.
    if (!HasActiveSubMenu() || activeSubMenu != index) return;
    CWindow* child = windows[size_t(index)];
    if (index == 1 && child->dynamics.size() > 1) child->SetFocus(1);
    if (index == CreditsIndex())
        if (CDVCredits* credits = Credits()) credits->Restart();
}
