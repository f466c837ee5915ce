#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Game/media/FSound.h"
#include "tests/support/TestMedia.h"
#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "framework/LogFile.h"
#include "framework/MessageDispatcher.h"
#include "tests/support/MaterialTestSupport.h"

// The application as the toolkit sees it: a text table, fonts by index, a
// language and the detail settings.
class TestApp : public MenuBase {
public:
    std::string GetText(const std::string& id) override {
        auto it = texts.find(id);
        return it == texts.end() ? "ERROR" : it->second;
    }
    menu::CMenuFont* GetFont(int index) override {
        if (fonts.empty()) return nullptr;
        return index < 0 || index >= int(fonts.size()) ? fonts[0] : fonts[size_t(index)];
    }
    int GetLanguage() override { return language; }
    double GetTextureDetail() override { return textureDetail; }
    double GetMenuTextureDetail() override { return menuTextureDetail; }
    double GetFontDetail() override { return fontDetail; }

    std::map<std::string, std::string> texts;
    std::vector<menu::CMenuFont*> fonts;
    int language = -1;
    double textureDetail = 0, menuTextureDetail = 0, fontDetail = 0;
};

// Answers the settings handshake as the application does: binds the names it
// knows to its own settings.
class SettingsHandler : public CHandler {
public:
    SettingsHandler() { gMessageDispatcher.Register(this); }
    ~SettingsHandler() { gMessageDispatcher.Unregister(this); }
    void HandleMessage(CMessage* message) override;

    int musicVolume = 80;
    bool alwaysRun = false;
    std::vector<std::string> seen;  // names of every message delivered
};

// Records every message delivered by the dispatcher: its name, or
// "name n -> window" for a window message.
class MessageLog : public CHandler {
public:
    MessageLog() { gMessageDispatcher.Register(this); }
    ~MessageLog() { gMessageDispatcher.Unregister(this); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;
    void HandleMessage(CMessage* message) override;
    // Dispatches the queue, then hands over what was delivered since the last call.
    std::vector<std::string> Take();

    std::vector<std::string> seen;
};

// The glyphs of a generated font: glyph c lies in cell (c % 16, c / 16) of
// cellWidth x cellHeight texels; its texels are opaque white where
// GlyphTexel(c, x, y) says so, transparent black elsewhere.
struct TFontSpec {
    int cellWidth = 16;
    int cellHeight = 12;
    int widths[256];
    int overlaps[256];

    TFontSpec();
    static bool GlyphTexel(int code, int x, int y) { return (x + y + code) % 3 == 0; }
    int TextureWidth() const { return 16 * cellWidth; }
    // The metrics file: cell height, then x y width overlap per code.
    std::string Metrics() const;
    int TextureHeight() const { return 16 * cellHeight; }
    // The glyph texture as 32-bit ARGB rows.
    uint32_t Texel(int x, int y) const;
    // The glyph texture as a 32-bit TGA file.
    std::string Tga() const;
};

// A null device, an engine over a data folder, the application double, the
// program log written to a file of the test's own, and a menu material script.
// Files are written with Write, then Start() indexes them and makes the engine.
class GuiTest : public MaterialFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Indexes the files written so far, makes the engine and begins a scene.
    void Start();
    std::string GameLog() const { return ReadFile(logDir / "log.txt"); }
    // The draws since the last call.
    std::vector<dv::d3d::DrawRecord> TakeDraws();

    struct TPictureFile {
        const char* name;
        int width, height;
    };
    // Writes each as "menu/default/<name>.tga" in opaque white.
    void WritePictures(std::initializer_list<TPictureFile> pictures);
    // Writes folder/name.dvfnt and folder/name_dvfnt.tga.
    void WriteFont(const std::string& path, const TFontSpec& desc);
    // A font of the application (index in the order made); loaded after Start().
    menu::CMenuFont* AddFont(const std::string& name);
    // Writes "enter.wav" and "moveIn.wav" and opens the sound layer on its loopback output.
    void WriteWidgetSounds();
    // Whether the sound played since the last call.
    static bool Played(FSoundSample& sound);

    TestApp app;
    TempDir logDir;
    CLogFile log{logDir / "log.txt", true};
    CLogFile* savedLog = nullptr;
    std::vector<std::unique_ptr<menu::CMenuFont>> fonts;
    bool soundOpen = false;
    // No application: sound files come from the data folder once
    // WriteWidgetSounds wrote them.
    CTestMedia media;
};

// The menu material as the game's data gives it: the texture modulated by the
// texture factor, blended by its alpha, drawn from both sides.
extern const char* const menuMaterialScript;

// The corner positions of a quad's vertices, for comparing draws.
struct TQuad {
    float left, top, right, bottom;
    float u0, v0, u1, v1;
};
// The quad drawn by the six vertices of glyph i of a font draw.
TQuad GlyphQuad(const dv::d3d::DrawRecord& draw, int i);
