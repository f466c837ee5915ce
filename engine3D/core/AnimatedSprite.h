#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

// A flip-book animation from one texture holding its frames in a grid
// (numbered row by row from 0): the frame for the engine time since the loop
// was set, repeating or back and forth, drawn as a screen rectangle or a
// camera-facing quad; cross-faded, the next frame is blended in by the part
// of the frame time that has passed. The sprite holds one reference on each
// of its two materials (single frame, cross-fade); copies take their own.
class DV_EXPORT CAnimatedSprite {
public:
    // Fixed as int: a style from data may hold any number (an unknown one draws nothing).
    enum loopStyle : int { repeat = 0, pingPong = 1 };
    enum drawStyle : int { singleFrame = 0, crossFade = 1 };
    struct loopData {
        uint32_t first;
        uint32_t last;
        float speed;  // frames per second
        loopStyle loop;
        drawStyle draw;
    };
    static constexpr uint32_t noMaterial = 0xFFFFFFFF;

    CAnimatedSprite() = default;
    CAnimatedSprite(const CAnimatedSprite& other);
    CAnimatedSprite& operator=(const CAnimatedSprite& other);
    ~CAnimatedSprite();

    // Two new materials over the texture ("spriteSimple.mtl", "spriteXFade.mtl").
    void SetTexture(std::string file);
    // Frame size and the distance between frames, in texels.
    void SetFrameSize(uint32_t width, uint32_t height, uint32_t stepX, uint32_t stepY);
    // Restarts the animation at the engine time.
    void SetLoop(uint32_t first, uint32_t last, float speed, loopStyle loop, drawStyle draw);
    void SetLoop(const loopData& data);
    // Quarter turns of the 2D drawing.
    void SetRot(int quarterTurns) { rotation = quarterTurns; }
    float GetFrameRadiusX() const { return float(frameWidth) * 0.5f; }
    float GetFrameRadiusY() const { return float(frameHeight) * 0.5f; }

    // The current frame centred at the screen point (x, y).
    void Render2D(float x, float y, float scale);
    // The current frame as a camera-facing quad of the given half size.
    void Render3D(const D3DXVECTOR3& pos, const D3DXVECTOR2& halfSize);

    uint32_t GetMaterial() const { return material; }
    uint32_t GetCrossFadeMaterial() const { return crossFadeMaterial; }
    uint32_t GetFramesPerRow() const { return framesPerRow; }

    uint32_t material = noMaterial;
    uint32_t crossFadeMaterial = noMaterial;
    uint32_t frameWidth = 0, frameHeight = 0;
    uint32_t stepX = 0, stepY = 0;
    uint32_t firstFrame = 0, lastFrame = 0;
    float speed = 0;
    loopStyle loop = repeat;
    drawStyle draw = singleFrame;
    uint32_t textureWidth = 0, textureHeight = 0;
    int rotation = 0;
    double startTime = 0;
    D3DXVECTOR2 frameSize{0, 0};  // in texture units
    D3DXVECTOR2 step{0, 0};       // in texture units
    uint32_t framesPerRow = 1;
    uint32_t frameCount = 1;
    D3DXVECTOR2 current[2]{{0, 0}, {0, 0}};  // top left, bottom right
    D3DXVECTOR2 next[2]{{0, 0}, {0, 0}};
    // The next frame's weight, one byte repeated in all four channels.
    uint32_t blendFactor = 0;

private:
    // The rectangles for the current time; false for an unknown draw style.
    bool InitUVs();
    void FrameRect(uint32_t frame, D3DXVECTOR2* rect) const;
    void HoldMaterials();
    void ReleaseMaterials();
};
