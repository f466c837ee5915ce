#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Game/app/GameAssembly.h"
#include "tests/support/NullParts.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/Services.h"
#include "Game/core/ScriptHost.h"
#include "Game/gui/StaticObject.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "framework/RecordIO.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestImages.h"
#include "tests/support/ServiceDouble.h"
#include "tests/support/TestMedia.h"

class Keyboard;

// Doubles of the parts the game object owns, the data files of a small game,
// and the program's assembly with the doubles in place, shared by the game's tests.
namespace gametest {

// What the doubles saw, in order ("<who>:<what>").
struct TCalls {
    std::vector<std::string> calls;
    void Add(const std::string& call) { calls.push_back(call); }
};

class TestScreen : public gametest::NullShop {
public:
    TestScreen(std::string name, TCalls* calls) : name(std::move(name)), calls(calls) {}
    void Init() override {
        initialised = true;
        ++inits;
    }
    void Refresh() override { ++refreshes; }
    void HandleMouse(int32_t message, int32_t x, int32_t y) override {
        calls->Add(name + ":mouse " + std::to_string(message) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnMouseWheel(bool up) override { calls->Add(name + (up ? ":wheel up" : ":wheel down")); }
    void Update() override { calls->Add(name + ":update"); }
    void SetTrader(IGameInventory* shopTrader) override { trader = shopTrader; }
    void ShowBuyAndSell(bool both) override { buyAndSell = both; }
    void TakeAll() override { calls->Add(name + ":take all"); }

    std::string name;
    TCalls* calls;
    int inits = 0;
    int refreshes = 0;
    IGameInventory* trader = nullptr;
    bool buyAndSell = true;
};

class TestFight : public gametest::NullFight {
public:
    explicit TestFight(TCalls* calls) : calls(calls) {}
    bool Update() override { return goesOn; }
    void HandleMouse(int32_t message, int32_t, int32_t) override {
        calls->Add("fight:mouse " + std::to_string(message));
    }
    void OnMouseWheel(bool up) override { calls->Add(up ? "fight:wheel up" : "fight:wheel down"); }
    void ClearParticipants() override { calls->Add("fight:clear"); }
    void ClearOverheadTexts() override { calls->Add("fight:clear texts"); }
    bool HeroDefeated() override { return heroDefeated; }
    bool EndedByEscape() override { return escaped; }
    bool EndedWithoutResult() override { return noResult; }
    std::unique_ptr<IGameInventory> MakeLoot() override { return std::move(loot); }
    void Start() override { calls->Add("fight:start"); }
    void OpenMenu() override { calls->Add("fight:open menu"); }
    CSceneNode* GetArenaRoot() override { return arena; }

    TCalls* calls;
    CSceneNode* arena = nullptr;
    bool goesOn = true;
    bool heroDefeated = false;
    bool escaped = false;
    bool noResult = false;
    std::unique_ptr<IGameInventory> loot;
};

// The world map compiles its script, with the game program as parent, when it loads.
class TestMap : public gametest::NullMap {
public:
    explicit TestMap(std::string source) : source(std::move(source)) {}
    void ReturnFromFight() override { ++returns; }
    void ClearOverheadTexts() override { ++textClears; }
    void Load() override {
        if (!source.empty()) program = CompileProgram("map.sc", source, gGame->GetGameProgram());
    }
    ombric::CProgram* GetProgram() override { return program.get(); }
    void EnterMap(const std::string& entryPointId) override { entries.push_back(entryPointId); }
    void LeaveMap() override { ++leaves; }
    int32_t GetHeroTerrain() override { return terrain; }
    void MoveHeroToEntryPoint(const std::string& entryPointId) override { heroEntries.push_back(entryPointId); }

    std::string source;
    std::unique_ptr<ombric::CProgram> program;
    int returns = 0;
    int textClears = 0;
    int leaves = 0;
    std::vector<std::string> entries;
    int32_t terrain = 0;
    std::vector<std::string> heroEntries;
};

class TestConsole : public gametest::NullConsole {
public:
    explicit TestConsole(std::vector<std::string>* lines) : lines(lines) {}
    void AddLine(const std::string& text) override { lines->push_back(text); }
    std::vector<std::string>* lines;
};

class TestItem : public IGameItem {
public:
    TestItem(std::string id, int32_t tag) : id(std::move(id)), tag(tag) {}
    std::string GetItemId() const override { return id; }
    std::unique_ptr<IGameItem> MakeStack() const override { return std::make_unique<TestItem>(id, tag); }
    void SetCount(int32_t pieces) override { count = pieces; }
    std::string id;
    int32_t tag;
    int32_t count = 1;
};

class TestCharacter : public gametest::NullCharacter {
public:
    explicit TestCharacter(std::string id) : id(std::move(id)) {}
    std::string GetCharacterId() const override { return id; }
    CDVScriptable* GetScriptObject() override { return nullptr; }
    std::string id;
};

class TestLocation : public gametest::NullLocation {
public:
    explicit TestLocation(int32_t tag) : tag(tag) {}
    ombric::CProgram* GetProgram() override { return program; }
    void UpdateSoundChannels() override { ++soundUpdates; }
    int32_t tag;
    ombric::CProgram* program = nullptr;
    int soundUpdates = 0;
};

class TestZone : public gametest::NullZone {
public:
    uint32_t GetAmbient() const override { return 0xFF202020; }
    void UpdateScroll() override { ++scrolls; }
    ombric::CProgram* GetProgram() override { return program; }
    void EnableVideo(const std::string& name, bool loop) override {
        videos.push_back("enable " + name + (loop ? " loop" : ""));
    }
    void DisableVideo(const std::string& name) override { videos.push_back("disable " + name); }
    void DisableAllVideos() override { videos.push_back("disable all"); }
    int scrolls = 0;
    ombric::CProgram* program = nullptr;
    std::vector<std::string> videos;
};

class TestInventory : public IGameInventory {
public:
    TestInventory(std::string id, int32_t money, float multiplier, int* freed = nullptr)
        : id(std::move(id)), money(money), multiplier(multiplier), freed(freed) {}
    ~TestInventory() override {
        if (freed) ++*freed;
    }
    std::string GetInventoryId() const override { return id; }
    int32_t GetMoney() const override { return money; }
    float GetPriceMultiplier() const override { return multiplier; }
    IGameItem* AddItemObject(std::unique_ptr<IGameItem> stack) override {
        items.push_back(std::move(stack));
        return items.back().get();
    }
    std::unique_ptr<IGameItem> RemoveItemObject(IGameItem* stack) override {
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->get() == stack) {
                std::unique_ptr<IGameItem> taken = std::move(*it);
                items.erase(it);
                return taken;
            }
        return nullptr;
    }

    std::string id;
    int32_t money;
    float multiplier;
    int* freed;
    std::vector<std::unique_ptr<IGameItem>> items;
};

// The records of the test data: a location is a tag, a character and an item
// an id (an item also a tag).
inline std::vector<char> LocationRecord(uint32_t tag) {
    CRecordWriter w;
    w.U32(tag);
    return w.data;
}
inline std::vector<char> NamedRecord(const std::string& id, uint32_t tag = 0) {
    CRecordWriter w;
    w.CString(id);
    w.U32(tag);
    return w.data;
}

inline std::string Bytes(const std::vector<char>& data) { return std::string(data.begin(), data.end()); }

// The game's scripts in the order of the chain; the game program records its
// events on the console.
struct TScripts {
    std::string constants = "int ANSWER = 42;\n";
    std::string game =
        "CDVGame game;\nCDVLocation loc;\nCDVZone zone;\nCDVCharacter hero;\nCDVFight fight;\nCDVMap map;\n"
        "void __InitGame() { game.ShowConsoleText(\"__InitGame\"); }\n"
        "void __NewGame() { game.ShowConsoleText(\"__NewGame\"); }\n";
    std::string fight = "int FIGHT = 1;\n";
    std::string particles = "int Particles() { return FIGHT; }\n";
    std::string shortcuts = "int Answer() { return ANSWER + FIGHT; }\n";
};

// A solid 4 x 4 TGA image.
inline std::string SolidTga(uint32_t argb) { return ::SolidTga(4, 4, argb); }

// A game folder: the scripts, "dv.nez", "dv.nec" and "dv.nei", made the
// working folder and the engine's directory loader.
class GameFolder {
public:
    GameFolder() : old(std::filesystem::current_path()) { std::filesystem::current_path(dir.path); }
    ~GameFolder() {
        ei.dirLoader = nullptr;
        std::filesystem::current_path(old);
    }
    void Put(const std::string& name, const std::string& bytes) { WriteFile(dir / name, bytes); }
    void PutScripts(const TScripts& s) {
        Put("Const.sc", s.constants);
        Put("gameScript.sc", s.game);
        Put("fight.sc", s.fight);
        Put("Particles.sc", s.particles);
        Put("ShortCuts.sc", s.shortcuts);
    }
    // Two locations, the hero and a trader, three items of which two share an id.
    void PutTables() {
        Put("dv.nez", Bytes(MakeDataTable({LocationRecord(1), LocationRecord(2)})));
        Put("dv.nec", Bytes(MakeDataTable({NamedRecord("TRADER"), NamedRecord("HERO")})));
        Put("dv.nei",
            Bytes(MakeDataTable({NamedRecord("SWORD", 1), NamedRecord("MONEY", 2), NamedRecord("SWORD", 3)})));
    }
    // The material scripts a frame on a real device needs: the default, the
    // plain picture ("diffuseNoLit.mtl") and the frozen frame and fades, the
    // frame tinted by the texture factor ("VIzodu.mtl").
    void PutFrameMaterials() {
        Put("default0.mtl", "pass {\n}\n");
        Put("diffuseNoLit.mtl",
            "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ZENABLE 0\n"
            "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n}\n");
        Put("VIzodu.mtl",
            "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ZENABLE 0\n"
            "  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
            "  TSS = 0 D3DTSS_COLORARG2 D3DTA_TFACTOR\n}\n");
    }
    void Index() {
        loader = std::make_unique<CDirLoader>();
        ei.dirLoader = loader.get();
    }

    TempDir dir;
    std::filesystem::path old;
    std::unique_ptr<CDirLoader> loader;
};

// Keys as Keywick reports them to the game while the set holds them: each
// just pressed (or, in the released set, just released) until it changes.
// The first key set opens a keyboard on SDL's dummy video driver.
class TestKeys {
public:
    TestKeys();
    ~TestKeys();
    TestKeys(const TestKeys&) = delete;
    TestKeys& operator=(const TestKeys&) = delete;

    class Set {
    public:
        explicit Set(TestKeys& keys) : keys(keys) {}
        Set& operator=(std::initializer_list<int> codes);
        void insert(int code);
        void erase(int code);
        void clear();
        size_t count(int code) const { return codes.count(code); }
        const std::set<int>& Codes() const { return codes; }

    private:
        TestKeys& keys;
        std::set<int> codes;
    };
    Set pressed{*this};
    Set released{*this};

private:
    void Apply();
    std::unique_ptr<::Keyboard> keyboard;
};

// The program's assembly with the game's parts doubled: a fight, a world map,
// screens and a console of the doubles above, the records of the test data
// (TestLocation, TestCharacter, TestItem), the application as a host of the
// test's own, and a log of its own. A test sets a real* switch to use the
// assembly's own part instead (before the game is made); the game's script
// methods, the actions and the conversations are always the assembly's.
class GameParts : public ICharacterParts, public IWorldParts, public IFightParts, public IFightMenus, public IGameHost {
public:
    GameParts();
    ~GameParts() override;

    // ICharacterParts
    std::unique_ptr<IGameCharacter> ReadCharacter(CRecordReader& reader) override;
    std::unique_ptr<IGameItem> ReadItem(CRecordReader& reader) override;
    void AddXp(IGameCharacter& character, int32_t points) override;
    void ReleaseShared() override {
        ++sharedReleases;
        assembly.characters.ReleaseShared();
    }
    void AddGameMethods(TGameMethodBuilder& builder) override;
    // IWorldParts
    std::unique_ptr<IGameLocation> ReadLocation(CRecordReader& reader) override;
    std::unique_ptr<IGameMap> MakeMap() override;
    void CreateShadowResources() override;
    void ReleaseShadowResources() override;
    CSceneNode* MakeBoneRootNode() override { return assembly.world.MakeBoneRootNode(); }
    // IFightParts, IFightMenus
    std::unique_ptr<IGameFight> MakeFight() override;
    std::unique_ptr<IFightMenu> MakeFightMenu(CDVFight& fight) override;
    // The screens. The application's title state is noted in the calls
    // ("title:build", "title:frame", "title:mouse <message> <x>,<y>",
    // "title:wheel up", "title:delete", "title:shut down") and, with
    // realTitle, is the assembly's; without, building the title enters state 2.
    class Screens : public IScreenParts {
    public:
        explicit Screens(GameParts& parts) : parts(parts) {}
        std::unique_ptr<IGameScreen> MakeScreen(EGameScreen which) override;
        std::unique_ptr<IGameConsole> MakeConsole() override;
        void ShowCursor(bool show) override { parts.cursor.push_back(show); }
        void MoveCursor(int32_t x, int32_t y) override { parts.assembly.screens.MoveCursor(x, y); }
        void RenderCursor() override { parts.assembly.screens.RenderCursor(); }
        std::unique_ptr<CCursor> MakeTutorialArrow() override { return parts.assembly.screens.MakeTutorialArrow(); }
        IRuneWindow* RuneWindow() override { return parts.assembly.screens.RuneWindow(); }
        void BuildTitle(CDVApp& app) override;
        void TitleFrame(CDVApp& app) override;
        void TitleMouse(const TMouseEvent& event) override;
        void TitleWheel(bool up) override;
        void DeleteTitle() override;
        void ShutDown() override;
        void AddGameMethods(TGameMethodBuilder& builder) override { parts.assembly.screens.AddGameMethods(builder); }

    private:
        void Note(const std::string& call);
        GameParts& parts;
    };
    // IGameHost
    void ShowLoadingScreen(double progress) override {
        ++loadingScreens;
        if (onLoadingScreen) onLoadingScreen(progress);
    }
    uint32_t LoadingPicture() override { return loadingPicture; }
    CGameSettings& Settings() override { return settings; }
    void SaveSettings() override { ++settingsSaved; }
    void SetTextureDetail() override { ++textureDetails; }
    void ExitToMainMenu() override { ++exits; }
    void SetExitToTitle(bool exit) override { exitToTitle = exit; }
    bool ExitToTitle() const override { return exitToTitle; }
    bool MessageShown() const override { return messageShown; }
    void CloseMessage() override { messageShown = false; }
    void RenderMessage() override {}

    // The environment around the test's (its sound and video, when it has
    // some), then the program's assembly in it.
    TGameEnvironment* outer = CurrentEnvironment();
    CGameAssembly assembly;
    // No application: no sound or video file is found. Used when the test has
    // no sound and video of its own already (CTestMedia::Current() is the one used).
    CTestMedia media;

    // The assembly's own parts in place of the doubles.
    bool realCharacters = false;
    bool realItems = false;
    bool realLocations = false;
    bool realMap = false;
    bool realShadows = false;
    bool realFight = false;
    bool realFightMenus = false;
    bool realScreens = false;
    bool realConsole = false;
    bool realTitle = false;
    // Called with each loading screen shown.
    std::function<void(double)> onLoadingScreen;
    // Called with each title call the screens note.
    std::function<void(const std::string&)> onTitle;

    TestKeys keys;
    TestKeys::Set& pressed = keys.pressed;
    TestKeys::Set& released = keys.released;
    TCalls calls;
    std::vector<std::string> console;
    // The experience points given without realCharacters ("<character id> <points>").
    std::vector<std::string> xp;
    std::string mapSource;
    // Makes the map in place of a TestMap of mapSource, when set.
    std::function<std::unique_ptr<IGameMap>()> makeMap;
    int exits = 0;
    int loadingScreens = 0;
    int sharedReleases = 0;
    // The shadow resources' makings and releases (the game makes them with itself).
    int shadowsCreated = 0;
    int shadowsReleased = 0;
    int settingsSaved = 0;
    int textureDetails = 0;
    bool exitToTitle = false;
    bool messageShown = false;
    uint32_t loadingPicture = 0;
    std::vector<bool> cursor;
    TestFight* fight = nullptr;
    TestScreen* screens[kGameScreenCount] = {};
    CGameSettings settings;
    TempDir logDir;
    CLogFile* log = nullptr;
    CLogFile* oldLog = nullptr;

    std::string LogText() const { return ReadFile(logDir / "log.txt"); }
    // The texts of the trivial errors reported since the last call.
    std::vector<std::string> Reports();
    size_t reportsSeen = 0;

private:
    CServiceDouble<IGameHost> hostSlot{&TGameEnvironment::host, this};
    CServiceDouble<ICharacterParts> charactersSlot{&TGameEnvironment::characters, this};
    CServiceDouble<IWorldParts> worldSlot{&TGameEnvironment::world, this};
    CServiceDouble<IFightParts> fightsSlot{&TGameEnvironment::fights, this};
    CServiceDouble<IFightMenus> fightMenusSlot{&TGameEnvironment::fightMenus, this};
    Screens screensDouble{*this};
    CServiceDouble<IScreenParts> screensSlot{&TGameEnvironment::screens, &screensDouble};
};

}  // namespace gametest
