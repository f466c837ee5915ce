#pragma once

#include <string>
#include <vector>

#include "engine3D/core/NodeLoader.h"

// What the fight display loads besides the arena: the arrow's and the gauge's
// material scripts and the selector models under the fighters. The demo data
// generator writes them; the fight's tests use them with their own textures.
namespace fightdata {

// "DVsipka.mtl": the texture alone, blended by its alpha, unlit, both faces.
extern const char* const kArrowMaterial;
// "DVgauge.mtl": its colour texture without depth test; stage 1 passes the
// colour on (the fight takes both stages' alpha from the current value);
// stage 2 takes the alpha of the mask (the second texture, at the second
// coordinates, clamped), and texels under half of it are not drawn: the
// mask's clear part hides the bar where the fighter's time has run out.
extern const char* const kGaugeMaterial;

// "DVselector.mtl", the selector rings': the texture alone, blended by its
// alpha, unlit, both faces, drawn among the sorted things.
extern const char* const kSelectorMaterial;

// A flat square mesh node of that half size around the node's origin, facing
// +z, its texture spread over it once, faces of material 0.
scenefile::TNodeRecord Square(const std::string& name, float half);

// A selector model: the root "selector" with the squares "ring" (half size 30)
// and "inner" (15) of one material ("DVselector.mtl") showing the texture as
// its diffuse map.
std::vector<char> Selector(const std::string& texture);

// The fight's local cameras ("localCameras.tnd"), each named after the moment
// it shows ("VictoryDagger" to "VictoryStaff", by the winner's weapon): a path
// of two seconds at 30 samples a second that circles in front of a fighter
// standing at the origin, looking at his chest. The fight turns the path with
// the fighter it is bound to.
std::vector<std::string> LocalCameraNames();
std::vector<char> LocalCameras();

}  // namespace fightdata
