#pragma once

// The whole program on the generated demo data, windowed on the OpenGL device,
// run frame by frame at a fixed clock and driven with synthetic keyboard and
// mouse events; the running game's state read back for comparison.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/d3d/d3dx9math.h"
#include "platform/input/KeyCodes.h"
#include "platform/wintypes.h"

class CDVApp;
class CGameAssembly;
class CLogFile;

namespace demoplay {

// The keys of the demo's key profile.
constexpr BYTE kEscape = DIK_ESCAPE;  // the in-game menu; back in menus
constexpr BYTE kEnter = DIK_RETURN;   // the action key
constexpr BYTE kUpArrow = DIK_UP, kDownArrow = DIK_DOWN, kLeftArrow = DIK_LEFT, kRightArrow = DIK_RIGHT;

// What a saved game gives back: where the hero stands, what he carries, the
// quests and the globals of every script the game runs.
struct TGameState {
    std::string location, zone;
    float x = 0.0f, y = 0.0f;
    std::vector<std::string> items;  // "id x count", sorted
    int32_t money = 0;
    std::vector<std::string> quests;  // "id" and its flags, in creation order
    int32_t level = 0, experience = 0, strength = 0;
    std::vector<std::string> equipped;  // "slot: id" of what the hero wears
    // Every conversation's record (speakers, transitions, variables) as a save writes them.
    std::string conversations;
    // Program ("game 1", "location L_VALE", "zone gate" ...) -> its globals as a save writes them
    // (all but the fight script's, which a save does not keep).
    std::map<std::string, std::string> variables;
};
// Equal, the position within a hundredth.
bool operator==(const TGameState& a, const TGameState& b);
void PrintTo(const TGameState& state, std::ostream* out);

// The running game's state (gGame); empty without a game.
TGameState CaptureGameState();

class CDemoDriver {
public:
    CDemoDriver();
    ~CDemoDriver();

    // Writes the demo data into the folder, which becomes the working folder,
    // with the configuration folder and the log in it, and assembles the
    // program's parts. Close undoes it.
    void Open(const std::filesystem::path& folder);
    void Close();
    // The open data folder's language file names this language ("en", "sk")
    // for the next run.
    void Language(const std::string& code);

    // Runs the program ("dornvale -w", or "dornvale" in full screen), with the
    // torch intro before the title or without: the play runs in place of the
    // main loop with the application made. The program's exit code.
    int Run(const std::function<void()>& play, bool titleIntro = false, bool windowed = true);
    CDVApp& App() const;

    // One pass of the main loop that runs a frame, the engine clock at the
    // frame's fixed time (advanced by kFrameSeconds unless told not to).
    void Frame(bool advance = true);
    // The engine's clocks run on from where the game set them last, a frame's
    // time each frame, as the machine's timer does (a new game or a load sets
    // them back), in place of the driver's own clock.
    void FollowGameClock(bool follow) { followGame = follow; }
    void Frames(int count);
    // The time a frame takes from now on (kFrameSeconds at first).
    void FrameSeconds(double seconds) { frameSeconds = seconds; }
    // Frames until the condition holds, at most that many; the failure says
    // what was awaited and where the program stood.
    ::testing::AssertionResult WaitFor(const std::string& what, int most, const std::function<bool()>& done);

    // The focus a window manager would give (the X server's own focus, keys and
    // pointer do not reach the game while a test plays it).
    void Focus();
    void Key(BYTE code, bool down);
    // Down for a frame, then up for a frame.
    void Press(BYTE code);
    // The mouse at a point of the 1024 x 768 virtual screen.
    void MoveMouse(int x, int y);
    // Moved there for a frame, then the left button down and up in the next.
    void Click(int x, int y);
    // The left button down at one point for a frame, the mouse moved over
    // half the way and on to the other, and the button up there for a frame.
    void Drag(POINT from, POINT to);
    // The key held until the condition holds (at most that many frames), what
    // happens while it is held, let go, then a frame; whether it came to hold.
    bool HoldUntil(BYTE code, int most, const std::function<bool()>& done, const std::function<void()>& held = {});
    // The arrow held until the hero stands where there says (at most 500
    // frames), then five frames to stand still; the failure says where he stopped.
    ::testing::AssertionResult Walk(BYTE arrow, const std::function<bool(const D3DXVECTOR3&)>& there);
    // The action key held until the hero carries the item (at most three
    // frames), what happens while it is held, then let go.
    ::testing::AssertionResult Take(const std::string& item, const std::function<void()>& held = {});

    // The last lines of the program's log.
    std::string LogTail() const;
    // The log's lines that report an error: a missing text or file, an
    // unknown type or camera, a failed check, a script error.
    std::vector<std::string> LogErrors() const;
    // The back buffer's pixels (A8R8G8B8).
    std::vector<uint32_t> BackBuffer() const;
    // The current zone's id ("" out of a zone or a game).
    static std::string ZoneId();
    // The states the frames passed through: "app N", with " game M zone" while a game runs.
    const std::vector<std::string>& Passed() const { return passed; }

    static constexpr double kFrameSeconds = 0.02;
    // The random generators' seed at the program's start and at each new game.
    static constexpr uint32_t kRandomSeed = 1;

private:
    void Note();

    CDVApp* app = nullptr;
    double clock = 1.0;
    double frameSeconds = kFrameSeconds;
    bool followGame = false;
    std::vector<std::string> passed;
    std::filesystem::path previousFolder, logPath;
    std::optional<std::string> previousConfig;
    // The runtime folder set for the game, when the session had none.
    bool ownRuntime = false;
    std::unique_ptr<CLogFile> log;
    CLogFile* previousLog = nullptr;
    std::unique_ptr<CGameAssembly> assembly;
};

}  // namespace demoplay
