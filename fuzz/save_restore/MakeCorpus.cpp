// Writes the seed inputs of the restore fuzz target into the folder named on
// the command line: the record text of a whole game saved in the world and on
// the map, with every kind of record, and variants of the world's text damaged
// by hand.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Game/core/DVGame.h"
#include "WholeSaveGame.h"

namespace {

void Write(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The text with lines put first in "%savegame" (the first of two equal keys wins).
std::string WithKeys(const std::string& text, const std::string& lines) {
    const size_t open = text.find("{\n");
    return open == std::string::npos ? text : text.substr(0, open + 2) + lines + text.substr(open + 2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(dir);
    std::string world, map;
    {
        savetest::CWholeSaveGame whole;
        whole.Fresh();
        whole.Furnish();
        world = savetest::CWholeSaveGame::Saved();
        whole.game->state = kGameMap;
        map = savetest::CWholeSaveGame::Saved();
    }
    Write(dir, "world.txt", world);
    Write(dir, "map.txt", map);
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"late-unknown-character.txt", "char-id3 \"NIKTO\"\n"},
        {"unknown-zone.txt", "current-zone \"LES_A\"\n"},
        {"unknown-party-member.txt", "party-member2 \"NIKTO\"\n"},
        {"action-not-text.txt", "game-action 5\ncurrent-location 1.5\n"},
        {"not-a-number.txt", "game-time -1.#QNAN\nlast-moving-time 1.#qnan\n"},
        {"old-version.txt", "version 2\ndifficulty \"7\"\n"},
    };
    for (const auto& [name, lines] : damaged) Write(dir, name, WithKeys(world, lines));
    Write(dir, "cut.txt", world.substr(0, world.size() / 2));
    return 0;
}
