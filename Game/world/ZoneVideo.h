#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/media/XvidStream.h"
#include "Game/world/ActivePoint.h"

struct IDirect3DDevice9;

// A video drawn on a screen quad over a zone's render layer. Its vertices are
// in render-layer pixels; u and v are set each frame from the frame's size.
struct TZoneVideoLayer {
    int32_t reserved = 0;
    // Top-left, bottom-left, top-right, bottom-right.
    std::array<TApfVertex, 4> vertices{};
    // Without directories.
    std::string name;
    bool playing = false;
    bool loop = false;
    // Over a dynamic-texture surface allocator; kept when the layer stops.
    std::unique_ptr<CXvidStream> decoder;
    // Engine game time at which playing started.
    double startTime = 0.0;
};

using TZoneVideoLayers = std::vector<TZoneVideoLayer>;

constexpr double kZoneVideoFps = 30.0;

// A stopped layer from its ".apf" record, with an unopened decoder.
TZoneVideoLayer MakeZoneVideoLayer(const TApfVideoLayer& record);
// The record of a layer, as the file keeps it.
TApfVideoLayer ZoneVideoRecord(const TZoneVideoLayer& layer);

// Starts the first layer of that name (exact comparison) from its first frame
// at the engine's game time, on a new decoder. A file the directory loader
// does not find is logged and the layer stays stopped. No such layer: nothing.
void EnableZoneVideo(TZoneVideoLayers& layers, const std::string& name, bool loop);
// Stops the first playing layer of that name: its stream is closed, its
// decoder kept.
void DisableZoneVideo(TZoneVideoLayers& layers, const std::string& name);
// Stops every playing layer.
void DisableAllZoneVideos(TZoneVideoLayers& layers);

// Draws the frame due at the engine's game time of every playing layer, its
// quad shifted by (offsetX, offsetY) pixels; a looping layer whose video has
// ended starts over. Depth test and blending are the caller's.
void DrawZoneVideos(TZoneVideoLayers& layers, IDirect3DDevice9* device, float offsetX, float offsetY);
