// The game's side: the program as "make run" starts it ("dornvale -w" in the
// data folder, OpenGL device), its main loop replaced by a driver that runs the
// same passes (messages, the frame, the frame limiter) on the real clock and
// pushes the player's keys and clicks. A wait runs from the key or message
// that starts it to the end of the first frame after which the game takes the
// player's input in the new place: the real time, the main thread's processor
// time, and the part of the real time during which a timed part ran (a fade,
// a cut scene, the fight's intro, gauges, actions and end count-down), which
// take as long as the game's own clocks say.

#include "Waits.h"

#include <SDL2/SDL.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

#include "Game/app/GameAssembly.h"
#include "Game/characters/Character.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/fight/Fight.h"
#include "Game/screens/TitleScreen.h"
#include "Game/world/MapScriptAreas.h"
#include "Game/world/MapTravel.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/gl/GLDevice.h"
#include "platform/input/InputPump.h"
#include "platform/input/KeyCodes.h"
#include "WindowFocus.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/DemoZones.h"
#include "../BenchClock.h"

namespace waits {

namespace fs = std::filesystem;

namespace {

// The files opened under the data folder, from the kernel's notes (every
// thread of the process, whatever opened them).
class CFileNotes {
public:
    explicit CFileNotes(const fs::path& root) : root_(root), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error("inotify is not available");
        Watch(root);
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_directory()) Watch(entry.path());
    }
    ~CFileNotes() { ::close(fd_); }
    CFileNotes(const CFileNotes&) = delete;
    CFileNotes& operator=(const CFileNotes&) = delete;

    // Forgets what was noted so far.
    void Clear() {
        Take();
        opened_.clear();
        written_.clear();
    }
    // The files opened and not written since Clear, in the order first opened.
    std::vector<std::string> Read() {
        Take();
        std::vector<std::string> files;
        for (const std::string& file : opened_)
            if (!written_.count(file)) files.push_back(file);
        return files;
    }

private:
    void Watch(const fs::path& dir) {
        const int wd = inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_MODIFY);
        if (wd >= 0) dirs_[wd] = fs::relative(dir, root_).lexically_normal().string();
    }
    void Take() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                if (!e->len || (e->mask & IN_ISDIR)) continue;
                const std::string& dir = dirs_[e->wd];
                const std::string file = dir == "." ? std::string(e->name) : dir + "/" + e->name;
                if (e->mask & (IN_CLOSE_WRITE | IN_MODIFY)) {
                    written_.insert(file);
                } else if (std::find(opened_.begin(), opened_.end(), file) == opened_.end()) {
                    opened_.push_back(file);
                }
            }
        }
    }

    fs::path root_;
    int fd_;
    std::map<int, std::string> dirs_;
    std::vector<std::string> opened_;
    std::set<std::string> written_;
};

BYTE KeyOf(CProfiles::EAction action) { return BYTE(CProfiles::kDefaultKeys[size_t(action)]); }

CDVCharacter* Hero() { return gGame ? dynamic_cast<CDVCharacter*>(gGame->hero.Get()) : nullptr; }
CDVMap* Map() { return gGame ? dynamic_cast<CDVMap*>(gGame->GetMap()) : nullptr; }
CDVFight* Fight() { return gGame ? dynamic_cast<CDVFight*>(gGame->GetFight()) : nullptr; }
std::string ZoneId() { return gGame && gGame->world.zone ? gGame->world.zone->GetZoneId() : std::string(); }

// The game in the running state and in that game state, a screen open or not.
bool Playing(const CDVApp& app, int32_t state) {
    return app.state == kAppGame && gGame && gGame->state == state && !app.messageShown;
}

// The hero walks in the zone: its keys on, no screen or talk in the way.
bool InZone(const CDVApp& app, const std::string& zone) {
    return Playing(app, kGameWorld) && ZoneId() == zone && gGame->acceptKeys && !gGame->screens.Modal() &&
           !gGame->IsScreenOpen(kScreenConversation);
}

// On the world map with the keys on (the hero's, or a screen's opened there).
bool OnMap(const CDVApp& app) { return Playing(app, kGameMap) && gGame->acceptKeys; }

// The fight waits for the hero's choice.
bool Choosing(const CDVApp& app) {
    CDVFight* fight = Fight();
    CDVCharacter* hero = Hero();
    return Playing(app, kGameFight) && fight && hero && fight->choosing && hero->abilityId.empty() &&
           fight->GetTimeline().IsIdle();
}

// A part of the game runs on its own clock: the picture fades, a cut scene,
// and the fight's intro, gauges, actions and end count-down.
bool Timed() {
    if (!gGame) return false;
    if (gGame->fade.toColour || gGame->fade.fromColour) return true;
    if (gGame->state == kGameRTAnimation) return true;
    if (gGame->state == kGameFight)
        if (CDVFight* fight = Fight())
            return fight->phase == kPhaseIntro || fight->phase == kPhaseAction || fight->phase == kPhaseEnding ||
                   (fight->phase == kPhaseGauge && !fight->choosing);
    return false;
}

// Where the program stands, for a failure's message.
std::string Where(const CDVApp& app) {
    std::string where = "app state " + std::to_string(app.state);
    if (gGame)
        where += ", game state " + std::to_string(gGame->state) + ", zone '" + ZoneId() + "', keys " +
                 (gGame->acceptKeys ? "on" : "off") + (gGame->screens.Modal() ? ", a screen open" : "") +
                 (app.messageShown ? ", a message shown" : "");
    if (CDVMap* map = gGame ? Map() : nullptr; map && gGame->state == kGameMap && map->scriptAreas) {
        const TPolygon* area = map->scriptAreas->GetUsableArea();
        where += ", usable area '" + (area ? area->id : std::string()) + "'";
    }
    if (CDVCharacter* hero = Hero())
        where += ", the hero at " + std::to_string(hero->pos.x) + ", " + std::to_string(hero->pos.y);
    return where;
}

struct TWait {
    double real = 0, cpu = 0, timed = 0, longest = 0;
    // The wait's bounds on the steady clock (CLOCK_MONOTONIC), for a profile
    // of the wait alone.
    double begin = 0, end = 0;
    int frames = 0;
};

class CDriver {
public:
    explicit CDriver(CDVApp& app) : app_(app) { pace_.Restart(0.0); }

    // One pass of the main loop that runs a frame, paced as the loop paces it.
    void Frame() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        app_.RunFrame();
        CDVApp::PaceFrame(pace_, lastFrame_);
    }
    // Frames until the condition holds, at most `seconds` of them; throws
    // naming what was awaited.
    void Until(const char* what, const std::function<bool()>& done, double seconds = 60) {
        const double end = WallSeconds() + seconds;
        while (!done()) {
            if (WallSeconds() > end)
                throw std::runtime_error(std::string("waited in vain for ") + what + " (" + Where(app_) + ")");
            Frame();
        }
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    void Focus() { CInputOwner::PushFocus(app_.GetWindowHandle()); }
    void Key(BYTE code, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(dvinput::SdlWindow(app_.GetWindowHandle()));
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = ScancodeFromKeyCode(code);
        CInputOwner::Push(event);
    }
    void Press(BYTE code) {
        Key(code, true);
        Frame();
        Key(code, false);
        Frame();
    }
    void Click(int x, int y) {
        app_.QueueMouseEvent({WM_MOUSEMOVE, x, y});
        app_.QueueMouseEvent({WM_LBUTTONDOWN, x, y});
        app_.QueueMouseEvent({WM_LBUTTONUP, x, y});
    }

    // The wait: `start` (the key or the message) before the first frame; the
    // wait begins at the start of the first frame after which `started`
    // holds, and ends with the first frame after which `ready` holds.
    TWait Measure(const char* what, const std::function<void()>& start, const std::function<bool()>& ready,
                  const std::function<bool()>& started = {}) {
        TWait w;
        double real0 = WallSeconds(), cpu0 = CpuSeconds();
        bool begun = !started;
        // What the start does itself (a fade it begins) is the wait's work.
        bool timed = Timed();
        start();
        double last = real0;
        const double end = real0 + 60;
        for (;;) {
            const double frameReal = WallSeconds(), frameCpu = CpuSeconds();
            Frame();
            const double now = WallSeconds();
            if (!begun && started()) {
                begun = true;
                real0 = last = frameReal;
                cpu0 = frameCpu;
                timed = false;
            }
            if (begun) {
                if (timed) w.timed += now - last;
                w.longest = std::max(w.longest, now - last);
                ++w.frames;
            }
            last = now;
            timed = Timed();
            if (begun && ready()) break;
            if (now > end)
                throw std::runtime_error(std::string("the wait did not end: ") + what + " (" + Where(app_) + ")");
        }
        w.real = last - real0;
        w.begin = real0;
        w.end = last;
        w.cpu = CpuSeconds() - cpu0;
        return w;
    }

    CDVApp& app_;

private:
    CPrecisionTimer pace_;
    double lastFrame_ = 0.0;
};

void Note(TResults& results, const std::string& prefix, const TWait& w) {
    results[prefix + "_real_ms"].push_back(w.real * 1e3);
    results[prefix + "_cpu_ms"].push_back(w.cpu * 1e3);
    results[prefix + "_timed_ms"].push_back(w.timed * 1e3);
    results[prefix + "_longest_frame_ms"].push_back(w.longest * 1e3);
    results[prefix + "_frames"].push_back(w.frames);
    results[prefix + "_begin_s"].push_back(w.begin);
    results[prefix + "_end_s"].push_back(w.end);
}

// --- the ways to where each wait begins, and its start and end

void ToTitle(CDriver& d) {
    d.Until("the title screen", [&] { return d.app_.state == kAppTitle && GetTitleScreen(); });
    d.Frames(5);
}

// New Game and its question, up to the answer that starts it ("hard").
void NewGameQuestion(CDriver& d) {
    d.Click(500, 400);
    d.Until("the difficulty question", [] { return GetTitleScreen() && GetTitleScreen()->activeSubMenu == 0; });
    d.Frames(2);
}

TWait NewGame(CDriver& d) {
    return d.Measure(
        "New Game", [&] { d.Click(780, 504); }, [&] { return InZone(d.app_, demoworld::kFirstZone); });
}

void BackToTitle(CDriver& d) {
    d.app_.ExitToMainMenu();
    ToTitle(d);
}

// From the title to the hero in the first zone, past the picture's fade.
void Play(CDriver& d) {
    ToTitle(d);
    NewGameQuestion(d);
    d.Click(780, 504);
    d.Until("the first zone", [&] { return InZone(d.app_, demoworld::kFirstZone); });
    d.Until("the fade", [] { return !Timed(); });
    d.Frames(5);
}

// A wait started by a key: down before the first frame, up after it.
TWait KeyWait(CDriver& d, BYTE code, const char* what, const std::function<bool()>& ready) {
    bool down = false;
    return d.Measure(
        what,
        [&] {
            d.Key(code, true);
            down = true;
        },
        [&] {
            if (down) d.Key(code, false);
            down = false;
            return ready();
        });
}

TWait QuickLoad(CDriver& d) {
    return KeyWait(d, DIK_F9, "F9", [&] { return InZone(d.app_, demoworld::kFirstZone); });
}

// The hero off the point onto which he then steps.
void StandOn(CDriver& d, const std::string& point) {
    Hero()->PlaceAtActivePoint(point);
    d.Frames(3);
}

// The arrow held until the hero stands where `there` says, then let go.
void Walk(CDriver& d, BYTE arrow, const char* what, const std::function<bool(const D3DXVECTOR3&)>& there) {
    d.Key(arrow, true);
    d.Until(
        what, [&] { return there(Hero()->pos); }, 20);
    d.Key(arrow, false);
    d.Frames(3);
}

// The hero walks on with the arrow held; the wait begins with the frame in
// which he steps onto the way out, and the arrow is let go once it is over.
TWait WalkOut(CDriver& d, BYTE arrow, const char* what, const std::function<bool()>& left,
              const std::function<bool()>& ready) {
    TWait w = d.Measure(
        what, [&] { d.Key(arrow, true); }, ready, left);
    d.Key(arrow, false);
    return w;
}

// Up through the gate from before it.
TWait GateToYard(CDriver& d) {
    Walk(d, DIK_RIGHT, "the way to the gate", [](const D3DXVECTOR3& at) { return at.x >= demoworld::kStartX - 5; });
    return WalkOut(
        d, DIK_UP, "the gate", [] { return ZoneId() != demoworld::kFirstZone; },
        [&] { return InZone(d.app_, demoworld::kSecondZone); });
}

// The yard has no way back: F9 loads the quick save, made in the court at
// the start.
void BackToGate(CDriver& d) {
    d.Press(DIK_F9);
    d.Until("the first zone", [&] { return InZone(d.app_, demoworld::kFirstZone); });
    d.Until("the fade", [] { return !Timed(); });
    d.Frames(5);
}

// Down to the row of the opening in the court's west fence, then west through it.
TWait CourtToMap(CDriver& d) {
    Walk(d, DIK_DOWN, "the row of the fence's opening",
         [](const D3DXVECTOR3& at) { return at.y <= demozones::kWestGapY; });
    return WalkOut(
        d, DIK_LEFT, "the fence's opening", [] { return gGame->state == kGameMap; }, [&] { return OnMap(d.app_); });
}

// The hero's region cell on the map.
D3DXVECTOR2 HeroCell() { return Map()->WorldToCell(Hero()->pos.x, Hero()->pos.y); }

// The arrow held until the hero's cell on the map is where `there` says.
void WalkMap(CDriver& d, BYTE arrow, const char* what, const std::function<bool(const D3DXVECTOR2&)>& there) {
    d.Key(arrow, true);
    d.Until(
        what, [&] { return there(HeroCell()); }, 20);
    d.Key(arrow, false);
    d.Frames(5);
}

// Out of a map place's area eastwards and back in as far as `cell`: its
// script marks the area usable as the hero enters it.
void ReenterArea(CDriver& d, int32_t cell) {
    WalkMap(d, DIK_RIGHT, "out of the area", [&](const D3DXVECTOR2& at) { return at.x >= float(cell) + 3.5f; });
    WalkMap(d, DIK_LEFT, "into the area", [&](const D3DXVECTOR2& at) { return at.x <= float(cell) + 0.5f; });
}

// The action key in the vale's area (where the court's opening led): the
// first zone on its map door; then the hero onto the start.
void MapToGate(CDriver& d) {
    ReenterArea(d, demomap::kValeCell);
    d.Press(KeyOf(CProfiles::kAction));
    d.Until("the first zone", [&] { return InZone(d.app_, demoworld::kFirstZone); });
    d.Until("the fade", [] { return !Timed(); });
    StandOn(d, demoworld::kStartPoint);
}

// From the vale's map point down onto the road and east along it into the
// hut's area.
void ToHutArea(CDriver& d) {
    WalkMap(d, DIK_DOWN, "the road", [](const D3DXVECTOR2& at) { return at.y >= float(demomap::kRoadRow) + 0.3f; });
    WalkMap(d, DIK_RIGHT, "the hut's area", [](const D3DXVECTOR2& at) { return at.x >= float(demomap::kHutCell); });
}

// The action key in the hut's area.
TWait MapToHut(CDriver& d) {
    return KeyWait(d, KeyOf(CProfiles::kAction), "the hut", [&] { return InZone(d.app_, demomap::kHutZone); });
}

// Up off the hut's door and back down onto it: the map, at the hut's point.
void HutToMap(CDriver& d) {
    d.Until("the fade", [] { return !Timed(); });
    Walk(d, DIK_UP, "off the hut's door", [](const D3DXVECTOR3& at) { return at.y >= demoworld::kHutDoorY + 80; });
    d.Key(DIK_DOWN, true);
    d.Until("the map", [&] { return OnMap(d.app_); });
    d.Key(DIK_DOWN, false);
    d.Frames(5);
    ReenterArea(d, demomap::kHutCell);
}

TWait FightStart(CDriver& d) {
    return d.Measure(
        "the fight", [] { Map()->ForceFight(); }, [&] { return Choosing(d.app_); });
}

// The hero's strike on the bandit, whom it fells; the wait from the frame
// that decides the fight to the map.
TWait Victory(CDriver& d) {
    CDVFight* fight = Fight();
    for (int i = 0; CDVCharacter* enemy = fight->Fighter(i); ++i)
        if (fight->IsEnemy(enemy)) enemy->SetHP(1);
    // The HUD's first button opens the weapon abilities, the strike the first of them.
    d.Press(KeyOf(CProfiles::kAction));
    d.Press(KeyOf(CProfiles::kAction));
    if (!fight->choosingTarget) throw std::runtime_error("the strike was not chosen");
    return d.Measure(
        "the victory", [&] { d.Press(KeyOf(CProfiles::kAction)); }, [&] { return OnMap(d.app_); },
        [] { return !Fight() || Fight()->phase >= kPhaseEnding || gGame->state != kGameFight; });
}

// The level-up's screen closed, its point spent.
void AfterVictory(CDriver& d) {
    d.Frames(10);
    if (gGame->IsScreenOpen(kScreenProperties)) {
        d.Press(KeyOf(CProfiles::kAction));
        d.Press(KeyOf(CProfiles::kCancel));
    }
    d.Until("the map", [&] { return OnMap(d.app_) && !gGame->screens.Modal(); });
    d.Frames(5);
}

// The game's passes for one wait, with its cold run noted by the file notes.
void PlayWait(CDriver& d, const std::string& wait, int warm, TResults& results, CFileNotes& notes,
              std::vector<std::string>& files) {
    auto cold = [&](const std::function<TWait()>& measure) {
        notes.Clear();
        const TWait w = measure();
        files = notes.Read();
        Note(results, "cold", w);
    };
    d.Focus();
    if (wait == "NewGame") {
        ToTitle(d);
        NewGameQuestion(d);
        cold([&] { return NewGame(d); });
        for (int i = 0; i < warm; ++i) {
            BackToTitle(d);
            NewGameQuestion(d);
            Note(results, "warm", NewGame(d));
        }
    } else if (wait == "QuickLoad") {
        ToTitle(d);
        cold([&] { return QuickLoad(d); });
        for (int i = 0; i < warm; ++i) {
            BackToTitle(d);
            Note(results, "warm", QuickLoad(d));
        }
    } else if (wait == "GateToYard") {
        Play(d);
        StandOn(d, demoworld::kStartPoint);
        cold([&] { return GateToYard(d); });
        for (int i = 0; i < warm; ++i) {
            BackToGate(d);
            Note(results, "warm", GateToYard(d));
        }
    } else if (wait == "CourtToMap") {
        Play(d);
        StandOn(d, demoworld::kStartPoint);
        cold([&] { return CourtToMap(d); });
        for (int i = 0; i < warm; ++i) {
            d.Frames(5);
            MapToGate(d);
            Note(results, "warm", CourtToMap(d));
        }
    } else if (wait == "MapToHut") {
        Play(d);
        CourtToMap(d);
        d.Frames(5);
        ToHutArea(d);
        cold([&] { return MapToHut(d); });
        for (int i = 0; i < warm; ++i) {
            HutToMap(d);
            Note(results, "warm", MapToHut(d));
        }
    } else if (wait == "FightStart" || wait == "VictoryToMap") {
        Play(d);
        CourtToMap(d);
        d.Frames(5);
        const bool start = wait == "FightStart";
        for (int i = 0; i <= warm; ++i) {
            const std::string side = i == 0 ? "cold" : "warm";
            if (start && i == 0)
                cold([&] { return FightStart(d); });
            else if (start)
                Note(results, side, FightStart(d));
            else
                FightStart(d);
            if (!start && i == 0)
                cold([&] { return Victory(d); });
            else if (!start)
                Note(results, side, Victory(d));
            else
                Victory(d);
            AfterVictory(d);
        }
    } else {
        throw std::runtime_error("no wait called " + wait);
    }
}

// The program in the data folder with its own settings and sound as it finds
// it; `play` in place of the main loop. The program's exit code, or 1 when
// the play failed (the reason on standard error).
int RunProgram(const std::string& data, const std::function<void(CDriver&)>& play) {
    fs::current_path(data);
    setenv("XDG_CONFIG_HOME", (fs::path(data) / "config").c_str(), 1);
    // The same sound output on every machine: OpenAL Soft's own null device.
    setenv("ALSOFT_DRIVERS", "null", 0);
    dv::gl::RegisterDevice();
    dv::d3d::SelectBackends({dv::d3d::Backend::OpenGL});
    // The default profile, as the data's registry names it; no launcher.
    gProfiles.dialog = nullptr;
    TProgramOptions options;
    options.titleIntro = false;
    bool failed = false;
    options.run = [&](CDVApp& app) {
        const CInputOwner owner;
        CDriver driver(app);
        try {
            if (!app.engine) throw std::runtime_error("no OpenGL device (run under xvfb-run or on a desktop)");
            play(driver);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "bench_waits: %s\n", error.what());
            failed = true;
        }
    };
    CGameAssembly assembly;
    const char* argv[] = {"dornvale", "-w"};
    const int code = RunGameProgram(2, argv, gProfiles, assembly, options);
    SDL_Quit();
    return failed ? 1 : code;
}

}  // namespace

int RunGameSide(const std::string& wait, const std::string& data, const std::string& out, int warm) {
    CFileNotes notes(data);
    TResults results;
    std::vector<std::string> files;
    const int code = RunProgram(data, [&](CDriver& d) { PlayWait(d, wait, warm, results, notes, files); });
    if (code != 0) return code;
    WriteResults(out, results);
    std::ofstream list(out + ".files");
    for (const std::string& file : files) list << file << '\n';
    return list ? 0 : 1;
}

int WriteQuickSave(const std::string& data) {
    return RunProgram(data, [](CDriver& d) {
        d.Focus();
        Play(d);
        d.Press(DIK_F5);
        d.Frames(10);
        bool written = false;
        for (const auto& entry : fs::recursive_directory_iterator("."))
            written = written || entry.path().filename() == "quick.sav";
        if (!written) throw std::runtime_error("F5 wrote no quick save");
    });
}

}  // namespace waits
