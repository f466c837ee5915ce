// minidata <folder>: writes the minimal data set the game starts on.

#include <cstdio>
#include <string>

#include "tools/minidata/MiniData.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!WriteMiniData(argv[1], error)) {
        std::fprintf(stderr, "minidata: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
