// demodata <folder> [font.ttf]: writes the demo data set the game runs on,
// its fonts made from the TrueType font (DejaVu Sans by default).

#include <cstdio>
#include <exception>
#include <string>

#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/IntroData.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <data folder> [font.ttf]\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!WriteDemoData(argv[1], error, argc == 3 ? argv[2] : kDefaultFontFile)) {
        std::fprintf(stderr, "demodata: %s\n", error.c_str());
        return 1;
    }
    try {
        WriteDemoWorld(argv[1]);
        introdata::WriteIntroData(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demodata: %s\n", e.what());
        return 1;
    }
    return 0;
}
