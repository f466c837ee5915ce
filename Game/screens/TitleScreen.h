#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Game/gui/Window.h"

class CDVApp;
class CDVCredits;
class CDVCursor;

// The title screen ("menu.mnu"): an animated two-layer background under the
// menu, with the load screen, the credits and the screenshot viewer as
// submenus, the menu music, the application's cursor and the quick-load key.
class CDVMenu : public CWindow {
public:
    CDVMenu();
    ~CDVMenu() override;

    int Init() override;
    // One frame: background, menu, keys, quick load, the credits request and
    // the cursor. Begins the scene; the caller ends and presents it.
    void Update(int mouseX, int mouseY) override;
    void OnMouseMove(const POINT& position) override;
    void LoadSubMenu(int index) override;

    // The overlay's second texture coordinates at engine time t, in the
    // order of its four vertices (bottom right, top right, bottom left, top left).
    static void OverlayTexCoords(double t, float (&uv)[4][2]);
    // The alpha of both layers t seconds after the first frame.
    static uint32_t FadeAlpha(double seconds);

    // Submenu numbers of the children this screen adds.
    int LoadMenuIndex() const { return layoutWindows; }
    int CreditsIndex() const { return layoutWindows + 1; }
    CDVCredits* Credits() const;

    // Not owned; null draws none.
    CDVCursor* cursor = nullptr;
    // The current profile's folder (without a trailing separator).
    std::function<std::string()> profileDirectory;

    static constexpr int kQuickLoadKey = 0x43;  // F9

private:
    void DrawBackground();
    // F9: "loadGame" of the profile's quick save when it reads; true when posted.
    bool QuickLoad();

    uint32_t stillMaterial = 0;
    uint32_t movingMaterial = 0;
    float startTime = -1.0f;
};

// The title screen while it exists, else null (the current environment's
// screens hold it).
CDVMenu* GetTitleScreen();
