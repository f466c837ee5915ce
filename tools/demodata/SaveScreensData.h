#pragma once

#include <vector>

#include "tools/demodata/MenuLayout.h"

// The load, save and screenshot screens' data: their layouts, pictures and texts.
namespace savescreensdata {

// "loadsavemenu.mnu" (the list, picture "loadsavemenu" with its scroll bar),
// "overwrite.mnu" (window "overwrite": the question and the buttons "yes" and
// "no", which post the window messages of those names) and "screenshot.mnu"
// (window "screenshot": the frame the picture lies in).
std::vector<menudata::TLayoutFile> Layouts();
std::vector<menudata::TPicture> Pictures();

struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8
};
// The texts the screens name.
const std::vector<TText>& Texts();

}  // namespace savescreensdata
