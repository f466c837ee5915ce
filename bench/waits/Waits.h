#pragma once
// The waits a player sees, measured in processes of their own: the game's side
// (the program on the demo data, driven from its title screen) and the
// baseline's (the same files read, decoded, uploaded and compiled by hand).
// Each side writes what it measured to a file of "key value" lines.

#include <map>
#include <string>
#include <vector>

namespace waits {

// The waits, in the order a player meets them.
inline const std::vector<std::string> kWaits = {"NewGame",  "QuickLoad",  "GateToYard",  "CourtToMap",
                                                "MapToHut", "FightStart", "VictoryToMap"};

// Measurements by key; a key measured more than once (the warm rounds) holds
// each value in order.
using TResults = std::map<std::string, std::vector<double>>;

// The game's side of one wait: the program started in the data folder, led
// to where the wait begins, the wait timed the first time and then `warm`
// times more. The files the first wait opened for reading go to
// `out` + ".files", one a line, relative to the data folder. 0 when measured.
int RunGameSide(const std::string& wait, const std::string& data, const std::string& out, int warm);

// A quick save written in the data folder's default profile: the program
// started, New Game, F5 once the hero may move. 0 when written.
int WriteQuickSave(const std::string& data);

// The baseline of the listed files: read with read(), the images decoded,
// uploaded with glTexImage2D and the scripts compiled; once and then `warm`
// times more. 0 when measured.
int RunBaselineSide(const std::string& data, const std::string& list, const std::string& out, int warm);

// Writes and reads the "key value" lines.
void WriteResults(const std::string& path, const TResults& results);
TResults ReadResults(const std::string& path);

}  // namespace waits
