// The game's small services for scripts: console texts, tutorials, material
// colour animations, music and video, the credits and the world map switches.
#include <algorithm>

#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/media/FSoundManager.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/Checks.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"

namespace {

// The level passed to DV_RCHECK for the missing-material check.
constexpr int kTrivial = 1;

// The diffuse colour is handled as an array in r, g, b, a order, so the animation loops treat all
// four channels alike.
std::array<float, 4> Components(const D3DCOLORVALUE& colour) { return {colour.r, colour.g, colour.b, colour.a}; }

void SetComponents(D3DCOLORVALUE& colour, const std::array<float, 4>& c) {
    colour.r = c[0];
    colour.g = c[1];
    colour.b = c[2];
    colour.a = c[3];
}

// The material the record was made for, or null once it has gone (its id
// freed, or reused by another material).
CMaterial* AnimatedMaterial(const CDVGame::TMaterialColourAnim& anim) {
    CMaterial* material = ei.mats ? ei.mats->GetNoRef(anim.material) : nullptr;
    return material && material->GetName() == anim.name ? material : nullptr;
}

}  // namespace

// Linear in a draw from [0, 1): min 10, max 20 and a draw of 0.25 give 12.5.
float RandFloatRange(float min, float max) { return min + static_cast<float>(gRandom.RandFloat()) * (max - min); }

void CDVGame::ShowConsoleTextId(const std::string& id1, const std::string& id2) {
    if (!gApp) {
        // Without the application's text table, the ids themselves are shown, joined together when
        // a second one is given.
        ShowConsoleText(id2.empty() ? id1 : id1 + id2);
        return;
    }
    ShowConsoleText(id2.empty() ? gApp->GetText(id1) : gApp->GetText(id1) + gApp->GetText(id2));
}

void CDVGame::ShowTutorial() {
    // With tutorials switched off the queue is emptied, so its entries are not kept to be shown
    // later.
    if (GameHost().Settings().showTutorial)
        ShowInGameMessage();
    else
        tutorialQueue.clear();
}

void CDVGame::AnimateMaterialColor(const std::string& materialName, float red, float green, float blue, float alpha,
                                   float blendLen) {
    // The position is -1 when there is no material table or no such name. The check then logs, and
    // the call returns without changing anything.
    const int position = ei.mats ? ei.mats->GetPositionByName(materialName) : -1;
    if (!DV_RCHECK(kTrivial, position >= 0, "Material s nazvom ", materialName, " neexistuje!")) return;
    TMaterialColourAnim anim;
    anim.material = static_cast<uint32_t>(position);
    anim.name = materialName;
    D3DCOLORVALUE& diffuse = ei.mats->GetNoRef(anim.material)->GetD3DMaterial()->Diffuse;
    const std::array<float, 4> current = Components(diffuse);
    const std::array<float, 4> wanted = {red, green, blue, alpha};
    // A value of -1 keeps that channel as it is: (-1, 0.5, -1, -1) changes only green.
    for (size_t i = 0; i < 4; ++i) anim.target[i] = wanted[i] == -1.0f ? current[i] : wanted[i];
    // A length of zero or less applies the colour at once and queues nothing, which also keeps the
    // division below away from zero.
    if (blendLen <= 0.0f) {
        SetComponents(diffuse, anim.target);
        return;
    }
    // The rate is per second: red going from 0.2 to 1.0 over 2 s gives 0.4 per second.
    for (size_t i = 0; i < 4; ++i) anim.rate[i] = (anim.target[i] - current[i]) / blendLen;
    anim.lastTime = ei.time;
    anim.endTime = ei.time + blendLen;
    materialAnims.push_back(std::move(anim));
}

void CDVGame::UpdateMaterialColours(double now) {
    // A record is removed once its material is gone or its end time has passed. The final step
    // writes the exact target, which replaces any drift left by the float steps.
    std::erase_if(materialAnims, [now](TMaterialColourAnim& anim) {
        CMaterial* material = AnimatedMaterial(anim);
        if (!material) return true;
        D3DCOLORVALUE& diffuse = material->GetD3DMaterial()->Diffuse;
        if (anim.endTime <= now) {
            SetComponents(diffuse, anim.target);
            return true;
        }
        // Adds the rate times the time since the last step. At 0.4 per second, a step 0.25 s later
        // adds 0.1 to red. Time that has not moved forward changes nothing.
        if (now > anim.lastTime) {
            std::array<float, 4> c = Components(diffuse);
            const float step = static_cast<float>(now - anim.lastTime);
            for (size_t i = 0; i < 4; ++i) c[i] += step * anim.rate[i];
            SetComponents(diffuse, c);
            anim.lastTime = now;
        }
        return false;
    });
}

void CDVGame::PlayMusic(const std::string& name) {
    // Scripts cannot tell a null text from an empty one here.
    if (name.empty()) {
        if (gLog) gLog->Log("CDVGame::PlayMusic - retazec s nazvom hudby je NULL !!!?|!!");
        return;
    }
    gSoundManager.PlayMusic(name);
}

void CDVGame::StopMusic() { gSoundManager.FadeOutStreams(); }

void CDVGame::PlayFullScreenVideo(const std::string& name) {
    // Only records the name on the application; nothing is played here.
    if (gApp) gApp->pendingVideo = name;
}

// Only sets the host's exit-to-title flag. Update then asks to exit to the main menu once no cut
// scene is running.
void CDVGame::PlayCredits() { GameHost().SetExitToTitle(true); }

void CDVGame::EnableMapFights(bool) {
    if (worldMap) worldMap->Unlock();
}

void CDVGame::AutoSave() { SaveService().AutoSave(); }

void CDVGame::LoadGameFromScript(const std::string& name) { SaveService().LoadGameFromScript(name); }

void AddSavingMethods(ombric::CClassExportBuilder<CDVGame>& builder) {
    builder.AddMethod(&CDVGame::AutoSave, "AutoSave", "Saves the game automatically.");
    builder.AddMethod(&CDVGame::LoadGameFromScript, "LoadGameFromScript",
                      "Loads a saved game from the profile's folder.");
    builder.AddParamDoc("name", "Name of the .sav file in the profile's folder.");
}
