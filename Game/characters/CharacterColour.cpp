// Filter colour, top-down colour sweep, transparency and the second material
// layer of a character.
#include <cmath>
#include <numbers>

#include "Game/characters/Character.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/Checks.h"

namespace {

// Engine time as float; every start and end time in this file uses it.
float Now() { return static_cast<float>(ei.time); }

std::array<float, 4> ColourOf(uint32_t argb) {
    // Unpacks 0xAARRGGBB into r, g, b, a in 0..1: 0x80FF0000 gives {1, 0, 0, ≈0.502}.
    return {static_cast<float>(argb >> 16 & 0xFF) / 255.0f, static_cast<float>(argb >> 8 & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24 & 0xFF) / 255.0f};
}

std::array<float, 4> ToArray(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }
D3DCOLORVALUE ToColour(const std::array<float, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

}  // namespace

// Only stores the target; nothing in this file blends or applies it.
void CDVCharacter::SetFilterColor(uint32_t filterColor) { filterColourTarget = ColourOf(filterColor); }

void CDVCharacter::SetTopDownColor(uint32_t color, float heightPerSecond) {
    // Every SKIN_NODE that is a CDVSkinNode gets the same colour, start time, speed converted from
    // metres per second with kInchesPerMetre, and a start at modelHeight.
    if (!boneRoot) return;
    const std::array<float, 4> colour = ColourOf(color);
    std::vector<CSceneNode*> skins;
    int type = SKIN_NODE;
    boneRoot->GetNodes(GetNodesByType, skins, &type);
    for (CSceneNode* node : skins) {
        auto* skin = dynamic_cast<CDVSkinNode*>(node);
        if (!skin) continue;
        for (size_t i = 0; i < 4; ++i) skin->sweepColour[i] = colour[i];
        skin->sweepStartTime = Now();
        skin->sweepSpeed = heightPerSecond * kInchesPerMetre;
        skin->sweepStart = modelHeight;
    }
}

void CDVCharacter::SetTransparency(float minT, float maxT, float cycleLen, float blend) {
    // The present value is captured first so the new oscillation blends in from it; min 0.2 and
    // max 0.8 give centre 0.5 and amplitude 0.3.
    oldTransparency = ComputeTransparency();
    transparencyCycle = cycleLen;
    transparencyCentre = (minT + maxT) / 2;
    transparencyAmplitude = (maxT - minT) / 2;
    transparencyBlendLen = blend;
    transparencyStart = Now();
}

float CDVCharacter::ComputeTransparency() {
    // d seconds after SetTransparency the value is centre + amplitude·sin(2πd/cycle). During the
    // blend it is mixed linearly from the old value, so halfway through it is their mean.
    const float d = Now() - transparencyStart;
    // A cycle of no length holds the centre value.
    float value = transparencyCentre;
    if (transparencyAmplitude != 0.0f && transparencyCycle > 0.0f)
        value += transparencyAmplitude * std::sin(2 * std::numbers::pi_v<float> * d / transparencyCycle);
    if (transparencyBlendLen > 0.0f) {
        if (d < transparencyBlendLen) {
            const float t = d / transparencyBlendLen;
            value = (1 - t) * oldTransparency + t * value;
        } else {
            // Once the blend is over its length is zeroed, so later calls skip the mix.
            transparencyBlendLen = 0.0f;
        }
    }
    transparency = value;
    return value;
}

void CDVCharacter::CreateSecMat(const std::string& matscriptName) {
    if (!ei.mats) return;
    // An earlier layer is released first; the new one starts with fullColor as diffuse, and both
    // its library index and pointer are kept with the fade cancelled.
    RemoveSecMat();
    auto material = std::make_unique<CMaterial>();
    material->GetD3DMaterial()->Diffuse = fullColor;
    material->SetScriptFile(matscriptName);
    material->SetName(id + "_2ndlayer");
    secondLayerMaterial = static_cast<int32_t>(ei.mats->Add(std::move(material)));
    secondLayer = ei.mats->GetNoRef(static_cast<uint32_t>(secondLayerMaterial));
    secondLayerFadeLength = 0.0f;
}

void CDVCharacter::AddSecMatTexture(const std::string& textureName) {
    if (!DV_RCHECK(kTrivialError, secondLayer != nullptr,
                   "Pridava sa textura " + textureName + " druhemu layeru postave " + id +
                       ", pricom material neni vytvoreny."))
        return;
    secondLayer->AddTextureFromFile(textureName);
}

void CDVCharacter::SetSecMatColor(float r, float g, float b, float a, float time) {
    if (!DV_RCHECK(kTrivialError, secondLayer != nullptr,
                   "Nastavuje sa farba druheho layera postavy " + id + ", pricom material neni vytvoreny."))
        return;
    D3DCOLORVALUE& colour = secondLayer->GetD3DMaterial()->Diffuse;
    const std::array<float, 4> current = ToArray(colour);
    const std::array<float, 4> given{r, g, b, a};
    // -1 keeps that component: current (0.2, 0.4, 0.6, 1) with arguments (1, -1, -1, 0.5) gives
    // target (1, 0.4, 0.6, 0.5).
    for (size_t i = 0; i < 4; ++i) secondLayerTarget[i] = given[i] == -1.0f ? current[i] : given[i];
    secondLayerFadeLength = time;
    secondLayerFadeEnd = Now() + time;
    // A time of 0 or less sets the colour at once and starts no fade.
    if (time <= 0.0f) {
        colour = ToColour(secondLayerTarget);
        secondLayerFadeLength = 0.0f;
        return;
    }
    // Per-second rate for each channel: 0.2 to 1 over 2 s gives 0.4 per second.
    for (size_t i = 0; i < 4; ++i) secondLayerChange[i] = (secondLayerTarget[i] - current[i]) / time;
    secondLayerLastTime = Now();
}

void CDVCharacter::RemoveSecMat() {
    // Index 0 counts as no layer and is never released; the pointer and fade reset either way.
    if (secondLayerMaterial != 0 && ei.mats) {
        uint32_t material = static_cast<uint32_t>(secondLayerMaterial);
        ei.mats->Release(material);
    }
    secondLayerMaterial = 0;
    secondLayer = nullptr;
    secondLayerFadeLength = 0.0f;
}

int32_t CDVCharacter::UpdateSecMatColor() {
    // Returns the layer's material index on every path, 0 when there is none.
    if (!secondLayer || secondLayerFadeLength <= 0.0f) return secondLayerMaterial;
    D3DCOLORVALUE& colour = secondLayer->GetD3DMaterial()->Diffuse;
    const float now = Now();
    // At or past the end time the colour snaps to the target, so rounding in the steps leaves no
    // drift.
    if (now >= secondLayerFadeEnd) {
        colour = ToColour(secondLayerTarget);
        secondLayerFadeLength = 0.0f;
        return secondLayerMaterial;
    }
    std::array<float, 4> c = ToArray(colour);
    // Each channel moves by its rate times the time since the previous update.
    for (size_t i = 0; i < 4; ++i) c[i] += (now - secondLayerLastTime) * secondLayerChange[i];
    colour = ToColour(c);
    secondLayerLastTime = now;
    return secondLayerMaterial;
}

// Exposes the colour and layer methods to scripts in two groups; each AddParamDoc documents the
// method added just before it.
void RegisterCharacterColourMethods(ombric::CClassExportBuilder<CDVCharacter>& b) {
    using C = CDVCharacter;
    b.SetGroup("Druhy renderovaci layer");  // second render layer
    b.AddMethod(&C::HasSecMat, "HasSecMat", "The character has a second-layer material.");
    b.AddMethod(&C::RemoveSecMat, "RemoveSecMat", "Removes the second layer.");
    b.AddMethod(&C::CreateSecMat, "CreateSecMat",
                "Creates the second layer from a material script, replacing an old one.");
    b.AddParamDoc("matscriptName", "Material script file.");
    b.AddMethod(&C::AddSecMatTexture, "AddSecMatTexture", "Adds a texture to the second layer.");
    b.AddParamDoc("textureName", "Texture file.");
    b.AddMethod(&C::SetSecMatColor, "SetSecMatColor",
                "Blends the second layer's diffuse colour; a component of -1 stays as it is.");
    b.AddParamDoc("r", "Red, 0 to 1, or -1.");
    b.AddParamDoc("g", "Green, 0 to 1, or -1.");
    b.AddParamDoc("b", "Blue, 0 to 1, or -1.");
    b.AddParamDoc("a", "Alpha, 0 to 1, or -1.");
    b.AddParamDoc("blendLen", "Blending time in seconds; 0 at once.");

    b.SetGroup("Nezatriedené");  // miscellaneous
    b.AddMethod(&C::SetTransparency, "SetTransparency",
                "Transparency oscillating between two levels along a sine (only for models with a transparent "
                "material).");
    b.AddParamDoc("minT", "Lowest level, 0 to 1.");
    b.AddParamDoc("maxT", "Highest level, 0 to 1.");
    b.AddParamDoc("cycleLen", "Length of one cycle in seconds; 0 or less holds the middle level.");
    b.AddParamDoc("blendLen", "Time in seconds to blend from the present value.");
    b.AddMethod(&C::SetFilterColor, "SetFilterColor",
                "Colour multiplied into the character's lighting (0xAARRGGBB, alpha ignored).");
    b.AddParamDoc("filterColor", "Colour, 0xAARRGGBB.");
    b.AddMethod(&C::SetTopDownColor, "SetTopDownColor", "A colour sweeping over the character from the top down.");
    b.AddParamDoc("color", "Colour, 0xAARRGGBB.");
    b.AddParamDoc("heightPerSecond", "Speed of the sweep in metres per second.");
    b.AddMethod(&C::HideShadowInCombat, "HideShadowInCombat",
                "Hides the shadow and the health bar in fights; every fight start shows them again.");
    b.AddParamDoc("hide", "Hide them.");
}
