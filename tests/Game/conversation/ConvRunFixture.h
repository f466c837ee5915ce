#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ActionFixture.h"
#include "Game/conversation/ConvWindow.h"
#include "Game/conversation/Conversation.h"
#include "Game/gui/MenuTexture.h"
#include "GameTestSupport.h"

namespace convtest {

struct TTran {
    TTran(int to, int passLimit = 0) : to(to), passLimit(passLimit) {}
    int to;
    int passLimit;
};
struct TRule {
    const char* action;  // "enable", "disable" or "toggle-en"
    int from, to;
};
// A node of a generated graph; its id is its place in the list.
struct TNode {
    TNode(std::string text, int color = 0, std::vector<TTran> trans = {}, bool dummy = false, bool end = false,
          std::vector<TRule> rules = {})
        : text(std::move(text)), color(color), trans(std::move(trans)), dummy(dummy), end(end),
          rules(std::move(rules)) {}
    std::string text;
    int color;
    std::vector<TTran> trans;
    bool dummy;
    bool end;
    std::vector<TRule> rules;
};

// The ".cnv" file of the nodes and declared variables, written by the graph's writer.
std::string GraphFile(const std::vector<TNode>& nodes, const std::vector<std::string>& variables, int start = 0);

// The conversation window as the runtime drives it: one line per call.
class RecordingWindow : public IConvWindow {
public:
    void ShowSentence(const std::vector<std::string>& sentences, const std::string& convName) override;
    void ShowChoices(const std::vector<std::string>& sentences, const std::vector<std::string>& answers,
                     const std::string& convName) override;
    void FadeIn(double duration, uint32_t colour, double offset) override;
    void SetPortrait(const CTexture* texture) override;
    std::vector<std::string> Take() { return std::exchange(lines, {}); }

    std::vector<std::string> lines;
};

// A bare game with its scenario (the actions' fixture), a game folder for the
// conversation files, the recording window and speakers "HERO" ("Hero") and
// "SMITH" ("Smith") with portraits "<id>_hovor".
class ConvTest : public akcietest::ActionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes "<name>.cnv" (and "<name>.sc" unless the script is empty), indexes
    // the folder and creates the conversation in the game context.
    CDVConv* Make(const std::string& name, const std::string& graph, const std::string& script = "");
    // The player's press (or focus) of an answer, delivered at once.
    void Choose(CDVConv& conv, int index, bool focus = false);
    std::string Log() const { return parts.LogText(); }

    gametest::GameFolder folder;
    RecordingWindow window;
};

}  // namespace convtest
