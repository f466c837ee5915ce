#pragma once

#include <filesystem>
#include <string>
#include <vector>

class CConversation;

// The yard's people: the elder's conversation, which gives the wolves quest,
// and the guard's one line.
namespace democonv {

// The conversations' names (their files "<name>.cnv" and "<name>.sc").
inline const std::string kElderConv = "elder";
inline const std::string kGuardConv = "guard";
// The elder's conversation variable: 1 once the hero took the quest.
inline const std::string kTrust = "trust";
// The quest the elder gives; its texts are "Q_WOLVES" and "Q_WOLVES_POPIS".
inline const std::string kQuestId = "WOLVES";
constexpr int kQuestXp = 100;

// The elder's nodes. The start passes on to the greeting; once the hero
// took the quest to the reminder; once the wolves are driven off to the
// hero's report, which the elder rewards (completing the quest); after that
// to his thanks. The greeting offers the two answers.
enum EElderNode : int {
    kElderStart = 0,
    kElderGreeting = 1,
    kElderAccept = 2,
    kElderDecline = 3,
    kElderThanks = 4,
    kElderFarewell = 5,
    kElderReminder = 6,
    kElderReport = 7,
    kElderReward = 8,
    kElderPeace = 9,
};
// The speaker slots of both conversations.
constexpr int kSlotSpeaker = 0;
constexpr int kSlotHero = 1;

struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8; null: the English text
};
// The sentences of both conversations and the quest's name and description,
// for the text table; the conversations are written from the same texts.
const std::vector<TText>& Texts();

// The graphs, their sentences in every language of the codes.
void BuildElderConversation(CConversation& graph, const std::vector<std::string>& languageCodes);
void BuildGuardConversation(CConversation& graph, const std::vector<std::string>& languageCodes);

// The elder's conversation script (the guard's has none): it keeps the quest
// in the game script's globals (see demowolves).
std::string ElderScript();

// The yard script's handlers of the points "ELDER" and "GUARD": using one
// runs its conversation (made the first time and kept in the script).
std::string YardHandlers();

// Writes both conversations with their scripts into the yard's folder
// ("vale/yard" under the data folder). False with the reason when a file
// could not be written.
bool WriteConversations(const std::filesystem::path& folder, const std::vector<std::string>& languageCodes,
                        std::string& error);

}  // namespace democonv
