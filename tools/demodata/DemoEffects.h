#pragma once

#include <filesystem>
#include <string>

// The vale's effects: the music and the ambient sounds of the location, the
// torches' fire at the gate (scriptable particles from "Particles.sc") and
// the water in the yard's well and on the world map's river (river effects).
namespace demoeffects {

// The music of the title screen and of the vale, found by name in "sounds/music".
inline const std::string kTitleMusic = "menu";
inline const std::string kValeMusic = "vale";
// The ambient samples of the vale, found by name in "sounds".
inline const std::string kWindSound = "wind";
inline const std::string kBirdsSound = "birds";
// Textures of the fire's particles and of the well's water; the well's scene.
inline const std::string kFireTexture = "iskra.dds";
inline const std::string kWaterTexture = "voda.dds";
inline const std::string kWellScene = "studna.tnd";
// The map river's texture, its scene (under "map/vale") and the scene's root.
inline const std::string kRiverTexture = "rieka.dds";
inline const std::string kMapRiverScene = "rieka.tnd";
inline const std::string kMapRiverNode = "rieka";
// The particle script's function that shapes a flame.
inline const std::string kFlameFunction = "TorchFlame";

// Writes the bytes to the file, making its folders; throws std::runtime_error
// when it cannot.
void PutFile(const std::filesystem::path& file, const std::string& bytes);

// "vale.sc": the location's music and ambient channels on entering it, and the
// functions the zones call on entering and leaving: GateEffects() and
// GateEffectsEnd() light and put out the torches, YardEffects() and
// YardEffectsEnd() start and stop the well's water.
std::string LocationScript();

// Lines of the map's default script: while the hero is on the map its
// "OnMapEnter" keeps the river flowing (started once, under the map's effects);
// MapRiverEnd() stops it, called when the hero leaves the map for a location
// or a fight (either empties the game's scenario; the river starts again on
// the next map frame).
std::string MapRiverScript();

// "Particles.sc": the game's particle script with the flame function.
std::string ParticleScript();

// The image of a fire's particle (a DDS file), white in the middle and fading
// out round it: the particles' colours tint it.
std::string FireTexture();
// The intro's flame ("ohen.dds"): four such sparks side by side in the first
// row of a 4 x 4 atlas, whose cells the intro's particles take by their
// number; the other rows clear.
std::string FireAtlasTexture();

// The textures, the well's scene and the water's material script under the
// data folder; the same bytes on every run. Throws std::runtime_error when a
// file cannot be written.
void WriteEffects(const std::filesystem::path& folder);

}  // namespace demoeffects
