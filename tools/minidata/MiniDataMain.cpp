// minidata <folder> [font.ttf]: writes the minimal data set the game starts on,
// its fonts made from the TrueType font (DejaVu Sans by default).

#include <cstdio>
#include <string>

#include "tools/minidata/MiniData.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <data folder> [font.ttf]\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!WriteMiniData(argv[1], error, argc == 3 ? argv[2] : kDefaultFontFile)) {
        std::fprintf(stderr, "minidata: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
