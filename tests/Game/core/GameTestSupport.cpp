#include "GameTestSupport.h"

namespace gametest {

GameParts::GameParts() {
    oldLog = gLog;
    log = new CLogFile(logDir / "log.txt", true);
    gLog = log;
    gGameParts.makeFight = [this] {
        auto made = std::make_unique<TestFight>(&calls);
        fight = made.get();
        return made;
    };
    gGameParts.makeMap = [this] { return std::make_unique<TestMap>(mapSource); };
    gGameParts.makeScreen = [this](EGameScreen which) {
        static const char* const kNames[] = {"inventory", "shop",     "menu",     "spellbook",    "maptomap",
                                             "gameover",  "properties", "received", "conversation"};
        auto made = std::make_unique<TestScreen>(kNames[which], &calls);
        screens[which] = made.get();
        return made;
    };
    gGameParts.makeConsole = [this] { return std::make_unique<TestConsole>(&console); };
    gGameParts.readLocation = [](CRecordReader& r) { return std::make_unique<TestLocation>(int32_t(r.U32("tag"))); };
    gGameParts.readCharacter = [](CRecordReader& r) {
        auto made = std::make_unique<TestCharacter>(r.CString("id"));
        r.U32("tag");
        return made;
    };
    gGameParts.readItem = [](CRecordReader& r) {
        std::string id = r.CString("id");
        return std::make_unique<TestItem>(id, int32_t(r.U32("tag")));
    };
    gGameHost = TGameHost();
    gGameHost.keyJustPressed = [this](int key) { return pressed.count(key) != 0; };
    gGameHost.keyJustReleased = [this](int key) { return released.count(key) != 0; };
    gGameHost.keyPressed = [this](int key) { return pressed.count(key) != 0; };
    gGameHost.exitToMainMenu = [this] { ++exits; };
    gGameHost.showCursor = [this](bool show) { cursor.push_back(show); };
    settings.loadedBytes = 1000;
    gGameHost.settings = &settings;
}

std::vector<std::string> GameParts::Reports() {
    std::vector<std::string> found;
    const std::string log = LogText();
    const std::string tag = "Trivial error: ";
    for (size_t at = log.find(tag, reportsSeen); at != std::string::npos; at = log.find(tag, at + 1))
        found.push_back(log.substr(at + tag.size(), log.find('\n', at) - at - tag.size()));
    reportsSeen = log.size();
    return found;
}

GameParts::~GameParts() {
    gGameParts = TGameParts();
    gGameHost = TGameHost();
    gLog = oldLog;
    delete log;
}

}  // namespace gametest
