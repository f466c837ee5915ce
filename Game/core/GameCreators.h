#pragma once

#include <string>

#include "Game/core/Action.h"
#include "Game/core/DVGame.h"
#include "libs/ombric/NativeBinding.h"

// Plays a music by name and finishes at once. Not saved.
class CActionPlayStream : public CAction {
public:
    static constexpr const char* kTypeName = "play-stream";

    explicit CActionPlayStream(std::string musicName) : musicName(std::move(musicName)) {}

    void Update(double now) override;
    const char* GetTypeName() const override { return kTypeName; }
    std::string GetDescription() const override { return {}; }

    std::string musicName;
};

// The game's script methods that create quests and actions.
void RegisterGameCreators(ombric::CClassExportBuilder<CDVGame>& builder);
