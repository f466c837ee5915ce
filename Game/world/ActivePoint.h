#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/characters/CharacterWorld.h"
#include "Game/core/GameParts.h"
#include "Game/world/ActiveArea.h"

// Kinds of active point; other values are kept as they are.
enum EActivePointType : int32_t {
    kApUse = 0,
    kApChat = 1,
    kApTake = 2,
    kApSearch = 3,
    kApDoor = 4,
    kApSolid = 5,
};

// A spot of a zone that reacts to the hero: within `radius` of (x, y) and
// inside the cone of half-opening `maxAngle` around the facing direction
// (sin facing, -cos facing). Script class "CActPoint".
class CActPoint : public ombric::CExportedObject<CActPoint, CActiveBase>, public IGameActivePoint {
public:
    bool IsInside(float px, float py) override;

    // IGameActivePoint
    bool IsPointEnabled() const override { return enabled; }
    int32_t GetApType() const override { return type; }
    std::pair<float, float> GetCentre() const override { return {x, y}; }
    bool ContainsPoint(float px, float py) override { return IsInside(px, py); }
    // A handler that declares parameters counts: its call reports the error.
    bool HasEvent(const std::string& event) override;
    void FireEvent(const std::string& event) override { CallEvent(event); }
    int32_t GetRelation() const override { return inside; }
    void SetRelation(int32_t bits) override { inside = bits; }
    void CountEntry() override { ++enteredCount; }

    // The point as characters see it.
    TCharacterActivePoint GetCharacterView() const;

    // Script methods "SetType" and "GetType" (GetType itself is the script class's).
    void SetPointType(int32_t typ) { type = typ; }
    int32_t GetPointType() const { return type; }

    float x = 1.0f;
    float y = 1.0f;
    float radius = 0.0f;
    float facing = 0.0f;
    float maxAngle = 0.0f;
    int32_t type = kApUse;
};

void RegisterCActPoint();

// The zone view file (".apf"): the zone camera's view values, the zone's
// active points and its video layers, little-endian.
struct TApfPoint {
    bool enabled = false;
    bool prefixEvents = false;
    std::string id;
    float x = 1.0f;
    float y = 1.0f;
    float radius = 0.0f;
    float facing = 0.0f;
    float maxAngle = 0.0f;
    int32_t type = kApUse;  // one signed byte in the file
};

// One screen vertex of a video layer.
struct TApfVertex {
    float x = 0, y = 0, z = 0, rhw = 1, u = 0, v = 0;
};

struct TApfVideoLayer {
    int32_t reserved = 0;
    // Top-left, bottom-left, top-right, bottom-right.
    std::array<TApfVertex, 4> vertices{};
    // Without directories.
    std::string fileName;
};

struct TZoneViewFile {
    int32_t header = 0;
    uint32_t ambient = 0;  // 0x00RRGGBB
    float zoomX = 1.0f;
    float zoomY = 1.0f;
    float nearClip = 1.0f;
    float farClip = 1000.0f;
    std::vector<TApfPoint> points;
    // Optional in the file: absent when it ends after the points.
    std::vector<TApfVideoLayer> videoLayers;
};

// Reads a whole ".apf" file. A count that is negative or larger than the
// bytes left can hold, a string that runs past the end, or any other read
// past the end throws CRuntimeError naming fileName and the field. A zero
// byte inside a string ends its text; a video file name keeps only what
// follows its last backslash.
TZoneViewFile ReadZoneViewFile(const char* data, size_t size, const std::string& fileName);
// The bytes of a file; the video layer count is always written.
std::vector<char> WriteZoneViewFile(const TZoneViewFile& file);
// Writes the file to a path through a temporary file renamed into place; false
// (with an error line in the log) when it could not be written.
bool SaveZoneViewFile(const TZoneViewFile& file, const std::string& path);

// A point made from its record: events cleared, program as given.
std::unique_ptr<CActPoint> MakeActivePoint(const TApfPoint& record, ombric::CProgram* program);
// The record of a point, as the file keeps it.
TApfPoint ActivePointRecord(const CActPoint& point);
