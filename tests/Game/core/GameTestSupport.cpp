/*
 * Provides the out-of-line parts of the game test support: the key sets that replay themselves
 * through a keyboard double and the input polls, and the part factories of GameParts. Each factory
 * hands back the assembly's own part when its real* switch is on, and otherwise a double whose
 * calls and counts it keeps for the test to check. GameParts also redirects the global log to a
 * file in a temporary folder for its whole lifetime and restores the previous log when it is
 * destroyed.
 */
#include "GameTestSupport.h"

#include "Common/Keywick/Input.h"
#include "Game/core/DVApp.h"
#include "tests/support/TestKeyboard.h"

namespace gametest {

TestKeys::TestKeys() = default;

TestKeys::~TestKeys() = default;

// Replaces the whole set, then replays both sets, so after any change the keys Keywick reports
// match the pressed and released sets as they now stand.
TestKeys::Set& TestKeys::Set::operator=(std::initializer_list<int> list) {
    codes = list;
    keys.Apply();
    return *this;
}

void TestKeys::Set::insert(int code) {
    codes.insert(code);
    keys.Apply();
}

void TestKeys::Set::erase(int code) {
    codes.erase(code);
    keys.Apply();
}

void TestKeys::Set::clear() {
    codes.clear();
    keys.Apply();
}

// Two polls: the released keys go down in the first and up in the second, the
// pressed ones down in the second.
void TestKeys::Apply() {
    // Made on the first replay only, so a test that never sets a key never opens a keyboard.
    if (!keyboard) keyboard = std::make_unique<Keyboard>();
    kwick::input.ResetKeyboard();
    for (int code : released.Codes()) keyboard->Send(BYTE(code), true);
    kwick::input.GetInput();
    // Example: with pressed {A} and released {B}, the first poll sees B down, and the second sees
    // B go up and A go down, so B reads as just released and A as just pressed.
    for (int code : released.Codes()) keyboard->Send(BYTE(code), false);
    for (int code : pressed.Codes()) keyboard->Send(BYTE(code), true);
    kwick::input.GetInput();
}

// The assembly takes the sound and video of the surrounding environment only when that environment
// has sound.
GameParts::GameParts() {
    if (outer && outer->sound) {
        assembly.environment.sound = outer->sound;
        assembly.environment.video = outer->video;
    }
    // The previous log is kept so the destructor can put it back before this log is deleted.
    oldLog = gLog;
    log = new CLogFile(logDir / "log.txt", true);
    gLog = log;
    settings.loadedBytes = 1000;
}

// gLog is restored before the delete so the global never points at a freed log.
GameParts::~GameParts() {
    gLog = oldLog;
    delete log;
}

// The double reads the same fields NamedRecord writes, id then tag, so the reader stays in step
// even though the tag is dropped.
std::unique_ptr<IGameCharacter> GameParts::ReadCharacter(CRecordReader& r) {
    if (realCharacters) return assembly.characters.ReadCharacter(r);
    auto made = std::make_unique<TestCharacter>(r.CString("id"));
    r.U32("tag");
    return made;
}

std::unique_ptr<IGameItem> GameParts::ReadItem(CRecordReader& r) {
    if (realItems) return assembly.characters.ReadItem(r);
    // The id is read into a local first because the order in which constructor arguments are
    // evaluated is unspecified, and the id must come off the record before the tag.
    std::string id = r.CString("id");
    return std::make_unique<TestItem>(id, int32_t(r.U32("tag")));
}

// Without realCharacters the award is only noted; for example, 50 points to "HERO" adds "HERO 50"
// to xp.
void GameParts::AddXp(IGameCharacter& character, int32_t points) {
    if (realCharacters)
        assembly.characters.AddXp(character, points);
    else
        xp.push_back(character.GetCharacterId() + " " + std::to_string(points));
}

void GameParts::AddGameMethods(TGameMethodBuilder& builder) { assembly.characters.AddGameMethods(builder); }

std::unique_ptr<IGameLocation> GameParts::ReadLocation(CRecordReader& r) {
    if (realLocations) return assembly.world.ReadLocation(r);
    return std::make_unique<TestLocation>(int32_t(r.U32("tag")));
}

// Precedence: the assembly's map, then the test's makeMap, then a TestMap compiled from mapSource.
std::unique_ptr<IGameMap> GameParts::MakeMap() {
    if (realMap) return assembly.world.MakeMap();
    if (makeMap) return makeMap();
    return std::make_unique<TestMap>(mapSource);
}

// The count goes up whether or not the real resources are made, so tests can check the pairing in
// either mode.
void GameParts::CreateShadowResources() {
    ++shadowsCreated;
    if (realShadows) assembly.world.CreateShadowResources();
}

void GameParts::ReleaseShadowResources() {
    ++shadowsReleased;
    if (realShadows) assembly.world.ReleaseShadowResources();
}

// The game owns the returned fight; the fight pointer kept here is valid only while that object
// lives.
std::unique_ptr<IGameFight> GameParts::MakeFight() {
    if (realFight) return assembly.fights.MakeFight();
    auto made = std::make_unique<TestFight>(&calls);
    fight = made.get();
    return made;
}

// Without realFightMenus there is no menu, and the caller gets null.
std::unique_ptr<IFightMenu> GameParts::MakeFightMenu(CDVFight& made) {
    if (realFightMenus) return assembly.screens.MakeFightMenu(made);
    return nullptr;
}

std::unique_ptr<IGameScreen> GameParts::Screens::MakeScreen(EGameScreen which) {
    if (parts.realScreens) return parts.assembly.screens.MakeScreen(which);
    // Indexed by the screen value, so the names must stay in the order of EGameScreen.
    static const char* const kNames[] = {"inventory", "shop",       "menu",     "spellbook",   "maptomap",
                                         "gameover",  "properties", "received", "conversation"};
    auto made = std::make_unique<TestScreen>(kNames[which], &parts.calls);
    parts.screens[which] = made.get();
    return made;
}

std::unique_ptr<IGameConsole> GameParts::Screens::MakeConsole() {
    if (parts.realConsole) return parts.assembly.screens.MakeConsole();
    // Lines the console shows are appended to parts.console.
    return std::make_unique<TestConsole>(&parts.console);
}

// Every title call is recorded before onTitle runs, so a hook that inspects calls already sees the
// current one.
void GameParts::Screens::Note(const std::string& call) {
    parts.calls.Add(call);
    if (parts.onTitle) parts.onTitle(call);
}

void GameParts::Screens::BuildTitle(CDVApp& app) {
    Note("title:build");
    if (parts.realTitle)
        parts.assembly.screens.BuildTitle(app);
    else
        app.state = kAppTitle;
}

void GameParts::Screens::TitleFrame(CDVApp& app) {
    Note("title:frame");
    if (parts.realTitle) parts.assembly.screens.TitleFrame(app);
}

void GameParts::Screens::TitleMouse(const TMouseEvent& event) {
    // For example, message 512 at 10, 20 is noted as "title:mouse 512 10,20".
    Note("title:mouse " + std::to_string(event.message) + " " + std::to_string(event.x) + "," +
         std::to_string(event.y));
    if (parts.realTitle) parts.assembly.screens.TitleMouse(event);
}

void GameParts::Screens::TitleWheel(bool up) {
    Note(up ? "title:wheel up" : "title:wheel down");
    if (parts.realTitle) parts.assembly.screens.TitleWheel(up);
}

void GameParts::Screens::DeleteTitle() {
    Note("title:delete");
    if (parts.realTitle) parts.assembly.screens.DeleteTitle();
}

void GameParts::Screens::ShutDown() {
    Note("title:shut down");
    if (parts.realTitle) parts.assembly.screens.ShutDown();
}

// Scans only the log text written since the previous call, which starts at reportsSeen. Each
// report is the rest of its line after the tag; if the last line has no newline, find returns npos
// and substr clamps the length to the end of the text. Example: a log "x\nTrivial error: bad\n"
// yields {"bad"}, and a second call with no new text yields nothing.
std::vector<std::string> GameParts::Reports() {
    std::vector<std::string> found;
    const std::string log = LogText();
    const std::string tag = "Trivial error: ";
    for (size_t at = log.find(tag, reportsSeen); at != std::string::npos; at = log.find(tag, at + 1))
        found.push_back(log.substr(at + tag.size(), log.find('\n', at) - at - tag.size()));
    reportsSeen = log.size();
    return found;
}

}  // namespace gametest
