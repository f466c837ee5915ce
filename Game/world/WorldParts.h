#pragma once

#include "Game/characters/CharacterNodes.h"
#include "Game/core/Services.h"

// The world of a game (the environment's "world" and "skinDrawing"): the
// locations of "dv.nez", the world map, the characters' shadows and the
// drawing of their skins. Made, it binds the script classes of links, active
// areas and points, locations, zones and the world map.
class CWorldParts : public IWorldParts, public ISkinDrawing {
public:
    CWorldParts();

    std::unique_ptr<IGameLocation> ReadLocation(CRecordReader& reader) override;
    std::unique_ptr<IGameMap> MakeMap() override;
    void CreateShadowResources() override;
    void ReleaseShadowResources() override;
    CSceneNode* MakeBoneRootNode() override;
    HRESULT DrawSkin(CDVSkinNode& skin, int mode) override;
};
