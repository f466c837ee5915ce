#pragma once

#include "Game/core/Services.h"

// The characters and items of a game (the environment's "characters"): the
// records of "dv.nec" and "dv.nei", experience, the items' shared textures
// and the game's inventory methods. Made, it binds the script classes
// "CDVCharacter", "CDVItem" and "CDVInventoryObject".
class CCharacterParts : public ICharacterParts {
public:
    CCharacterParts();

    std::unique_ptr<IGameCharacter> ReadCharacter(CRecordReader& reader) override;
    std::unique_ptr<IGameItem> ReadItem(CRecordReader& reader) override;
    void AddXp(IGameCharacter& character, int32_t points) override;
    void ReleaseShared() override;
    void AddGameMethods(TGameMethodBuilder& builder) override;
};
