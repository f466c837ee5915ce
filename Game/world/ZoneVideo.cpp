#include "Game/world/ZoneVideo.h"

TZoneVideoLayer MakeZoneVideoLayer(const TApfVideoLayer& record) {
    TZoneVideoLayer layer;
    layer.reserved = record.reserved;
    layer.vertices = record.vertices;
    layer.name = record.fileName;
    return layer;
}

TApfVideoLayer ZoneVideoRecord(const TZoneVideoLayer& layer) {
    TApfVideoLayer record;
    record.reserved = layer.reserved;
    record.vertices = layer.vertices;
    record.fileName = layer.name;
    return record;
}

void EnableZoneVideo(TZoneVideoLayers&, const std::string&, bool) {}
void DisableZoneVideo(TZoneVideoLayers&, const std::string&) {}
void DisableAllZoneVideos(TZoneVideoLayers&) {}
void DrawZoneVideos(TZoneVideoLayers&, IDirect3DDevice9*, float, float) {}
