/*
 * Checks that events polled through kwick::input also reach the window hook set with
 * dvinput::SetWindowEventHook, in queue order and once each. Record turns each event into a Seen
 * pair for comparison, and its context pointer is the vector it fills. Each test sets the hook
 * before CreateInput.
 */
#include <vector>

#include "KeywickFixture.h"

namespace {

struct Seen {
    Uint32 type;
    int detail;  // the window event, the key's scan code or the button
};

bool operator==(const Seen& a, const Seen& b) { return a.type == b.type && a.detail == b.detail; }

void PrintTo(const Seen& s, std::ostream* out) {
    *out << "{0x" << std::hex << s.type << ", " << std::dec << s.detail << "}";
}

// Keeps one number per event kind: the window event ID, the key's scancode or the pressed button.
// Other kinds, such as SDL_QUIT, record 0.
void Record(const SDL_Event& event, void* context) {
    int detail = 0;
    if (event.type == SDL_WINDOWEVENT) detail = event.window.event;
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) detail = event.key.keysym.scancode;
    if (event.type == SDL_MOUSEBUTTONDOWN) detail = event.button.button;
    static_cast<std::vector<Seen>*>(context)->push_back({event.type, detail});
}

}  // namespace

TEST_F(KeywickTest, PolledEventsReachTheWindowLayerInOrder) {
    std::vector<Seen> seen;
    dvinput::SetWindowEventHook(Record, &seen);
    CreateInput();

    // A video blocks the main loop and polls only the input: the window still hears of everything.
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Button(SDL_BUTTON_LEFT, true);
    Key(DIK_SPACE, true);
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    kwick::input.GetInput();

    const std::vector<Seen> expected = {
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST}, {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT},        {SDL_KEYDOWN, SDL_SCANCODE_SPACE},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE},      {SDL_QUIT, 0},
    };
    EXPECT_EQ(seen, expected);
    // Peeking with a null array counts the events still queued, so 0 means the poll drained SDL's
    // queue completely.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

TEST_F(KeywickTest, TheWindowLayerPumpsForTheInputToo) {
    std::vector<Seen> seen;
    dvinput::SetWindowEventHook(Record, &seen);
    CreateInput();
    // The main loop takes the events first; the keys still reach the next poll.
    Key(DIK_UP, true);
    Motion(400, 300, 5, 0);
    // The window layer's pump hands both events to the hook now. The later GetInput still reads
    // the key and the motion, but the count staying at 2 shows that it does not hand them to the
    // hook a second time.
    dvinput::PumpEvents();
    EXPECT_EQ(seen.size(), 2u);
    kwick::input.GetInput();
    EXPECT_TRUE(kwick::input.KeyJustPressed(DIK_UP));
    EXPECT_EQ(kwick::input.MouseDeltaX(), 5);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(KeywickTest, PumpingFromInsideTheHookDoesNothing) {
    struct Context {
        int calls = 0;
    } context;
    dvinput::SetWindowEventHook(
        [](const SDL_Event&, void* c) {
            ++static_cast<Context*>(c)->calls;
            kwick::input.GetInput();  // a window handler that polls
        },
        &context);
    CreateInput();
    Key(DIK_A, true);
    Key(DIK_B, true);
    kwick::input.GetInput();
    // Two key events give exactly two hook calls, so the GetInput made inside the hook takes no
    // events of its own.
    EXPECT_EQ(context.calls, 2);
}
