/*
 * Checks the menu widgets through the draws they record, the messages they post and the sounds
 * they play. It covers hit testing with a margin, sizing from picture and caption, hiding and
 * transparency, layout loading, per-state pictures, focus and press behaviour, caption colouring
 * and objects with several captions. The Widget fixture writes pictures whose widths identify each
 * state, a 16-pixel font and two caption strings. Its Render helper reduces the recorded draws to
 * picture widths and caption colours and positions. A last test reads the default key profile and
 * a player override through the base class.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Common/Proptree/Proptree.h"
#include "Game/gui/Bars.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/DynamicObject.h"
#include "Game/gui/StaticObject.h"
#include "GuiFixture.h"
#include "framework/Messages.h"

namespace {

using dv::d3d::DrawRecord;

// Widgets with pictures of distinct sizes: "button" 40 x 20, "button_active"
// 42 x 20, "button_enter" 44 x 20; "lone" has no state pictures, "half" only
// "half_active"; font 0 is the generated one, without a Light variant.
class Widget : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Each state picture has its own width, so a drawn quad's width tells which one was used;
        // "lone" and "half" test the fallback when state pictures are missing.
        WritePictures({{"button", 40, 20},
                       {"button_active", 42, 20},
                       {"button_enter", 44, 20},
                       {"lone", 40, 20},
                       {"half", 40, 20},
                       {"half_active", 42, 20}});
        TFontSpec desc;
        desc.cellHeight = 16;
        // A 16-pixel cell; with the line gap of 3 set below, a caption line is 13 pixels high in
        // the size checks.
        WriteFont("fonts/default/plain", desc);
        WriteWidgetSounds();
        // String ids 1 and 2 are the captions the tests give their objects.
        app.texts["MENU_001"] = "Play";
        app.texts["MENU_002"] = "Take all";
        Start();
        // Added after Start; the 3 set here is the line gap the hit-test and size cases refer to.
        AddFont("plain")->SetSpacing(0, 3);
    }
    // Widths of the pictures (quads of 4 vertices) drawn, and the colours of the text vertices.
    struct Drawn {
        std::vector<float> pictures;
        std::vector<uint32_t> textColours;
        std::vector<float> textLefts;
    };
    Drawn Render(CStaticObject& object, int x = 0, int y = 0) {
        Control()->ClearDraws();
        object.Render(x, y);
        Drawn out;
        for (const DrawRecord& d : TakeDraws()) {
            // Textured quads without colour are pictures, recorded by the x distance from vertex 0
            // to vertex 2. Coloured textured vertices are text, recorded once per draw record by
            // the first vertex's colour and left edge.
            if (d.fvf == TVertexPosrhwTex::FVF) {
                out.pictures.push_back(d.Vertex<TVertexPosrhwTex>(2).x - d.Vertex<TVertexPosrhwTex>(0).x);
            } else if (d.fvf == TVertexPosrhwColTex::FVF) {
                out.textColours.push_back(d.Vertex<TVertexPosrhwColTex>(0).colour);
                out.textLefts.push_back(d.Vertex<TVertexPosrhwColTex>(0).x);
            }
        }
        return out;
    }
};

TEST_F(Widget, HitTestsGrowByTheMarginAndKeepCornersOnly) {
    // A 40 × 20 button at (100, 50): with a 9-pixel margin its box spans x 91 to 149 and y 41 to
    // 79, and the cases probe its inside, its corners and its left edge between them.
    CStaticObject plain("button", 100, 50, 0);
    ASSERT_EQ(0, plain.Init());
    CStaticObject captioned("button", 100, 50, 1);
    ASSERT_EQ(0, captioned.Init());  // "Play" with line gap 3
    CTrackBar bar("button", 100, 50, 0);
    bar.Init();
    struct Case {
        CStaticObject* object;
        POINT point;
        int margin;
        bool hit;
    } cases[] = {
        {&plain, {95, 60}, 9, true},    // 5 pixels left of the picture
        {&plain, {91, 60}, 9, false},   // on the left edge, halfway down
        {&plain, {91, 41}, 9, true},    // the top left corner
        {&plain, {149, 79}, 9, true},   // the bottom right corner
        {&plain, {150, 60}, 9, false},  // beyond
        {&plain, {100, 50}, 0, true},     {&plain, {100, 60}, 0, false},
        {&captioned, {91, 44}, 9, true},                              // the top lies 3 lower
        {&captioned, {95, 43}, 9, false}, {&bar, {95, 45}, 9, true},  // a track bar's top uses the line gap...
        {&bar, {95, 44}, 9, false},       {&bar, {95, 87}, 9, true},  // ...and its bottom lies 9 lower
        {&bar, {95, 88}, 9, false},
    };
    // The bar's cases rely on its caption using font 0 and that font's line gap of 3.
    bar.text.SetFont(app.fonts[0]);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(c.hit, c.object->HitTest(c.point, c.margin)) << "case " << i;
    }
}

TEST_F(Widget, SizeGrowsFromPictureAndCaptionOnly) {
    // No "nothing" picture exists, so Init returns 1 and the width stays 0.
    CStaticObject missing("nothing", 0, 0, 1);
    EXPECT_EQ(1, missing.Init());
    EXPECT_EQ(0, missing.width);
    // Only the caption can size it: "Play" sets the width and one 13-pixel line the height, and
    // UpdateSize reports the change.
    EXPECT_TRUE(missing.UpdateSize());
    EXPECT_EQ(33, missing.width);   // "Play": 12 + 4 + (11 - 1) + (8 - 1)
    EXPECT_EQ(13, missing.height);  // 16 less the line gap

    // Caption id 0 gives no text, so UpdateSize leaves a size smaller than the picture as it is
    // and reports no change.
    CStaticObject silent("button", 0, 0, 0);
    silent.Init();
    silent.width = silent.height = 5;  // smaller than the picture
    EXPECT_FALSE(silent.UpdateSize());
    EXPECT_EQ(5, silent.width);
}

TEST_F(Widget, HiddenObjectsAndTransparency) {
    CStaticObject object("button", 10, 10, 1);
    object.Init();
    EXPECT_EQ(1u, Render(object).pictures.size());
    object.Hide();
    EXPECT_TRUE(Render(object).pictures.empty());
    EXPECT_TRUE(Render(object).textColours.empty());
    object.Show();

    // The texture factor's bytes are the opacity times 255: 0.5 gives 0x80 for the picture, and
    // the caption's 0.2 gives 0.8 × 255 = 204 = 0xCC.
    object.SetTransparency(0.5);
    Control()->ClearDraws();
    object.Render(0, 0);
    const std::vector<DrawRecord> draws = TakeDraws();
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(0x80808080u, draws[0].states.Render(D3DRS_TEXTUREFACTOR));
    EXPECT_EQ(0xCCCCCCCCu, draws[1].states.Render(D3DRS_TEXTUREFACTOR));  // 0.2 for the caption

    // Even hidden, the coloured rectangle is drawn: one untextured record with blending on, and
    // the blend state is off again after the render.
    CColoredObject shade("", 5, 6, 30, 40, 0x80FF0000);
    shade.Init();
    shade.Hide();
    Control()->ClearDraws();
    shade.Render(100, 100);
    const std::vector<DrawRecord> filled = TakeDraws();
    ASSERT_EQ(1u, filled.size());
    EXPECT_EQ(1u, filled[0].states.Render(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(0u, RS(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(nullptr, filled[0].textures[0]);
}

TEST_F(Widget, LoadsItsLayoutKeys) {
    // Section a sets every key; section b has an empty message type, which must produce no press
    // message.
    std::unique_ptr<CProptree> layout(CProptree::CreateFromString(
        "a {\n name = play\n textureName = button\n pos = 40 60\n stringId = 12\n textPos = 20 8\n"
        " texturePos = 1 2\n fontScale = 50\n fontId = 1\n textCenter = true\n textToRight = 1\n maxWidth = 90\n"
        " messageType = \"class CAppMessage\"\n messageText = NewGame\n messageNumber = 3\n}\n"
        "b {\n messageType = \"\"\n messageText = Nothing\n messageNumber = 0\n}\n"));
    ASSERT_TRUE(layout);
    menu::CButton button("", 0, 0, nullptr, 0, nullptr);
    button.Load(*layout->GetSection("a"));
    EXPECT_EQ("play", button.GetName());
    EXPECT_EQ("button", button.texture.GetName());
    EXPECT_EQ(40, button.position.x);
    EXPECT_EQ(60, button.layoutPosition.y);
    EXPECT_EQ(12, button.text.stringId);
    EXPECT_EQ(8, button.text.offset[1]);
    EXPECT_EQ(2, button.textureOffset.y);
    // fontScale is a percentage: 50 becomes 0.5 on the first axis, and the second stays 0.
    EXPECT_DOUBLE_EQ(0.5, button.text.scale[0]);
    EXPECT_DOUBLE_EQ(0.0, button.text.scale[1]);
    EXPECT_EQ(1, button.text.fontId);
    EXPECT_FALSE(button.text.centred);  // a word reads as false
    EXPECT_TRUE(button.text.rightAligned);
    EXPECT_EQ(90, button.text.maxWidth);
    // The message type string chooses the class created, here a CAppMessage carrying the text and
    // number.
    ASSERT_EQ(1u, button.GetPressMessages().size());
    auto* message = dynamic_cast<CAppMessage*>(button.GetPressMessages()[0].get());
    ASSERT_NE(nullptr, message);
    EXPECT_EQ("NewGame", message->name);
    EXPECT_EQ(3, message->number);

    CDynamicObject silent("", 0, 0, nullptr, 0, nullptr);
    silent.Load(*layout->GetSection("b"));
    EXPECT_TRUE(silent.GetPressMessages().empty());
}

TEST_F(Widget, EachStateShowsItsPictureOrTheOneBefore) {
    struct Case {
        const char* texture;
        float normal, focused, pressed;
    } cases[] = {{"button", 40, 42, 44}, {"lone", 40, 40, 40}, {"half", 40, 42, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        CDynamicObject object(c.texture, 0, 0, nullptr, 0, nullptr);
        EXPECT_EQ(0, object.Init());
        const float expected[3] = {c.normal, c.focused, c.pressed};
        for (int state = 0; state < 3; ++state) {
            object.SetState(state);
            EXPECT_EQ(std::vector<float>{expected[state]}, Render(object).pictures) << "state " << state;
        }
    }
}

TEST_F(Widget, PressesFocusesMessagesAndSounds) {
    MessageLog messages;
    enum Op { Focus, FocusQuiet, Unfocus, Press, PressAtPoint, Disable };
    struct Step {
        Op op;
        int state;
        std::vector<std::string> posted;
        bool focusSound, pressSound;
    };
    struct Case {
        const char* name;
        bool button;
        std::vector<Step> steps;
    } cases[] = {
        {"dynamic object",
         false,
         {{Focus, 1, {"focused"}, true, false},
          {Focus, 1, {"focused"}, true, false},
          {Press, 2, {"pressed"}, false, true},
          {Press, 1, {}, false, false},
          {PressAtPoint, 2, {"pressed"}, false, true},
          {Unfocus, 0, {"unfocused"}, false, false},
          {FocusQuiet, 1, {"focused"}, false, false}}},
        {"button",
         true,
         {{Press, 1, {"pressed"}, false, true},
          {Press, 1, {"pressed"}, false, true},
          {Focus, 1, {"focused"}, true, false}}},
        {"disabled", false, {{Disable, 0, {}, false, false}, {Press, 0, {}, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh messages; the raw press pointer checks at the end that the object
        // still holds that same message.
        auto press = std::make_unique<CMenuMessage>("pressed");
        const CMessage* pressMessage = press.get();
        auto focus = std::make_unique<CMenuMessage>("focused");
        std::unique_ptr<CDynamicObject> object;
        if (c.button)
            object = std::make_unique<menu::CButton>("button", 10, 10, std::move(press), 0, std::move(focus));
        else
            object = std::make_unique<CDynamicObject>("button", 10, 10, std::move(press), 0, std::move(focus));
        object->unfocusMessages.push_back(std::make_unique<CMenuMessage>("unfocused"));
        object->Init();
        // A dynamic object's second Press returns it from pressed (2) to focused (1) without
        // posting. PressAt (15, 15) lies inside the button at (10, 10), and SetFocused posts the
        // focus message without a sound. A button stays at 1 and posts on every press; a disabled
        // object stays at 0 and ignores presses.
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            switch (s.op) {
            case Focus: object->OnFocus(); break;
            case FocusQuiet: object->SetFocused(); break;
            case Unfocus: object->OnUnfocus(); break;
            case Press: object->Press(); break;
            case PressAtPoint: object->PressAt(POINT{15, 15}); break;
            case Disable: object->Disable(); break;
            }
            EXPECT_EQ(s.state, object->GetState());
            // Take empties the log, so each step sees only what it posted.
            EXPECT_EQ(s.posted, messages.Take());
            EXPECT_EQ(s.focusSound, Played(object->focusSound));
            EXPECT_EQ(s.pressSound, Played(object->pressSound));
        }
        // Posting hands out clones: the lists keep their messages.
        ASSERT_EQ(1u, object->GetPressMessages().size());
        EXPECT_EQ(pressMessage, object->GetPressMessages()[0].get());
    }
}

TEST_F(Widget, ActiveCaptionsAreColouredWithoutALightFont) {
    menu::CButton play("button", 10, 10, nullptr, 1, nullptr);
    // With caption offset 4 and picture offset 2, states 1 and 2 start the caption 2 pixels
    // further right: 13.5 against 15.5.
    play.text.offset[0] = 4;
    play.textureOffset = POINT{2, 0};
    play.Init();
    struct Case {
        int state;
        uint32_t colour;
        float left;  // the caption of an active widget starts at the picture
    } cases[] = {{0, 0xFFFFFFFF, 13.5f}, {1, 0xFFFF8080, 15.5f}, {2, 0xFF00FFFF, 15.5f}};
    // Active captions are recoloured only when drawn; text.colour stays white in every state.
    for (const Case& c : cases) {
        play.SetState(c.state);
        const Drawn d = Render(play);
        EXPECT_EQ(std::vector<uint32_t>{c.colour}, d.textColours) << c.state;
        EXPECT_EQ(std::vector<float>{c.left}, d.textLefts) << c.state;
        EXPECT_EQ(0xFFFFFFFFu, play.text.colour);
    }

    // A focused "Take" button shows its normal picture over the focused one, caption plain.
    menu::CButton take("button", 10, 10, nullptr, 2, nullptr);
    take.Init();
    take.SetState(1);
    const Drawn d = Render(take);
    EXPECT_EQ((std::vector<float>{42, 40}), d.pictures);
    EXPECT_EQ(std::vector<uint32_t>{0xFFFFFFFF}, d.textColours);
}

TEST_F(Widget, MultipleCaptionsSizeAndFade) {
    CMultipleDynamicObject row("lone", 0, 0, nullptr, 1, nullptr);
    row.texts.resize(2);
    row.texts[0].SetText("aaaaaaaaaa");  // 100 pixels
    row.texts[1].SetText("a\na");
    row.texts[1].offset[1] = 30;
    row.Init();
    // The widest caption sets the width; each of the two lines of texts[1] is 16 − 3 = 13 high,
    // below its 30-pixel offset.
    EXPECT_EQ(100, row.GetMaxTextWidth());
    row.UpdateSize();
    EXPECT_EQ(100, row.width);
    EXPECT_EQ(30 + 26, row.height);  // two lines of 16 - 3
    // The extra captions receive their own transparency (0.6 for 0.9) while the main caption keeps
    // 0.
    row.SetTransparency(0.9);
    EXPECT_DOUBLE_EQ(0.6, row.texts[0].transparency);
    EXPECT_DOUBLE_EQ(0.0, row.text.transparency);
    EXPECT_EQ(3u, Render(row).textColours.size());
}

}  // namespace

TEST(KeyProfileTest, AnswersBindingsThroughItsInterface) {
    const KeyProfile defaults;
    // Expected defaults in the order up, down, left, right, action, cancel, menu.
    const int expected[] = {200, 208, 203, 205, 28, 157, 1};
    const int answered[] = {defaults.GetUpKey(),    defaults.GetDownKey(),   defaults.GetLeftKey(),
                            defaults.GetRightKey(), defaults.GetActionKey(), defaults.GetCancelKey(),
                            defaults.GetMenuKey()};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(answered[i], expected[i]) << "role " << i;

    // A player's profile rebinds Up (to W); the menus read it through the base.
    struct PlayerProfile : KeyProfile {
        int GetUpKey() const override { return 0x11; }
    } player;
    // Calls through the base reference reach the override of GetUpKey, while the other roles keep
    // their defaults.
    const KeyProfile& profile = player;
    EXPECT_EQ(profile.GetUpKey(), 0x11);
    EXPECT_EQ(profile.GetDownKey(), 208);
}
