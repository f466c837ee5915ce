#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/demodata/MenuLayout.h"

// The demo data's menus: the layout files and pictures of the screens and
// the battle HUD in "menu/default", and the fight display's resources in
// "fight".
namespace demomenus {

// The folder under the data folder the fight display's files go to.
inline const std::string kFightFolder = "fight";

// A picture and its focused ("_active", lighter) and pressed ("_enter", darker) looks.
void AddButtonPictures(std::vector<menudata::TPicture>& out, const std::string& name, int width, int height,
                       uint32_t colour);
// An unmipmapped A8R8G8B8 DDS file of the texels (ARGB, x right, y down).
std::string Dds(int width, int height, const std::function<uint32_t(int, int)>& texel);
// The picture as a DDS file.
std::string PictureDds(const menudata::TPicture& picture);

// Every layout file the demo data holds, the screens' and the HUD's.
std::vector<menudata::TLayoutFile> Layouts();
// Every menu picture: the layouts' pictures, the buttons' focused ("_active")
// and pressed ("_enter") looks, the growing lists' edges, the scroll bars and
// the item icons (named after the items).
std::vector<menudata::TPicture> Pictures();

struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8
};
// The battle HUD's buttons' and the defence stances' names.
const std::vector<TText>& Texts();

// The item icons' colours, by item id; an icon with a texel function is
// drawn by it (64 x 64, its colour the main one), else plain.
struct TIcon {
    const char* item;
    uint32_t colour;
    uint32_t (*texel)(int x, int y) = nullptr;
};
extern const TIcon kIcons[3];

// Writes the layouts and pictures (DDS, unmipmapped) to "menu/default", the
// buttons' sounds to "sounds" and the
// fight display's material scripts (to "Materials"), textures and selector
// models (to "fight"). False, with the reason, when a file could not be written.
bool WriteMenus(const std::filesystem::path& root, std::string& error);

}  // namespace demomenus
