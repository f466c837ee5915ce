#pragma once

#include <vector>

// The texts the program itself asks for by identifier or menu number (the
// statistics panel's and the attributes screen's labels, the weapon kinds
// and skills, the conviction levels, the save and load messages), and the
// names of the demo's places.
namespace programtexts {

struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8
};
const std::vector<TText>& Texts();

// The menu numbers among them ("MENU_078" gives 78): the screens' own
// labels, which the layouts leave alone for their captions.
std::vector<int> MenuNumbers();

}  // namespace programtexts
