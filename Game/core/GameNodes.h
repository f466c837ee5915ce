#pragma once

#include <functional>
#include <string>

#include "engine3D/nodes/MeshNode.h"
#include "framework/MessageDispatcher.h"

class CSceneNode;

// The water node: a mesh drawn by the effects' water drawing.
class CDVVodaEfekt : public CMeshNode {
public:
    CSceneNode* CreateNew() override { return new CDVVodaEfekt; }
    int GetType() override { return 103; }
    std::string GetTypeInString() override { return "DORNVALE_REWORN_VODAEFEKT_NODE"; }
    // The effects' water drawing.
    HRESULT Render(int mode) override;
};

// The sky: a mesh drawn group by group with its textures clamped.
class CDVSkyNode : public CMeshNode {
public:
    CSceneNode* CreateNew() override { return new CDVSkyNode; }
    std::string GetTypeInString() override { return "DORNVALE_DVSKY_NODE"; }
    // 0, or E_FAIL when a draw fails (the addressing then stays clamped).
    HRESULT Render(int mode) override;
};

// Registers the game's node types with the node loader under the names scene
// files use: "vodaEfekt", "DVsky", and the effects' fires "fakla", "ohen",
// "ziara_socha", "fireballMF" (each a prototype of its own), and the world's
// bone root prototype of character models.
void RegisterGameNodeTypes();

// Plays the engine's sound requests: registered with the engine's sound
// message queue for its whole life.
class CE3DSoundPlayer : public CHandler {
public:
    CE3DSoundPlayer();
    virtual ~CE3DSoundPlayer();
    CE3DSoundPlayer(const CE3DSoundPlayer&) = delete;
    CE3DSoundPlayer& operator=(const CE3DSoundPlayer&) = delete;

    // Plays the sample at the message's position.
    void HandleMessage(CMessage* message) override;

protected:
    // Through the sound manager.
    virtual void Play(const std::string& sample, const D3DXVECTOR3& position);
};

// While a game runs in the application's game state, with a camera, sounds
// are placed in camera space scaled by 200; otherwise at their world position.
class CE3DSoundPlayerForDornvale : public CE3DSoundPlayer {
public:
    void HandleMessage(CMessage* message) override;
};
