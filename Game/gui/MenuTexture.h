#pragma once

#include <cstdint>
#include <string>

#include "engine3D/core/DrawFunctions.h"
#include "framework/DirLoader.h"

// The picture of the interface: a texture file of the menu folders drawn pixel
// for pixel at its image's size as a screen rectangle, with timed fades and a
// fixed transparency. It holds one reference of its material in ei.mats; a
// copy takes a reference of its own.
class CTexture {
public:
    explicit CTexture(const std::string& textureName = "");
    CTexture(const CTexture& other);
    CTexture& operator=(const CTexture& other);
    virtual ~CTexture();

    // 0 loaded, 1 nothing to load (no name, or no material), E_FAIL when no file was found.
    int Load();
    // Finds the file (language folder, then default) and makes the material: 0 or E_FAIL.
    int CreateMaterial();
    // The image's size and the template's texture coordinates for it (the
    // texture's top level being textureSize).
    void FitImage(int width, int height);
    // The quad from the template with its top left corner at (x, y).
    void PlaceQuad(int x, int y);
    // Draws with the top left corner at (x, y); drives the fades.
    void Render(int x, int y);
    // Colour as ARGB; the fade starts at progress + extraProgress of the duration.
    void FadeIn(double duration, uint32_t colour, double progress, double extraProgress);
    void FadeOut(double duration, uint32_t colour, double progress, double extraProgress);
    // 0 opaque; otherwise drawn at opacity 1 - transparency, fade or not.
    virtual void SetTransparency(double value);

    const std::string& GetName() const { return name; }
    void SetName(const std::string& textureName) { name = textureName; }
    uint32_t GetMaterial() const { return material; }

    TVertexPosrhwTex quad[4] = {};  // top left, top right, bottom right, bottom left
    Handle file;
    bool hidden = false;  // set when a fade-out ends
    bool loadAttempted = false;
    double detailLevel = 0.0;  // of the file found; drawn 2^level times the image size
    std::string name;
    uint32_t material = 0;
    TVertexPosrhwTex templ[4] = {};      // rhw and texture coordinates of the corners
    TVertexPosrhwTex templCopy[4] = {};  // the template as loaded
    int textureSize[2] = {0, 0};         // of the created texture's top level
    int sourceSize[2] = {0, 0};          // of the image file
    int displaySize[2] = {0, 0};         // drawn size: the source size, or less where cut
    bool fadingOut = false;
    bool fadingIn = false;
    float fadeColour[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    double fadeDuration = 0.0;
    double fadeStart = 0.0;  // on the engine's second clock
    double startProgress = 0.0;
    double transparency = 0.0;

private:
    void StartFade(double duration, uint32_t colour, double progress);
};
