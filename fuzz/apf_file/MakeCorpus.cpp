// Writes the seed inputs of the zone view file fuzz target into the folder
// named on the command line: a zone with points and video layers, one whose
// file ends after the points, an empty zone, a cut file, one whose point
// count is negative and one whose video layer count is negative.
#include <filesystem>
#include <fstream>
#include <vector>

#include "Game/world/ActivePoint.h"

namespace {

void Write(const std::filesystem::path& dir, const char* name, const std::vector<char>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TApfPoint Point(const char* id, float x, float y, int32_t type) {
    TApfPoint p;
    p.enabled = true;
    p.id = id;
    p.x = x;
    p.y = y;
    p.radius = 60.0f;
    p.facing = 3.1415927f;
    p.maxAngle = 1.2f;
    p.type = type;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    TZoneViewFile zone;
    zone.header = 3;
    zone.ambient = 0x00808070;
    zone.zoomX = 1.1f;
    zone.zoomY = 1.1f;
    zone.nearClip = 50.0f;
    zone.farClip = 8000.0f;
    zone.points = {Point("DOOR_NORTH", 512, -40, kApDoor), Point("CHEST", 300, 200, kApSearch),
                   Point("TABLE", 700, 250, kApSolid)};
    zone.points[1].prefixEvents = true;
    zone.points[2].enabled = false;
    TApfVideoLayer fire;
    const float corners[4][2] = {{0, 0}, {0, 128}, {128, 0}, {128, 128}};
    for (size_t i = 0; i < 4; ++i)
        fire.vertices[i] = {corners[i][0], corners[i][1], 0.0f, 1.0f, corners[i][0] / 128, corners[i][1] / 128};
    fire.fileName = "fire.avi";
    zone.videoLayers = {fire};
    const std::vector<char> full = WriteZoneViewFile(zone);
    Write(dir, "zone.apf", full);

    zone.videoLayers.clear();
    std::vector<char> noVideo = WriteZoneViewFile(zone);
    noVideo.resize(noVideo.size() - 4);
    Write(dir, "no_video.apf", noVideo);
    Write(dir, "empty.apf", WriteZoneViewFile(TZoneViewFile{}));
    Write(dir, "cut.apf", std::vector<char>(full.begin(), full.begin() + 50));
    std::vector<char> negative = full;
    for (size_t i = 24; i < 28; ++i) negative[i] = char(0xFF);
    Write(dir, "negative_count.apf", negative);
    // A negative video layer count: a zone of no video layers.
    std::vector<char> negativeVideo = full;
    const size_t videoCountAt = noVideo.size();
    for (size_t i = videoCountAt; i < videoCountAt + 4; ++i) negativeVideo[i] = char(0xFE);
    Write(dir, "negative_video_count.apf", negativeVideo);
    return 0;
}
