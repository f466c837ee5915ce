/*
 * Turns a zone's video-layer records into layers that each own a decoder, and draws the playing
 * ones as textured screen quads. EnableZoneVideo must run before a layer draws: it opens the file
 * the video directory loader finds and stamps the start time from `ei.time`. DrawZoneVideos then
 * reads `ei.time` again to pick the frame due, at kZoneVideoFps frames per second since that
 * start. It sets each quad's u and v from the decoded size against the texture's size, and shifts
 * a copy of the quad by the scroll.
 */
#include "Game/world/ZoneVideo.h"

#include <algorithm>

#include "Game/media/SurfaceAllocator.h"
#include "Game/env/GameEnvironment.h"
#include "Game/media/MediaServices.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "platform/d3d/d3d9.h"

// The quads go to DrawPrimitiveUP with a stride of sizeof(TApfVertex), so the layout must match
// kVideoVertexFvf: four floats of XYZRHW position and two of texture coordinates.
static_assert(sizeof(TApfVertex) == 6 * sizeof(float), "video layer vertices are drawn as they are");

namespace {

constexpr DWORD kVideoVertexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

std::unique_ptr<CXvidStream> NewDecoder() {
    return std::make_unique<CXvidStream>(true, 0, new CSurfaceAllocatorTexture);
}

TZoneVideoLayer* FindLayer(TZoneVideoLayers& layers, const std::string& name) {
    auto found = std::find_if(layers.begin(), layers.end(), [&](const TZoneVideoLayer& l) { return l.name == name; });
    // The pointer aims into the vector, so it is only good until the vector reallocates.
    return found == layers.end() ? nullptr : &*found;
}

void Stop(TZoneVideoLayer& layer) {
    layer.playing = false;
    // Only the stream is closed; the decoder object stays, so a later draw check on `decoder`
    // still passes, and `playing` keeps it from drawing.
    if (layer.decoder) layer.decoder->Close();
}

// The allocator holding the frame due now, or null. A looping video that has
// ended starts over.
ISurfaceAllocator* DueFrame(TZoneVideoLayer& layer, double now) {
    CXvidStream& decoder = *layer.decoder;
    // A clock set back before the start shows the first frame.
    const int n = std::max(0, static_cast<int>((now - layer.startTime) * kZoneVideoFps));
    ISurfaceAllocator* frame = decoder.GetFrame(n);
    // A null frame is taken as the end of the video; a non-looping layer then just draws nothing
    // for the frame, and it keeps playing.
    if (!frame && layer.loop) {
        decoder.Rewind();
        // Restarting the clock at now makes the next index 0 again, matching the rewound stream.
        layer.startTime = now;
        frame = decoder.GetFrame(0);
    }
    return frame;
}

}  // namespace

TZoneVideoLayer MakeZoneVideoLayer(const TApfVideoLayer& record) {
    TZoneVideoLayer layer;
    layer.reserved = record.reserved;
    layer.vertices = record.vertices;
    layer.name = record.fileName;
    layer.decoder = NewDecoder();
    return layer;
}

TApfVideoLayer ZoneVideoRecord(const TZoneVideoLayer& layer) {
    TApfVideoLayer record;
    record.reserved = layer.reserved;
    record.vertices = layer.vertices;
    record.fileName = layer.name;
    return record;
}

void EnableZoneVideo(TZoneVideoLayers& layers, const std::string& name, bool loop) {
    TZoneVideoLayer* layer = FindLayer(layers, name);
    if (!layer) return;
    layer->playing = false;
    // A new decoder replaces any earlier one, so re-enabling starts cleanly and the old stream
    // goes with the old decoder.
    layer->decoder = NewDecoder();

    CDirLoader* loader = VideoService().VideoFiles();
    // With no loader the default Handle is invalid, so this counts as not found.
    const Handle found = loader ? loader->FindFile(name, kPreferredFirst) : Handle();
    if (!found.Valid()) {
        if (gLog) gLog->LogError("video %s of a zone layer not found\n", name.c_str());
        return;
    }
    const std::string path = LooseFilePath(found);
    // A non-zero return from Open counts as a failure; the layer stays stopped with its new
    // decoder.
    if (path.empty() || layer->decoder->Open(path.c_str())) {
        if (gLog) gLog->LogError("video %s of a zone layer could not be opened\n", name.c_str());
        return;
    }
    // Set only after a successful open, so a failed enable never leaves `loop` or `startTime`
    // changed.
    layer->playing = true;
    layer->loop = loop;
    layer->startTime = ei.time;
}

void DisableZoneVideo(TZoneVideoLayers& layers, const std::string& name) {
    TZoneVideoLayer* layer = FindLayer(layers, name);
    if (layer && layer->playing) Stop(*layer);
}

void DisableAllZoneVideos(TZoneVideoLayers& layers) {
    for (TZoneVideoLayer& layer : layers)
        if (layer.playing) Stop(layer);
}

void DrawZoneVideos(TZoneVideoLayers& layers, IDirect3DDevice9* device, float offsetX, float offsetY) {
    for (TZoneVideoLayer& layer : layers) {
        if (!layer.playing || !layer.decoder) continue;
        ISurfaceAllocator* frame = DueFrame(layer, ei.time);
        if (!frame || !frame->GetTexture()) continue;

        IDirect3DTexture9* texture = frame->GetTexture();
        D3DSURFACE_DESC desc{};
        // Skipping a zero-sized texture keeps the divisions below from dividing by zero.
        if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) continue;
        // The decoded picture can be smaller than its texture: 640 wide in a 1024 texture gives u
        // = 0.625, so the padding is not shown.
        const float u = static_cast<float>(layer.decoder->GetWidth()) / static_cast<float>(desc.Width);
        const float v = static_cast<float>(layer.decoder->GetHeight()) / static_cast<float>(desc.Height);
        // Corner order top-left, bottom-left, top-right, bottom-right, which is the order a
        // two-triangle strip needs.
        const float us[4] = {0, 0, u, u};
        const float vs[4] = {0, v, 0, v};
        // Shifted by the scroll in a copy, so the layer's own vertices never drift.
        std::array<TApfVertex, 4> quad = layer.vertices;
        for (size_t i = 0; i < quad.size(); ++i) {
            // The stored vertices get the same u and v, so ZoneVideoRecord writes out the last
            // ones drawn.
            layer.vertices[i].u = quad[i].u = us[i];
            layer.vertices[i].v = quad[i].v = vs[i];
            quad[i].x += offsetX;
            quad[i].y += offsetY;
        }
        device->SetFVF(kVideoVertexFvf);
        device->SetTexture(0, texture);
        // Four vertices in a strip make the two triangles of the quad.
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TApfVertex));
    }
}
