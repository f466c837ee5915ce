#pragma once

#include <cstdint>

// Where a picture of one size is shown in an area of another with its shape
// kept: as large as it fits, centred, with bars beside or above and below it.
// The area itself when either size is empty.
struct TPictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};

inline TPictureRect FitPicture(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight) {
    if (areaWidth <= 0 || areaHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return {0, 0, areaWidth, areaHeight};
    int width = areaWidth, height = areaHeight;
    if (int64_t{areaWidth} * pictureHeight <= int64_t{areaHeight} * pictureWidth)
        height = static_cast<int>(int64_t{areaWidth} * pictureHeight / pictureWidth);
    else
        width = static_cast<int>(int64_t{areaHeight} * pictureWidth / pictureHeight);
    return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}
