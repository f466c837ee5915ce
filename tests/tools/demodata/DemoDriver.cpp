/*
 * Runs the real game program inside tests over a generated demo folder. Open writes the demo data
 * and world and redirects the working folder, configuration and runtime folders, log, graphics
 * backend, script clock and random seed; Close puts each of these back. Run starts the program
 * with a callback that plays the test, and the app pointer that every input helper uses is set
 * only during that callback. Frame pumps window messages, moves the held timers by a fixed step,
 * runs one app frame and records the app and game state. The helpers Press, Click, Drag,
 * HoldUntil, Walk and Take are all built from Frame. CaptureGameState and the TGameState
 * comparison give a snapshot to compare across a save and a load.
 */
#include "DemoDriver.h"
#include "DemoLookups.h"
#include "WindowFocus.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "Game/app/GameAssembly.h"
#include "Game/akcie/Action3DShooter.h"
#include "Game/akcie/Action3DSpell.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/EffectRiver.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/D3DWindow.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/core/Quest.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/StartUp.h"
#include "Game/fight/Fight.h"
#include "Game/save/ConvQuestRecords.h"
#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "Game/save/ScriptRecords.h"
#include "Game/screens/AttributesScreen.h"
#include "Game/screens/FightMenu.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/MapOverview.h"
#include "Game/screens/MessageConsole.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/screens/ShopMenu.h"
#include "Game/screens/SpellBook.h"
#include "Game/screens/TextMenu.h"
#include "Game/screens/TitleScreen.h"
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
#include "Game/world/WorldParts.h"
#include "engine3D/core/eng_interface.h"
#include "framework/LogFile.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/core/DeviceCore.h"
#include "platform/gl/GLDevice.h"
#include "platform/input/InputPump.h"
#include "platform/window/Window.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"

namespace demoplay {

namespace fs = std::filesystem;

namespace {

// The program's globals as the save's "%script" block writes them.
std::string Globals(const ombric::CProgram* program) {
    // Globals are rendered through a text save, so states compare in exactly the form a save
    // writes them.
    CDVLoadSave save;
    save.BeginText();
    WriteScriptBlock(save, program);
    return save.EndText();
}

uint32_t WindowId(CDVApp& app) { return SDL_GetWindowID(dvinput::SdlWindow(app.GetWindowHandle())); }

}  // namespace

bool operator==(const TGameState& a, const TGameState& b) {
    // Positions may differ by up to 0.01 to allow for float drift; every other field must match
    // exactly.
    constexpr float kNear = 0.01f;
    return a.location == b.location && a.zone == b.zone && std::fabs(a.x - b.x) <= kNear &&
           std::fabs(a.y - b.y) <= kNear && a.items == b.items && a.money == b.money && a.quests == b.quests &&
           a.level == b.level && a.experience == b.experience && a.strength == b.strength && a.equipped == b.equipped &&
           a.conversations == b.conversations && a.variables == b.variables;
}

// Googletest calls this to print a TGameState in failure messages.
void PrintTo(const TGameState& state, std::ostream* out) {
    *out << "\n  location " << state.location << " zone " << state.zone << " at " << state.x << "," << state.y
         << "\n  money " << state.money << "\n  items:";
    for (const std::string& item : state.items) *out << " [" << item << "]";
    *out << "\n  quests:";
    for (const std::string& quest : state.quests) *out << " [" << quest << "]";
    *out << "\n  level " << state.level << " experience " << state.experience << " strength " << state.strength;
    *out << "\n  equipped:";
    for (const std::string& item : state.equipped) *out << " [" << item << "]";
    *out << "\n  conversations:\n" << state.conversations;
    for (const auto& [program, globals] : state.variables) *out << "\n  " << program << ":\n" << globals;
}

TGameState CaptureGameState() {
    TGameState state;
    // Without a running game the state stays default, with every field empty or zero.
    if (!gGame) return state;
    if (gGame->world.location) state.location = gGame->world.location->GetLocationId();
    state.zone = CDemoDriver::ZoneId();
    if (gGame->hero) {
        const TGroundPlace place = gGame->hero->GetGroundPlace();
        state.x = place.x;
        state.y = place.y;
    }
    // When the hero is not a CDVCharacter, money, level, items and equipment stay at their
    // defaults.
    if (const auto* hero = dynamic_cast<const CDVCharacter*>(gGame->hero.Get())) {
        state.money = hero->GetMoney();
        state.level = hero->level;
        state.experience = hero->GetExperience();
        state.strength = hero->GetStrength();
        for (const auto& item : hero->GetItemList())
            state.items.push_back(item->GetItemId() + " x " + std::to_string(item->GetCount()));
        // Items are sorted, so two inventories holding the same items in a different order compare
        // equal.
        std::sort(state.items.begin(), state.items.end());
        // Empty slots are skipped, and the slot number stays in each entry, so the same item in
        // another slot counts as a difference.
        for (int32_t slot = 0; slot < kEquipSlotCount; ++slot)
            if (const CDVItem* item = hero->GetEquippedItem(slot))
                state.equipped.push_back(std::to_string(slot) + ": " + item->GetId());
    }
    {
        CDVLoadSave save;
        save.BeginText();
        WriteConvRecords(save, *gGame);
        state.conversations = save.EndText();
    }
    for (const auto& quest : gGame->quests) {
        const auto* q = dynamic_cast<const CQuest*>(quest.get());
        if (!q) continue;
        std::ostringstream flags;
        // A completed quest that failed reads, for example, "Q failed", with " active" and "
        // taken" added when those flags are set; quests keep the game's order.
        flags << q->id << (q->active ? " active" : "") << (q->taken ? " taken" : "")
              << (q->completed ? (q->success ? " succeeded" : " failed") : "");
        state.quests.push_back(flags.str());
    }
    // A save keeps no globals of the fight script: a loaded game starts them afresh.
    for (int32_t i = 0; i < int32_t(CDVGame::kScriptChain.size()); ++i)
        if (const ombric::CProgram* program = gGame->GetProgram(i);
            program && std::string_view(CDVGame::kScriptChain[size_t(i)].file) != "fight.sc")
            state.variables["game " + std::to_string(i)] = Globals(program);
    // The current location's program and each of its zones' programs add their globals too.
    if (IGameLocation* location = gGame->world.location) {
        state.variables["location " + state.location] = Globals(location->GetProgram());
        for (IGameZone* zone : location->GetGameZones())
            state.variables["zone " + zone->GetZoneId()] = Globals(zone->GetProgram());
    }
    return state;
}

CDemoDriver::CDemoDriver() = default;

// Close returns at once when nothing was opened or it already ran, so destruction after an
// explicit Close is harmless.
CDemoDriver::~CDemoDriver() { Close(); }

void CDemoDriver::Language(const std::string& code) {
    std::string error;
    // Written into the current folder, so it lands in the demo folder only after Open has switched
    // to it.
    ASSERT_TRUE(WriteDataFile(fs::current_path() / "l", code + "\n", error)) << error;
}

void CDemoDriver::Open(const fs::path& folder) {
    std::string error;
    ASSERT_TRUE(WriteDemoData(folder.string(), error)) << error;
    WriteDemoWorld(folder);
    // The previous working folder is saved before switching, so that Close can return to it.
    previousFolder = fs::current_path();
    fs::current_path(folder);
    // Configuration is looked up under the demo folder's config, so the registry and profiles come
    // from the generated data; any previous value is kept for Close.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) previousConfig = config;
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    // ownRuntime records that this driver set XDG_RUNTIME_DIR, so Close unsets it only in that
    // case.
    if (const std::string runtime = PrivateRuntimeFolder(folder / "config"); !runtime.empty()) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ownRuntime = true;
    }
    logPath = folder / "log.txt";
    // The driver's log becomes the global one, and the previous log is kept to be restored.
    log = std::make_unique<CLogFile>(logPath.string(), true);
    previousLog = gLog;
    gLog = log.get();
    dv::gl::RegisterDevice();
    dv::d3d::SelectBackends({dv::d3d::Backend::OpenGL});
    // A script call's time limit counts the call's own work, whatever the
    // machine's load: the script clock moves 10 ms at each of its reads.
    SetScriptClock([now = 0.0]() mutable { return now += 0.01; });
    // Seeded alike every run: what the game draws before a test seeds the
    // generators itself decides how many draws come after.
    SetRandomSeed(kRandomSeed);
    // The assembly is built last, after the environment, log, backend, clock and seed are in
    // place.
    assembly = std::make_unique<CGameAssembly>();
}

void CDemoDriver::Close() {
    // The log doubles as the flag that Open has run.
    if (!log) return;
    // The game assembly goes first, while the folder and environment it was built with still
    // stand.
    assembly.reset();
    if (previousConfig)
        setenv("XDG_CONFIG_HOME", previousConfig->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    previousConfig.reset();
    if (ownRuntime) unsetenv("XDG_RUNTIME_DIR");
    ownRuntime = false;
    std::error_code ignored;
    // Errors are ignored here, so that Close, which the destructor also calls, never throws.
    if (!previousFolder.empty()) fs::current_path(previousFolder, ignored);
    gLog = previousLog;
    log.reset();
    // The timers are released from their hold, and the script clock and random seed go back to
    // their defaults.
    ei.timer.Hold(false);
    ei.timer2.Hold(false);
    SetScriptClock(nullptr);
    SetRandomSeed(std::nullopt);
}

int CDemoDriver::Run(const std::function<void()>& play, bool titleIntro, bool windowed) {
    // The program's own profile object, as main hands it over (the saves and
    // the title screen find the same folder), made anew for this folder's
    // registry; its launcher goes on without the dialog.
    gProfiles = CProfiles();
    gProfiles.dialog = nullptr;
    TProgramOptions options;
    options.titleIntro = titleIntro;
    // The app pointer is valid only while play runs, so App and every input helper may be used
    // only inside play; the input owner also lives for that span.
    options.run = [this, &play](CDVApp& running) {
        const CInputOwner owner;
        app = &running;
        play();
        app = nullptr;
    };
    const char* argv[] = {"dornvale", "-w"};
    // With an argument count of 2 the program also sees "-w"; with 1 it sees only its name.
    return RunGameProgram(windowed ? 2 : 1, argv, gProfiles, *assembly, options);
}

CDVApp& CDemoDriver::App() const { return *app; }

// Builds a line such as "app 2 game 5 ZONE" and appends it only when it differs from the last one,
// so passed lists state changes rather than frames.
void CDemoDriver::Note() {
    std::string now = "app ";
    now += std::to_string(app->state);
    if (app->state == kAppGame && gGame) {
        now += " game ";
        now += std::to_string(gGame->state);
        if (gGame->world.zone) {
            now += ' ';
            now += gGame->world.zone->GetZoneId();
        }
    }
    if (passed.empty() || passed.back() != now) passed.push_back(now);
}

void CDemoDriver::Frame(bool advance) {
    MSG m;
    // Pending window messages are dispatched before the frame, so input pushed since the last
    // frame is delivered to it.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (advance) clock += frameSeconds;
    // Held, so that all a frame reads is its own time whatever the machine's load:
    // the engine's clock and the one that runs on behind the menus.
    for (CPrecisionTimer* timer : {&ei.timer, &ei.timer2}) {
        // A held timer reads what it was last restarted at.
        const double from = timer->IsHeld() ? timer->GetElapsed() : clock;
        timer->Hold(true);
        timer->Restart(followGame ? from + (advance ? frameSeconds : 0.0) : clock);
    }
    app->RunFrame();
    // The state after the frame is recorded for the trail that WaitFor prints.
    Note();
}

void CDemoDriver::Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
}

::testing::AssertionResult CDemoDriver::WaitFor(const std::string& what, int most, const std::function<bool()>& done) {
    // Stops early once done holds, and checks again after the loop because the last frame may be
    // the one that satisfies it.
    for (int i = 0; i < most && !done(); ++i) Frame();
    if (done()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "waited " << most << " frames for " << what << "; passed:";
    for (const std::string& state : passed) failure << " [" << state << "]";
    // On failure the message carries the trail of states passed through and the end of the log.
    failure << "\nthe log ends:\n" << LogTail();
    return failure;
}

std::string CDemoDriver::LogTail() const {
    constexpr size_t kTail = 2000;
    std::ifstream in(logPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the last 2000 bytes of the log are returned, or the whole log when it is shorter.
    return text.size() > kTail ? text.substr(text.size() - kTail) : text;
}

std::vector<std::string> CDemoDriver::LogErrors() const {
    std::ifstream in(logPath, std::ios::binary);
    std::vector<std::string> errors;
    // Lines logged as errors and failed checks, and the messages of the
    // program's own that name what it could not find or use.
    const char* const starts[] = {"error:", "Trivial error:", "Critical error:"};
    const char* const within[] = {"not found", "nevieme najst", "velka chyba", "Script error"};
    for (std::string line; std::getline(in, line);) {
        // Leading spaces are dropped before matching; for a line of only spaces, npos is clamped
        // to the line's length, which leaves an empty view.
        const std::string_view text = std::string_view(line).substr(std::min(line.size(), line.find_first_not_of(' ')));
        const bool error =
            std::any_of(std::begin(starts), std::end(starts), [&](const char* s) { return text.starts_with(s); }) ||
            std::any_of(std::begin(within), std::end(within), [&](const char* s) { return text.find(s) != text.npos; });
        if (error) errors.push_back(line);
    }
    return errors;
}

void CDemoDriver::Focus() { EXPECT_TRUE(CInputOwner::PushFocus(app->GetWindowHandle())) << SDL_GetError(); }

// The key code is turned into an SDL scancode and pushed as a keyboard event tagged with the app's
// window id.
void CDemoDriver::Key(BYTE code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = WindowId(*app);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = ScancodeFromKeyCode(code);
    EXPECT_TRUE(CInputOwner::Push(event)) << SDL_GetError();
}

// A frame follows both the key-down and the key-up, so the game sees the key held for one frame
// and then released.
void CDemoDriver::Press(BYTE code) {
    Key(code, true);
    Frame();
    Key(code, false);
    Frame();
}

void CDemoDriver::MoveMouse(int x, int y) {
    app->QueueMouseEvent({WM_MOUSEMOVE, x, y});
    Frame();
}

// The pointer is moved first, so both button events land at the clicked point.
void CDemoDriver::Click(int x, int y) {
    MoveMouse(x, y);
    app->QueueMouseEvent({WM_LBUTTONDOWN, x, y});
    app->QueueMouseEvent({WM_LBUTTONUP, x, y});
    Frame();
}

void CDemoDriver::Drag(POINT from, POINT to) {
    MoveMouse(from.x, from.y);
    app->QueueMouseEvent({WM_LBUTTONDOWN, from.x, from.y});
    Frame();
    // The pointer passes through the midpoint, so dragging from 100,50 to 300,150 goes by way of
    // 200,100.
    MoveMouse((from.x + to.x) / 2, (from.y + to.y) / 2);
    MoveMouse(to.x, to.y);
    app->QueueMouseEvent({WM_LBUTTONUP, to.x, to.y});
    Frame();
}

// The key stays down until done holds or most frames have run. held then runs while the key is
// still down, and the result is whether done held before the key was released.
bool CDemoDriver::HoldUntil(BYTE code, int most, const std::function<bool()>& done, const std::function<void()>& held) {
    Key(code, true);
    for (int i = 0; i < most && !done(); ++i) Frame();
    const bool reached = done();
    if (held) held();
    Key(code, false);
    Frame();
    return reached;
}

::testing::AssertionResult CDemoDriver::Walk(BYTE arrow, const std::function<bool(const D3DXVECTOR3&)>& there) {
    // The walk is allowed up to 500 frames, and 5 more frames after release let the hero come to
    // rest before success is reported.
    const bool arrived = HoldUntil(arrow, 500, [&] { return there(Hero()->pos); });
    Frames(5);
    if (arrived) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the hero stopped at " << Hero()->pos.x << "," << Hero()->pos.y;
}

::testing::AssertionResult CDemoDriver::Take(const std::string& item, const std::function<void()>& held) {
    // Enter is held for at most 3 frames while the hero tries to pick the item up.
    if (HoldUntil(
            kEnter, 3, [&] { return Hero()->IsItemInInventory(item); }, held))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << item << " not taken at " << Hero()->pos.x << "," << Hero()->pos.y;
}

// Returns the back buffer as ARGB pixels; width and height are not returned, and on failure the
// expectations fail and the result may be empty.
std::vector<uint32_t> CDemoDriver::BackBuffer() const {
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(D3D_OK, app->window->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    std::vector<uint32_t> argb;
    UINT w = 0, h = 0;
    EXPECT_TRUE(back && dv::d3d::ReadSurface(back, argb, w, h));
    if (back) back->Release();
    return argb;
}

std::string CDemoDriver::ZoneId() {
    // Empty when there is no game or no current zone.
    return gGame && gGame->world.zone ? gGame->world.zone->GetZoneId() : std::string();
}

}  // namespace demoplay
