#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/core/GameParts.h"
#include "Game/core/Scriptable.h"

// A task of the player. Quests form a forest: each may sit below one
// super-quest and hold sub-quests (not owned). They change only through their
// methods; the game's quest list owns them.
class CQuest : public ombric::CExportedObject<CQuest, CDVScriptable>, public IGameQuest {
public:
    // Looks the name ("Q_<id>") and the description ("Q_<id>_POPIS") up once.
    CQuest(const std::string& id, int32_t xp);

    // Logs "quest already completed" and changes nothing for a completed quest;
    // else active and taken, and the console announces it.
    void Activate();
    void DeActivate() { active = false; }
    // Once only: sets the outcome; a success gives the hero the experience.
    void Complete(bool success);
    // Activation of a restored game: no console text.
    void ActivateQuietly();

    bool IsActive() const { return active; }
    bool IsTaken() const override { return taken; }
    bool IsCompleted() const override { return completed; }
    bool Success() const { return success; }
    bool Failed() const { return completed && !success; }

    // Throw CRuntimeError for a null quest or one that already has a super-quest.
    void AddSubQuest(CQuest* quest);
    void SetSuperQuest(CQuest* quest);

    // IGameQuest
    std::string GetNameText() const override { return name; }
    std::string GetDescriptionText() const override { return description; }
    bool IsActivated() const override { return active; }
    bool IsSuccess() const override { return success; }
    IGameQuest* GetSuperQuest() const override { return superQuest; }
    std::vector<IGameQuest*> GetSubQuests() const override;

    std::string name;
    std::string description;
    std::string id;
    int32_t xp;
    bool completed = false;
    bool active = false;
    bool taken = false;
    bool success = false;
    CQuest* superQuest = nullptr;
    std::vector<CQuest*> subQuests;
};

// The script class "CQuest" (the script host runs it).
void RegisterCQuest();
void BindQuestScriptClass();
