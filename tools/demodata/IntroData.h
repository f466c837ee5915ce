#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3D/core/NodeLoader.h"

// The scenes and animations of the two intro sequences, in the folders and
// under the names the real-time animation action loads them from.
namespace introdata {

// The torch intro: the torch "fakla" and the dagger's two states under the
// root "scene", the cameras "Camera01" to "Camera05" and the light "Omni01".
scenefile::TScene TorchScene();
// The second intro: "animacie" and "animacia2" under the root "scene", the
// cameras "Camera00" to "Camera18" and the light "light".
scenefile::TScene SecondScene();
// An animation file image of the node "scene" lasting frames at 30 frames a
// second, with that many empty children.
std::vector<char> Animation(uint32_t frames, int children = 0);
// Both intros (seconds long each) under folder/intro1 and folder/intro2, with
// the torch's flame texture "ohen.dds" and the start video beside the second;
// throws std::runtime_error when a file cannot be written.
void WriteIntroData(const std::string& folder, uint32_t seconds = 4);

}  // namespace introdata
