#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The 3D models of the demo's items that the program shows: the short sword
// in a fighter's hand.
namespace itemmodels {

// The folder under the data folder the models and their textures go to.
inline const std::string kFolder = "items";
// The sword's scene file, named by its item record.
inline const std::string kSwordModel = "sword.tnd";

// The sword: a blade running down from the hand (-z) to its point, a
// crossguard, a leather grip and a pommel, in inches around the hand's node.
std::vector<char> SwordScene();

// The models and their texture under the data folder; throws
// std::runtime_error when a file cannot be written.
void WriteItemModels(const std::filesystem::path& root);

}  // namespace itemmodels
