#pragma once

// Renders the demo's zones with the engine on the OpenGL device: the zone's
// picture (its scene lit by the sun and the sky, the sun's shadows on the
// ground, smoothed over several sub-pixel shifts) and its obstacles (the
// pieces of the picture where an upright thing stands, at the depth of what
// is drawn there), all seen through the camera of the zone's node file.

#include <memory>
#include <string>

#include "Game/world/ZoneLayers.h"
#include "tools/demodata/DemoZones.h"
#include "tools/demodata/SceneKit.h"

namespace zonerender {

struct TZoneImages {
    scenekit::TPicture render;  // 1024 x 768
    TObstacleFile obstacles;
};

// The parts of an obstacle file made from what each pixel shows: an object
// number (0: nothing that hides), its view depth in inches, and the depth of
// the nearest part of a character that may be seen behind it there (0 where
// no character passes behind). A piece's depth must lie between the depths
// of its pixels and those of the characters behind them: in rows of `band`
// pixels, the pixels of one object that can share a depth become one piece
// (split where wider than a mask); pieces of following rows join when they
// can share theirs. Packed into 256 x 256 masks.
TObstacleFile Obstacles(int width, int height, const std::vector<int>& objects, const std::vector<float>& depths,
                        const std::vector<float>& behind, int band);

// Per pixel of the zone's picture, the depth of the nearest part of a
// character standing on the walk mesh that is seen there behind the
// surface of the given depths (0 where none is).
std::vector<float> CharactersBehind(const demozones::TZoneScene& zone, const std::vector<float>& depths);

class CZoneRenderer {
public:
    CZoneRenderer();
    ~CZoneRenderer();
    CZoneRenderer(const CZoneRenderer&) = delete;
    CZoneRenderer& operator=(const CZoneRenderer&) = delete;

    // The device and the engine; false with the reason when there is no
    // OpenGL context.
    bool Open(std::string& why);
    // The zone's picture and obstacles, seen through the camera of its node
    // file (as the game reads it).
    TZoneImages Render(const demozones::TZoneScene& zone);

private:
    struct TState;
    std::unique_ptr<TState> state;
};

}  // namespace zonerender
