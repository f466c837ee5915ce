#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConvRunFixture.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/core/GameText.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/StringObject.h"
#include "libs/ombric/TypeMap.h"

namespace convtest {
namespace {

// Start offers A (pass limit 2), B (towards a dead end) and C; A and C reach the end.
const std::vector<TNode> kGraph = {
    {"Start.", 0, {{1, 2}, {2}, {3}}},  // 0
    {"A.", 0, {{4}}},                   // 1
    {"B.", 0, {{5}}},                   // 2
    {"C.", 0, {{4}}},                   // 3
    {"End.", 0, {}, false, true},       // 4
    {"Dead.", 0, {}},                   // 5
};

// One statement list run by the script and the int it returns, in order: each
// case sees what the earlier ones did.
struct TCase {
    const char* body;
    int expected;
    const char* logged = nullptr;  // a line the call writes to the log
};

const TCase kCases[] = {
    {"return B(conv.IsEnabledTran(0, 1));", 1},
    {"conv.DisableTr(0, 1); return B(conv.IsEnabledTran(0, 1));", 0},
    {"conv.EnableTran(0, 1, true); return B(conv.IsEnabledTran(0, 1));", 1},
    {"conv.EnableTran(0, 1, false); conv.EnableTr(0, 1); return B(conv.IsEnabledTran(0, 1));", 1},
    // B only reaches a dead end; C reaches the end.
    {"return B(conv.LeadsToEndTran(0, 2));", 0},
    {"return B(conv.LeadsToEndTran(0, 3));", 1},
    {"return B(conv.IsAloneTran(0, 3));", 0},
    {"conv.DisableTr(0, 1); return B(conv.IsAloneTran(0, 3));", 1},
    // An exhausted transition stays disabled until its count goes below the limit.
    {"conv.EnableTr(0, 1); conv.SetVisited(0, 1, 2); return B(conv.IsEnabledTran(0, 1));", 0},
    {"conv.EnableTr(0, 1); return B(conv.IsEnabledTran(0, 1));", 0},
    {"conv.SetVisited(0, 1, 1); return B(conv.IsEnabledTran(0, 1)) * 10 + conv.GetVisited(0, 1);", 11},
    {"return conv.GetVisited(9, 8);", 0, "Nemôžem nájsť transition 9 -> 8."},
    {"return B(conv.IsEnabledTran(0, 9));", 0, "IsEnabledTran: Nemôžem nájsť transition 0 -> 9."},
    {"return B(conv.LeadsToEndTran(7, 0));", 0, "LeadsToEndTran: Nemôžem nájsť transition 7 -> 0."},
    {"return B(conv.IsAloneTran(0, 4));", 0, "IsAloneTran: Nemôžem nájsť transition 0 -> 4."},
    // Variables convert as the graph converts them.
    {"conv.SetSVar(\"s\", \"12\"); return conv.GetIVar(\"s\");", 12},
    {"conv.SetFVar(\"f\", 2.75); return conv.GetIVar(\"f\");", 2},
    {"conv.SetIVar(\"n\", 7); got = conv.GetSVar(\"n\"); return conv.GetIVar(\"n\");", 7},
    {"conv.SetIVar(\"n\", 3); if (conv.GetFVar(\"n\") == 3.0) return 1; return 0;", 1},
    {"conv.SetSVar(\"s\", \"text\"); got = conv.GetSVar(\"s\"); return 0;", 0},
    {"conv.SetCharId(0, \"HERO\"); conv.SetCharId(1, \"NOBODY\"); return 0;", 0, "postava NOBODY neexistuje"},
};

TEST_F(ConvTest, TheScriptInterfaceFromAGeneratedScript) {
    std::string script = "CDVConv conv;\nstring got;\nint B(bool b) { if (b) return 1; return 0; }\n";
    for (size_t i = 0; i < std::size(kCases); ++i)
        script += "int Case" + std::to_string(i) + "() { " + kCases[i].body + " }\n";
    script += "int Undeclared() { return conv.GetIVar(\"missing\"); }\n";
    script += "void Next() { conv.Continue(); }\n";
    script +=
        "int Passed() { return B(conv.PassedThrough(1, 0)) * 100 + B(conv.PassedThrough(0, 1)) * 10 + "
        "B(conv.PassedThrough(0, -1)); }\n";
    CDVConv* conv = Make("script", GraphFile(kGraph, {"n", "s", "f"}), script);
    ombric::CProgram* program = conv->GetProgram();
    ASSERT_NE(nullptr, program);

    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].body);
        EXPECT_EQ(kCases[i].expected, CallInt(program, "Case" + std::to_string(i)));
        if (kCases[i].logged) {
            EXPECT_NE(Log().find(GameText(kCases[i].logged)), std::string::npos);
        }
    }
    EXPECT_EQ("text", ombric::ScriptObjectToString(ombric::SlotString(program->GetVariable("got"))));
    EXPECT_EQ("HERO", conv->GetCharId(0));
    EXPECT_EQ("NOBODY", conv->GetCharId(1)) << "stored all the same";
    // An undeclared variable is an error of the call.
    EXPECT_THROW(CallInt(program, "Undeclared"), std::exception);

    // Continue moves on as a press of the first answer; PassedThrough looks into this run.
    conv->SetCharId(1, "");
    conv->EnableTr(0, 1);
    conv->SetVisited(0, 1, 0);
    AddAndRun(CreateActionConv(conv), 1.0);
    Call(program, "Next");
    EXPECT_EQ(0, conv->CurrentNode()->id);
    Call(program, "Next");
    EXPECT_EQ(1, conv->CurrentNode()->id);
    // 1 is the current node; the newest entry is 1, not 0; the whole run holds 0.
    EXPECT_EQ(101, CallInt(program, "Passed"));
}

}  // namespace
}  // namespace convtest
