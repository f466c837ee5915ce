/*
 * Implements the GUI fixture's helpers: handlers that record dispatcher traffic and answer the
 * settings handshake, TFontSpec, which builds a synthetic font's metrics text and TGA image, and
 * GuiTest's setup and teardown. SetUp writes the two material scripts and installs the test log
 * and the application double as globals. Files are then written, Start makes the engine and opens
 * a scene, and TearDown ends that scene, delivers pending messages, drops the fonts before
 * clearing gMenuBase, and closes sound only if WriteWidgetSounds opened it.
 */
#include "GuiFixture.h"

#include <filesystem>

#include "Game/media/FSoundManager.h"
#include "framework/Messages.h"
#include "platform/fsound/fsound.h"
#include "platform/fsound/fsound_output.h"
#include "tests/support/SoundFixtures.h"

const char* const menuMaterialScript =
    "pass {\n"
    "  TEX = 0 0\n"
    "  RS = D3DRS_ALPHABLENDENABLE 1\n"
    "  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
    "  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n"
    "  RS = D3DRS_CULLMODE 1\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n"
    "  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_COLORARG2 D3DTA_TFACTOR\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_MODULATE\n"
    "  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAARG2 D3DTA_TFACTOR\n"
    "}\n";

void SettingsHandler::HandleMessage(CMessage* message) {
    seen.push_back(message->name);
    // Binds only a message with the known name that carries a slot. It stores the address of this
    // handler's own field, so the widget reads and writes the handler's value directly, and the
    // handler must outlive the widget.
    if (auto* m = dynamic_cast<CTrackBarMessage*>(message); m && m->name == "musicVolume" && m->slot)
        *m->slot = &musicVolume;
    if (auto* m = dynamic_cast<CCheckBoxMessage*>(message); m && m->name == "alwaysRun" && m->slot)
        *m->slot = &alwaysRun;
}

void MessageLog::HandleMessage(CMessage* message) {
    // For example, a window message named "Return" with number 0 for window "owner" is logged as
    // "Return 0 -> owner".
    if (auto* w = dynamic_cast<const CWindowMessage*>(message))
        seen.push_back(w->name + " " + std::to_string(w->number) + " -> " + w->windowName);
    else
        seen.push_back(message->name);
}

std::vector<std::string> MessageLog::Take() {
    // Dispatches first so that queued messages land in `seen` before it is handed over.
    gMessageDispatcher.Dispatch();
    std::vector<std::string> out;
    // The swap leaves `seen` empty, so the next Take returns only messages delivered after this
    // one.
    out.swap(seen);
    return out;
}

TFontSpec::TFontSpec() {
    for (int c = 0; c < 256; ++c) {
        // Widths cycle through 4 to 12: code 0 gets 4, code 8 gets 12, and code 9 gets 4 again.
        // Overlaps are 1 for odd codes and 0 for even ones.
        widths[c] = 4 + c % 9;  // 4 to 12 texels
        overlaps[c] = c % 2;
    }
}

uint32_t TFontSpec::Texel(int x, int y) const {
    // With 16 x 12 cells, texel (37, 30) lies in glyph (30 / 12) * 16 + 37 / 16 = 34, at (5, 6)
    // inside its cell.
    const int code = (y / cellHeight) * 16 + x / cellWidth;
    const int gx = x % cellWidth, gy = y % cellHeight;
    // Continuing the example: glyph 34's width is 4 + 34 % 9 = 11 > 5, and (5 + 6 + 34) % 3 = 0,
    // so that texel is opaque white.
    return gx < widths[code] && GlyphTexel(code, gx, gy) ? 0xFFFFFFFF : 0x00000000;
}

void GuiTest::SetUp() {
    MaterialFixture::SetUp();
    Write("default0.mtl", "pass {\n}\n");
    Write("DVMenuTransparent.mtl", menuMaterialScript);
    // Saved so that TearDown can restore the program's log after the test.
    savedLog = gLog;
    gLog = &log;
    gMenuBase = &app;
    ei.time2 = 0.0;
}

void GuiTest::TearDown() {
    // Ends the scene only when Start made an engine, matching the BeginScene there.
    if (engine) device->EndScene();
    // Pending messages are delivered while the fonts and gMenuBase are still in place.
    gMessageDispatcher.Dispatch();
    fonts.clear();
    // app.fonts holds raw pointers into `fonts`, so both lists are cleared together.
    app.fonts.clear();
    gMenuBase = nullptr;
    gKeyProfile = nullptr;
    gLog = savedLog;
    if (soundOpen) {
        FSOUND_Close();
        gSoundManager.Update(true);
        gSoundManager.ReleaseAll();
        // Detaches the loader that WriteWidgetSounds attached.
        CTestMedia::Current().files = nullptr;
    }
    MaterialFixture::TearDown();
}

void GuiTest::Start() {
    StartEngine();
    Control()->SetDrawRecordLimit(4096);
    device->BeginScene();
}

std::vector<dv::d3d::DrawRecord> GuiTest::TakeDraws() {
    // Copies, then clears, so each call returns only the draws made since the previous call.
    std::vector<dv::d3d::DrawRecord> draws = Control()->Draws();
    Control()->ClearDraws();
    return draws;
}

std::string TFontSpec::Metrics() const {
    std::string out = std::to_string(cellHeight) + "\n";
    for (int c = 0; c < 256; ++c)
        out += Fmt("%d %d %d %d\n", (c % 16) * cellWidth, (c / 16) * cellHeight, widths[c], overlaps[c]);
    return out;
}

void GuiTest::WritePictures(std::initializer_list<TPictureFile> pictures) {
    for (const TPictureFile& p : pictures)
        Write(std::string("menu/default/") + p.name + ".tga", SolidTga(p.width, p.height, 0xFFFFFFFF));
}

std::string TFontSpec::Tga() const {
    // With the default cells this is a 256 x 192 image, sampled texel by texel through Texel.
    return MakeTga(TextureWidth(), TextureHeight(), 32, [this](int x, int y) { return Texel(x, y); });
}

void GuiTest::WriteFont(const std::string& path, const TFontSpec& desc) {
    Write(path + ".dvfnt", desc.Metrics());
    Write(path + "_dvfnt.tga", desc.Tga());
}

menu::CMenuFont* GuiTest::AddFont(const std::string& name) {
    fonts.push_back(std::make_unique<menu::CMenuFont>());
    // Load must return 0, and it needs the engine made by Start. The font's index in the
    // application is its position in the order of AddFont calls.
    EXPECT_EQ(0, fonts.back()->Load(name)) << name;
    app.fonts.push_back(fonts.back().get());
    return fonts.back().get();
}

void GuiTest::WriteWidgetSounds() {
    std::filesystem::create_directories(data.path / "sounds");
    // 2205 samples at the 22050 Hz used below last 0.1 s.
    const std::vector<float> silence(2205, 0.0f);  // 0.1 s
    for (const char* name : {"sounds/enter.wav", "sounds/moveIn.wav"})
        ASSERT_TRUE(soundfix::WriteSound(data / name, 22050, 1, silence)) << name;
    dvsound::SetOutput(dvsound::Output::Loopback);
    gSoundManager.Init(nullptr);
    CTestMedia::Current().files = loader.get();
    soundOpen = true;
}

bool GuiTest::Played(FSoundSample& sound) {
    // A negative channel means the sound never started. The channel is reset to -1 so that the
    // next call reports only a new play.
    const bool played = sound.channel >= 0 && FSOUND_IsPlaying(sound.channel);
    sound.channel = -1;
    return played;
}

TQuad GlyphQuad(const dv::d3d::DrawRecord& draw, int i) {
    // Each glyph uses six vertices starting at i * 6. Vertex 0 is the top-left corner and vertex 2
    // the bottom-right one; glyph 3, for example, reads vertices 18 and 20.
    const auto& tl = draw.Vertex<TVertexPosrhwColTex>(UINT(i * 6));
    const auto& br = draw.Vertex<TVertexPosrhwColTex>(UINT(i * 6 + 2));
    return {tl.x, tl.y, br.x, br.y, tl.u, tl.v, br.u, br.v};
}
