/*
 * Runs the game's conversations. CDVConv loads a .cnv graph and an optional .sc script, and
 * compiles the script under a parent program chosen from its context type. Start runs OnStart,
 * clears the history and loads one voice stream per node. GoToNode enters nodes, skips through
 * dummy targets and shows the next sentence or choices in gConvWindow. HandleMessage receives the
 * chosen index in a CTextMenuMessage addressed by name, passes that transition and calls GoToNode
 * again. Conversations live in a function-static list that owns them, which CreateConv, FindConv,
 * AllConvs and ClearConvs manage.
 */
#include "Game/conversation/Conversation.h"

#include <algorithm>
#include <cctype>

#include "Game/characters/Character.h"
#include "Game/conversation/ConvText.h"
#include "Game/conversation/ConvWindow.h"
#include "Game/core/ClockHold.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameGlobals.h"
#include "Game/core/GameText.h"
#include "Game/core/ScriptHost.h"
#include "Game/gui/MenuBase.h"
#include "framework/Checks.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"
#include "libs/ombric/Program.h"
#include "platform/msgbox/MessageBox.h"

namespace {

// Each answer is cut to this many bytes after conversion to Windows-1250, where one byte is one
// character.
constexpr size_t kMaxAnswerBytes = 2047;
// Every slot holds this one-byte string until Load succeeds, so GetAssignedCharCount counts all
// slots before then.
constexpr char kNoSpeaker = char(0xFF);

template <class... A>
void Log(const char* format, A... args) {
    if (gLog) gLog->Log(format, args...);
}

CDVCharacter* GameCharacter(const std::string& id) {
    // Returns null when there is no game or when the id does not belong to a CDVCharacter.
    return gGame ? dynamic_cast<CDVCharacter*>(gGame->GetDVCharacter(id)) : nullptr;
}

std::vector<std::unique_ptr<CDVConv>>& Conversations() {
    // The vector holds unique_ptrs, so a conversation's address does not change when the list
    // grows. Returned pointers stay usable until ClearConvs.
    static std::vector<std::unique_ptr<CDVConv>> list;
    return list;
}

// The character of that id as a speaker (exists false when there is none).
TConvSpeaker Speaker(const std::string& id) {
    TConvSpeaker speaker;
    CDVCharacter* character = GameCharacter(id);
    if (!character) return speaker;
    speaker.exists = true;
    speaker.name = character->GetName();
    // portraitTalk is the default. A hero uses the hero portrait for its level instead, but only
    // when that slot exists and is non-null.
    speaker.portrait = &character->portraitTalk;
    if (character->IsHero()) {
        const int32_t level = character->GetPortraitLevel();
        if (level >= 0 && size_t(level) < gHeroTalkPortraits.size() && gHeroTalkPortraits[size_t(level)])
            speaker.portrait = gHeroTalkPortraits[size_t(level)].get();
    }
    return speaker;
}

// The script of the location, or of the zone (else its location's); null
// when it has none; false when there is no such location or zone.
bool LocationScript(const std::string& id, ombric::CProgram*& script) {
    IGameLocation* location = gGame ? gGame->world.Find(id) : nullptr;
    script = location ? location->GetProgram() : nullptr;
    return location != nullptr;
}

bool ZoneScript(const std::string& id, ombric::CProgram*& script) {
    IGameZone* zone = gGame ? gGame->world.FindZone(id) : nullptr;
    script = zone ? zone->GetProgram() : nullptr;
    // A zone without its own program takes the program of the location that lists it. If several
    // locations list it, the last one wins.
    if (zone && !script)
        for (const auto& location : gGame->world.locations)
            for (IGameZone* own : location ? location->GetGameZones() : std::vector<IGameZone*>())
                if (own == zone) script = location->GetProgram();
    return zone != nullptr;
}

}  // namespace

// ---- the conversation object ------------------------------------------------------------

CDVConv::CDVConv(const std::string& convName, int32_t type, const std::string& context)
    : contextType(type), contextName(context), name(convName) {
    speakerIds.fill(std::string(1, kNoSpeaker));
    // Registration lets HandleMessage receive the window's choice messages. The destructor
    // unregisters after unloading the voices and script.
    gMessageDispatcher.Register(this);
}

CDVConv::~CDVConv() {
    voices.Unload();
    script.reset();
    gMessageDispatcher.Unregister(this);
}

void CDVConv::Load() {
    std::string buffer;
    // If the .cnv file is missing, loaded stays false and the slots keep kNoSpeaker.
    if (!LoadTextFileStr(name + ".cnv", buffer)) {
        Log("cannot find conversation file %s\n", name.c_str());
        return;
    }
    graph.ReadFromMemory(buffer.data(), buffer.size());
    loaded = true;
    speakerIds.fill(std::string());
    std::string source;
    // Without a .sc file there is no script, and CallScript does nothing.
    if (!LoadTextFileStr(name + ".sc", source)) return;
    CompileScript(source);
    // The conversation object is bound to "conv" only when the script declares that global.
    if (script && script->FindGlobalVariable("conv")) script->SetObjectVariable("conv", this);
}

ombric::CProgram* CDVConv::ParentProgram() {
    ombric::CProgram* game = gGame ? gGame->GetGameProgram() : nullptr;
    ombric::CProgram* parent = nullptr;
    // For a location or zone that exists but has no program, the game program is used instead. The
    // map context has no such fallback and returns null when there is no map.
    switch (contextType) {
    case kConvContextLocation: {
        const bool pLoc = LocationScript(contextName, parent);
        DV_TCHECK_E(CInternalError, pLoc, GameText("CDVConv::CompileScript, Lokacia "), contextName, " neexistuje.");
        return parent ? parent : game;
    }
    case kConvContextZone: {
        const bool pZone = ZoneScript(contextName, parent);
        DV_TCHECK_E(CInternalError, pZone, GameText("CDVConv::CompileScript, Zona "), contextName, " neexistuje.");
        return parent ? parent : game;
    }
    case kConvContextMap: return gGame && gGame->GetMap() ? gGame->GetMap()->GetProgram() : nullptr;
    default: return game;
    }
}

void CDVConv::CompileScript(const std::string& source) {
    const std::string programName = name + ".sc";
    // On a compile error, a Yes/No box asks whether to quit. Yes rethrows out of Load and
    // CreateConv, and the conversation is already in the list by then. No leaves the script null.
    try {
        script = CompileProgram(programName, source, ParentProgram());
    } catch (const std::exception& error) {
        const std::string text = GameText("Miesto: ") + programName + GameText("\n\nPríčina") + error.what() +
                                 GameText("\n\nChceš ukončiť aplikáciu?");
        const int answer = MessageBoxA(nullptr, text.c_str(), GameText("Nebolo možné skompilovať skript!!!").c_str(),
                                       MB_YESNO | MB_ICONERROR);
        Log("%s: script not compiled (%s), %s\n", programName.c_str(), error.what(),
            answer == IDYES ? "quitting" : "going on without it");
        script.reset();
        if (answer == IDYES) throw;
    }
}

void CDVConv::CallScript(const std::string& function) {
    // A missing script or function is skipped without any log.
    if (!script || !script->FindFunction(function)) return;
    const CClockHold hold;
    GetVirtualMachine()->InvokeByName(script.get(), function, ombric::CArgsImpl0());
}

void CDVConv::Start() {
    // OnStart runs before the history is cleared and the voices are reloaded. Its errors are
    // reported and the start goes on.
    if (script && script->FindFunction("OnStart")) {
        try {
            CallScript("OnStart");
        } catch (const std::exception& error) {
            ReportScriptError(name + ".OnStart", error);
        }
    }
    history.clear();
    voices.Unload();
    const TLanguage* language = GetLanguageEntry(TConvText::GetCurrentLanguage());
    // The voice pack name is the language code, a backslash and the conversation name, in lower
    // case. For example, "sk" and "Intro" give "sk\intro".
    std::string packName = std::string(language ? language->code : "") + "\\" + name;
    std::transform(packName.begin(), packName.end(), packName.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    voices.name = packName;
    for (CConvNode& node : graph.Nodes()) voices.AddStream(node.id);
    voices.Load();
}

void CDVConv::OnEnd() {
    try {
        CallScript("OnEnd");
    } catch (const std::exception& error) {
        ReportScriptError(name + ".OnEnd", error);
    }
}

void CDVConv::EnterNode(CConvNode* node) {
    // The node's rules run before its Node<id> script function, so the script sees their effects.
    for (const auto& rule : node->rules) rule->Apply(graph);
    try {
        CallScript("Node" + std::to_string(node->id));
    } catch (const std::exception&) {
        // A node function's error is dropped: the conversation goes on.
    }
}

void CDVConv::PlayVoice(int32_t nodeId) {
    lastVoice = nodeId;
    voices.Play(nodeId);
}

// Each node entered, dummy nodes included, is pushed to the history. Only the first offered
// transition decides whether to move on. For example, from A with first target dummy D, the
// history gets A and then D, and D's targets are shown. The texts displayed are always the targets
// of current's transitions.
void CDVConv::GoToNode(CConvNode* node) {
    if (!node) return;
    current = node;
    std::vector<CConvTran*> offered;
    for (int steps = 0;; ++steps) {
        history.push_back(current);
        EnterNode(current);
        offered.clear();
        CConvTranIterator it(current, true);
        while (CConvTran* tran = it.Next()) offered.push_back(tran);
        if (offered.empty() || !offered.front()->target->dummy) break;
        // A chain of dummy nodes longer than kMaxDummySteps is logged and ends the conversation.
        if (steps >= kMaxDummySteps) {
            Log("chyba v rozhovore %s: node %d vedie do cyklu virtualnych nodov\n", name.c_str(), current->id);
            ended = true;
            return;
        }
        current = offered.front()->target;
    }
    // A voice is played only when exactly one transition is offered.
    if (offered.size() == 1) PlayVoice(offered.front()->target->id);
    std::vector<std::string> answers;
    for (CConvTran* tran : offered) {
        std::u16string expanded;
        tran->target->ExpandText(expanded);
        std::string text = ToCp1250(expanded);
        if (text.size() > kMaxAnswerBytes) text.resize(kMaxAnswerBytes);
        answers.push_back(std::move(text));
    }
    if (offered.empty()) {
        // Reaching an end node with nothing offered ends the conversation quietly. Any other node
        // also ends it, but logs an error first.
        if (!current->IsEnd()) {
            if (current->id == virtualStartNode)
                Log("chyba v rozhovore %s: skoncil si vo virtualnom startovacom node, ktory nevedie do koncoveho "
                    "nodu \n",
                    name.c_str());
            else
                Log("chyba v rozhovore %s: skoncil si v node %d, ktory nie je koncovy\n", name.c_str(), current->id);
        }
        ended = true;
        return;
    }
    // The portrait (and for a sentence the name) of the speaker of the first offered node.
    const int8_t color = offered.front()->target->color;
    TConvSpeaker speaker;
    // A colour outside the speaker range leaves the speaker empty, which gives no portrait and no
    // name prefix.
    if (color >= 0 && color < CConversation::kSpeakerCount) speaker = Speaker(speakerIds[size_t(color)]);
    if (gConvWindow) gConvWindow->SetPortrait(speaker.portrait);
    if (offered.size() == 1) {
        std::string sentence = answers.front();
        // The name is added only to a non-empty sentence of an existing character, for example
        // "Name: text".
        if (!sentence.empty() && speaker.exists) sentence = speaker.name + ": " + sentence;
        if (gConvWindow) gConvWindow->ShowSentence({sentence}, name);
    } else if (gConvWindow) {
        gConvWindow->ShowChoices({std::string()}, answers, name);
    }
    if (gConvWindow) gConvWindow->FadeIn(0.15, 0xFF0000, 0.6);
}

void CDVConv::HandleMessage(CMessage* message) {
    auto* choice = dynamic_cast<CTextMenuMessage*>(message);
    if (!choice || choice->text != name || !current) return;
    std::vector<CConvTran*> offered;
    // The offered list is built again with the same iterator arguments as in GoToNode, so the
    // index matches the list that was shown.
    CConvTranIterator it(current, true);
    while (CConvTran* tran = it.Next()) offered.push_back(tran);
    const int index = choice->index;
    if (index < 0 || size_t(index) >= offered.size()) {
        Log("chyba v rozhovore (size:%d messagenumber:%d) currentNode:%d ,conv:%s\n", int(offered.size()), index,
            current->id, name.c_str());
        return;
    }
    CConvTran* tran = offered[size_t(index)];
    // With the flag set, only the voice of that answer is replayed. The transition is not taken.
    if (choice->flag) {
        PlayVoice(tran->target->id);
        return;
    }
    // A script error raised while moving to the next node is reported, not propagated.
    tran->Pass();
    try {
        GoToNode(tran->target);
    } catch (const std::exception& error) {
        ReportScriptError(name, error);
    }
}

int32_t CDVConv::GetSpeakerCount() const {
    // Counts the distinct colours used by nodes, not the slots that have a character assigned.
    std::array<bool, CConversation::kSpeakerCount> used{};
    for (const CConvNode& node : graph.Nodes())
        if (node.color >= 0 && node.color < CConversation::kSpeakerCount) used[size_t(node.color)] = true;
    return int32_t(std::count(used.begin(), used.end(), true));
}

int32_t CDVConv::GetAssignedCharCount() const {
    return int32_t(
        std::count_if(speakerIds.begin(), speakerIds.end(), [](const std::string& id) { return !id.empty(); }));
}

// ---- the script interface ----------------------------------------------------------------

void CDVConv::SetCharId(int32_t color, const std::string& characterId) {
    if (color < 0 || color >= CConversation::kSpeakerCount) {
        Log("SetCharId: slot %d neexistuje (rozhovor %s)\n", color, name.c_str());
        return;
    }
    // An unknown character is logged but still stored in the slot.
    if (!GameCharacter(characterId)) Log("postava %s neexistuje\n", characterId.c_str());
    speakerIds[size_t(color)] = characterId;
}

CConvTran* CDVConv::Tran(int32_t from, int32_t to, const char* caller) {
    CConvTran* tran = graph.FindTran(from, to);
    if (!tran) Log("%s%s %d -> %d.\n", caller, GameText("Nemôžem nájsť transition").c_str(), from, to);
    return tran;
}

void CDVConv::EnableTran(int32_t from, int32_t to, bool enable) {
    CConvTran* tran = Tran(from, to, "");
    if (!tran) return;
    // A passLimit of 0 means no limit. Once the pass count reaches a non-zero limit, this call
    // neither enables nor disables the transition.
    if (tran->passLimit != 0 && tran->GetPassCount() >= tran->passLimit) return;
    // Only the kDisabled bit changes. The other state bits are kept.
    tran->SetState(enable ? tran->GetState() & ~CConvTran::kDisabled : tran->GetState() | CConvTran::kDisabled);
}

bool CDVConv::IsEnabledTran(int32_t from, int32_t to) {
    CConvTran* tran = Tran(from, to, "IsEnabledTran: ");
    return tran && tran->IsEnabled();
}

bool CDVConv::LeadsToEndTran(int32_t from, int32_t to) {
    CConvTran* tran = Tran(from, to, "LeadsToEndTran: ");
    return tran && tran->LeadsToEnd();
}

bool CDVConv::IsAloneTran(int32_t from, int32_t to) {
    CConvTran* tran = Tran(from, to, "IsAloneTran: ");
    return tran && graph.IsAloneTran(graph.FindNode(from), graph.FindNode(to));
}

void CDVConv::SetVisited(int32_t from, int32_t to, int32_t count) {
    if (CConvTran* tran = Tran(from, to, "")) tran->SetPassCount(count);
}

int32_t CDVConv::GetVisited(int32_t from, int32_t to) {
    CConvTran* tran = Tran(from, to, "");
    // A transition that cannot be found reads as 0 passes.
    return tran ? tran->GetPassCount() : 0;
}

bool CDVConv::PassedThrough(int32_t nodeId, int32_t steps) const {
    // GoToNode pushes current last, so with a history of A, B, C, steps 2 checks C and then B.
    if (steps == 0) return current && current->id == nodeId;
    int32_t looked = 0;
    for (auto it = history.rbegin(); it != history.rend() && (steps < 0 || looked < steps); ++it, ++looked)
        if ((*it)->id == nodeId) return true;
    return false;
}

void CDVConv::Continue() {
    if (!current) {
        Log("Continue: rozhovor %s este nema aktualny node\n", name.c_str());
        return;
    }
    // Index 0 with the flag false chooses the first offered transition.
    CTextMenuMessage press(0, name, false);
    HandleMessage(&press);
}

std::string CDVConv::GetSVar(const std::string& variable) {
    const char* value = graph.GetVariableStr(variable);
    // A null value from the graph becomes an empty string.
    return value ? value : "";
}

// ---- the game's conversations ----------------------------------------------------------

CDVConv* CreateConv(const std::string& convName, int32_t contextType, const std::string& contextName) {
    // A duplicate name is only logged. The new conversation is still added, but FindConv keeps
    // returning the older one.
    if (FindConv(convName)) Log("rozhovor %s uz existuje.\n", convName.c_str());
    auto& list = Conversations();
    list.push_back(std::make_unique<CDVConv>(convName, contextType, contextName));
    CDVConv* conv = list.back().get();
    // Load runs after the conversation is added, so a failed load still returns a conversation
    // whose loaded flag is false.
    conv->Load();
    return conv;
}

CDVConv* FindConv(const std::string& convName) {
    for (const auto& conv : Conversations())
        if (conv->GetName() == convName) return conv.get();
    return nullptr;
}

const std::vector<std::unique_ptr<CDVConv>>& AllConvs() { return Conversations(); }

// Destroys every conversation, so every pointer handed out earlier no longer points at a live
// object.
void ClearConvs() { Conversations().clear(); }
