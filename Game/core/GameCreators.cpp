/*
 * Implements the script methods on the game object that create quests and actions, and registers
 * them on the script export builder together with the methods of the action, character,
 * conversation and screen parts. Each created action goes through RegisterCreatedAction, which
 * yields the id returned to the script. Each quest that is created is owned by the game's quest
 * list.
 */
#include "Game/core/GameCreators.h"

#include "Game/core/Quest.h"
#include "Game/core/ScenarSupport.h"
#include "Game/core/Services.h"
#include "Game/media/FSoundManager.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

void CActionPlayStream::Update(double now) {
    gSoundManager.PlayMusic(musicName);
    // The action finishes in the same update that starts the music, so anything waiting on it goes
    // on at the time it ran.
    finishTime = now;
    hasFinish = true;
}

CQuest* CDVGame::CreateQuest(const std::string& id, int32_t xp, CQuest* superQuest) {
    for (const std::unique_ptr<IGameQuest>& known : quests) {
        const auto* quest = dynamic_cast<const CQuest*>(known.get());
        if (quest && quest->id == id) {
            if (gLog) gLog->LogError("quest already exists");
            // A duplicate id leaves the existing quest untouched and returns a fresh quest with an
            // empty id and 0 experience, kept in detachedQuests, so the caller still gets a usable
            // pointer.
            detachedQuests.push_back(std::make_unique<CQuest>(std::string(), 0));
            return detachedQuests.back().get();
        }
    }
    auto made = std::make_unique<CQuest>(id, xp);
    CQuest* quest = made.get();
    quests.push_back(std::move(made));
    // The quest is stored in quests before it is linked, so the parent receives a pointer that
    // quests owns.
    if (superQuest) superQuest->AddSubQuest(quest);
    return quest;
}

int32_t CDVGame::CreateActionDummy(double duration) {
    return RegisterCreatedAction(ActionParts().MakeDummyAction(duration));
}

int32_t CDVGame::CreateActionPlayMusic(const std::string& name) {
    return RegisterCreatedAction(std::make_unique<CActionPlayStream>(name));
}

// Each AddParamDoc follows the AddMethod whose parameter it documents, so these calls must keep
// their order.
void RegisterGameCreators(ombric::CClassExportBuilder<CDVGame>& builder) {
    builder.AddMethod(&CDVGame::CreateQuest, "CreateQuest", "Creates a quest.");
    builder.AddParamDoc("id", "The quest's identifier.");
    builder.AddParamDoc("experience", "Experience for a successful completion.");
    builder.AddParamDoc("superQuest", "The parent quest or NULL.");
    builder.AddMethod(&CDVGame::CreateActionDummy, "CADummy", "Creates an empty action with a duration.");
    builder.AddParamDoc("duration", "Duration in seconds; negative: it never ends by itself.");
    builder.AddMethod(&CDVGame::CreateActionPlayMusic, "CAPlayMusic", "Creates an action that starts music.");
    builder.AddParamDoc("name", "Name of the music.");
    ActionParts().AddGameMethods(builder);
    CharacterParts().AddGameMethods(builder);
    ConversationParts().AddGameMethods(builder);
    ScreenParts().AddGameMethods(builder);
}
