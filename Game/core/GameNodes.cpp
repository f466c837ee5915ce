/*
 * Defines two scene node types and the sound players. The water node passes its drawing to the
 * effects' water drawing. The sky node draws its mesh material group by group with clamped texture
 * addressing. RegisterGameNodeTypes gives the node loader, by name, prototypes of these nodes and
 * of the effects' fires and the world's bone root. A sound player registers with the engine's
 * message queue when it is built, if there is one, and unregisters when it is destroyed; it turns
 * each sound message into a sample played at a position, and the game's variant can move that
 * position into camera space first.
 */
#include "Game/core/GameNodes.h"

#include "Game/core/DVGame.h"
#include "Game/core/Services.h"
#include "Game/media/FSoundManager.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/E3DSoundMessage.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"

HRESULT CDVVodaEfekt::Render(int mode) { return ActionParts().DrawWater(*this, mode); }

HRESULT CDVSkyNode::Render(int) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return E_FAIL;
    BindBuffers();
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    UINT drawn = 0;
    // Each group sets its material and then draws its triangles. The index start is 3 times the
    // triangles drawn so far, so the groups must lie one after another in the index buffer in
    // matgr order. For example, with groups of 10 and 5 triangles, the second starts at index 30.
    for (const TMatGroup& group : matgr) {
        if (ei.mats) ei.mats->Set(group.material, 0);
        if (FAILED(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, group.vertexStart, group.vertexCount, 3 * drawn,
                                                group.tris)))
            return E_FAIL;
        drawn += group.tris;
    }
    // Puts wrap addressing back on sampler 0 so that later draws do not inherit the clamp.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    return 0;
}

void RegisterGameNodeTypes() {
    CNodeLoader::SetNameType("vodaEfekt", new CDVVodaEfekt);
    for (const char* name : {"fakla", "ohen", "ziara_socha", "fireballMF"})
        CNodeLoader::SetNameType(name, ActionParts().MakeFireNode());
    CNodeLoader::SetNameType("DVsky", new CDVSkyNode);
    CNodeLoader::SetLoader(BONE_ROOT_NODE, WorldParts().MakeBoneRootNode());
}

CE3DSoundPlayer::CE3DSoundPlayer() {
    if (ei.messages) ei.messages->Register(this);
}

CE3DSoundPlayer::~CE3DSoundPlayer() {
    if (ei.messages) ei.messages->Unregister(this);
}

void CE3DSoundPlayer::HandleMessage(CMessage* message) {
    // Messages of any other kind are ignored.
    auto* sound = dynamic_cast<CE3DSoundMessage*>(message);
    if (!sound) return;
    Play(sound->name, D3DXVECTOR3(sound->x, sound->y, sound->z));
}

void CE3DSoundPlayer::Play(const std::string& sample, const D3DXVECTOR3& position) {
    gSoundManager.PlaySampleAt(sample, &position);
}

void CE3DSoundPlayerForDornvale::HandleMessage(CMessage* message) {
    auto* sound = dynamic_cast<CE3DSoundMessage*>(message);
    if (!sound) return;
    D3DXVECTOR3 at(sound->x, sound->y, sound->z);
    // The camera-space placement applies only when a game object exists and is in its world state.
    const bool inWorldState = gGame && gGame->state == kGameWorld;
    if (inWorldState && ei.camera) {
        D3DXVECTOR3 seen;
        ei.camera->GetTransformedPoint(&seen, &at);
        at = D3DXVECTOR3(seen.x * 200.0f, seen.y * 200.0f, seen.z * 200.0f);
    }
    Play(sound->name, at);
}
