/*
 * Tracks a quest's life cycle. Activation marks it active and taken, and completion fixes the
 * outcome once. A successful completion gives the hero the quest's experience and asks the game
 * for a level-up unless a conversation screen is open. Sub-quest links are made from either side,
 * but SetSuperQuest goes through AddSubQuest, which allows one super-quest per instance.
 * RegisterCQuest exports the changing and query methods to scripts in two groups under
 * CDVScriptable, and BindQuestScriptClass hands that registration to the script host.
 */
#include "Game/core/Quest.h"

#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/Services.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

namespace {

// Without an app the id comes back unchanged, so a quest built then holds its raw text keys.
std::string Text(const std::string& id) { return gApp ? gApp->GetText(id) : id; }

void Console(const std::string& textId, const std::string& name) {
    if (gGame) gGame->ShowConsoleText(Text(textId) + " " + name);
}

const char* const kChangeGroup = "Manipulácia questu";  // changing the quest
const char* const kQueryGroup = "Dotazy na stav";       // state queries

}  // namespace

// Name and description are copied in once; a later change of the text table does not reach an
// existing quest.
CQuest::CQuest(const std::string& id, int32_t xp)
    : name(Text("Q_" + id)), description(Text("Q_" + id + "_POPIS")), id(id), xp(xp) {}

void CQuest::Activate() {
    // Neither activation path reactivates a completed quest.
    if (completed) {
        if (gLog) gLog->LogError("quest already completed");
        return;
    }
    active = true;
    taken = true;
    Console("_QUEST_GAINED", name);
}

void CQuest::ActivateQuietly() {
    if (completed) {
        if (gLog) gLog->LogError("quest already completed");
        return;
    }
    active = true;
    taken = true;
}

void CQuest::Complete(bool succeeded) {
    // A repeated call returns at once, which keeps the first outcome and gives the experience at
    // most once.
    if (completed) return;
    success = succeeded;
    active = false;
    completed = true;
    // A failure gives no experience and asks for no level-up.
    if (!succeeded) {
        Console("_QUEST_FAILED", name);
        return;
    }
    // Experience needs a nonzero reward and a hero; a quest with xp 0 still announces its
    // completion.
    if (xp != 0 && gGame && gGame->hero) CharacterParts().AddXp(*gGame->hero.Get(), xp);
    Console("_QUEST_COMPLETED", name);
    // An open conversation checks the level-up when it ends.
    if (gGame && !gGame->IsScreenOpen(kScreenConversation)) gGame->CallGameFunction("__TryLevelUp");
}

void CQuest::AddSubQuest(CQuest* quest) {
    DV_TCHECK(quest != nullptr, "Pridávať NULL subquest do ", id, " je blbosť.");
    DV_TCHECK(quest->superQuest == nullptr, "Nemožno pridať quest ", quest->id, " do questu ", id,
              " lebo táto inštancia je už subquest v ", quest->superQuest ? quest->superQuest->id : std::string(),
              ".\nTreba vytvoriť _nový_ quest s ID ", quest->id, "!");
    quest->superQuest = this;
    subQuests.push_back(quest);
}

void CQuest::SetSuperQuest(CQuest* quest) {
    // Throws whenever a super-quest is already set, even when the new one is null.
    DV_TCHECK(superQuest == nullptr, "Quest ", id, " už mal iný nadquest ", superQuest ? superQuest->id : std::string(),
              ", takže ", quest ? quest->id : std::string("NULL"), " si môžeš akurát tak schovať za klobúk.");
    // The link is made from the parent's side, so AddSubQuest's checks guard this direction too; a
    // null quest leaves the quest with no super-quest.
    if (quest) quest->AddSubQuest(this);
}

// A new vector of interface pointers built from the current sub-quest list.
std::vector<IGameQuest*> CQuest::GetSubQuests() const { return {subQuests.begin(), subQuests.end()}; }

void RegisterCQuest() {
    ombric::CClassExportBuilder<CQuest> builder;
    builder.SetGroup(kChangeGroup);
    builder.AddMethod(&CQuest::Activate, "Activate",
                      "Activates the quest: it is active until completed, and the player has it among his quests.");
    builder.AddMethod(&CQuest::DeActivate, "DeActivate", "Deactivates the quest (completion does so by itself).");
    builder.AddMethod(&CQuest::Complete, "Complete", "Completes the quest.");
    builder.AddParamDoc("success", "Whether it was completed successfully.");
    builder.SetGroup(kQueryGroup);
    builder.AddMethod(&CQuest::IsActive, "IsActive", "Is the quest active?");
    builder.AddMethod(&CQuest::IsCompleted, "IsCompleted", "Is the quest completed?");
    builder.AddMethod(&CQuest::IsTaken, "IsTaken", "Has the player been given the quest (was it ever activated)?");
    builder.AddMethod(&CQuest::Success, "Success", "Was the quest completed successfully?");
    builder.AddMethod(&CQuest::Failed, "Failed", "Was the quest completed unsuccessfully?");
    builder.WriteClassInfo("");
    ombric::CClassRegistry::SetParent(ombric::ClassData<CQuest>().index, ombric::ClassData<CDVScriptable>().index);
}

void BindQuestScriptClass() { BindScriptClass(kClassQuest, &ombric::ClassData<CQuest>, &RegisterCQuest); }
