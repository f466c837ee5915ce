#pragma once

#include "Game/characters/CharacterActions.h"
#include "Game/core/Services.h"

// The actions and effects of the game (the environment's "actions" and
// "actionMakers"): what the game object, the characters, the items and the
// zones make of them. Made, it registers the creators of the saved actions
// and binds the script classes of the particles and the spell actions.
class CActionParts : public IActionParts, public IActionMakers {
public:
    CActionParts();

    // IActionParts
    std::unique_ptr<CAction> MakeDummyAction(double duration) override;
    CSceneNode* MakeFireNode() override;
    HRESULT DrawWater(CDVVodaEfekt& node, int mode) override;
    void ReleaseDeviceResources() override;
    void RecreateDeviceResources() override;
    void AddGameMethods(TGameMethodBuilder& builder) override;

    // IActionMakers
    int32_t PlaySound(const std::string& sound, const D3DXVECTOR3& position) override;
    int32_t WriteAboveHead(CDVCharacter& character, const std::string& text, uint32_t colour, float duration,
                           bool fadeout) override;
    int32_t Insects(CDVCharacter& character, const TInsectsParams& insects) override;
    int32_t InsectsAt(const D3DXVECTOR3& position, float duration, int32_t number, float scale, float size,
                      uint32_t colour1, uint32_t colour2) override;
    CSceneNode* MakeWeaponTrail() override;
};
