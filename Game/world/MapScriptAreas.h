#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/world/ActiveArea.h"
#include "platform/d3d/d3d9types.h"

class CDVCharacter;
class CDVMapDescription;

// A region cell (x from the left, y rows from the top).
struct TMapCell {
    int32_t x = 0;
    int32_t y = 0;
};

// A place of the script-area file as stored.
struct TMapPlaceRecord {
    // k >= 0: a polygon of k points; -1: a map point; below -1: one point
    // that takes part in nothing.
    int32_t pointCount = 0;
    std::vector<TMapCell> points;
    double heading = 0.0;
    std::string script;  // empty: none
    std::string id;
    int8_t priority = 0;  // map points: 0 enabled, -1 (0xFF) disabled
};

// The script-area file (".msa"): i32 grid width, i32 grid height, i32 place
// count; each place: i32 k, then one (k < 0) or k cells of two i32, f64
// heading, i32 n and n bytes of script name with its zero byte (n = 0: none),
// i32 m and m bytes of id with its zero byte, u8 priority; then for each block
// of the map i32 c and c ascending i32 place indices.
struct TScriptAreaFile {
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    std::vector<TMapPlaceRecord> places;
    std::vector<std::vector<int32_t>> blockLists;  // one per block
};
// Refuses with CRuntimeError a grid side below 1, counts past the data, a
// string without its zero byte, place indices outside the places or not
// ascending, and bytes left over.
TScriptAreaFile ReadScriptAreaFile(const char* data, size_t size, int32_t blockCount, const std::string& fileName);
std::vector<char> WriteScriptAreaFile(const TScriptAreaFile& file);

// A place of the world map: a polygon of region cells or a map point.
class TPolygon : public CActiveBase {
public:
    TPolygon() = default;
    ~TPolygon() override;

    // Whether cell (x, y) lies inside the polygon (never for fewer than 3 points).
    bool IsInside(float x, float y) override;
    bool IsMapPoint() const { return pointCount == -1; }
    bool IsPolygon() const { return pointCount > 0; }
    // A map point's state as a byte: 0xFF is disabled.
    uint8_t State() const { return static_cast<uint8_t>(priority); }
    bool PointEnabled() const { return State() != 0xFF; }

    int32_t pointCount = 0;
    std::vector<TMapCell> points;
    std::string scriptFile;  // "map\" + name; empty: none
    double heading = 0.0;
    std::string id;
    int8_t priority = 0;
    std::string assignedCharacter;
    std::unique_ptr<ombric::CProgram> ownProgram;
};

// The world map's script places: the default map script, the polygons and
// map points of the script-area file, and per block the places lying there.
class CScriptAreas {
public:
    CScriptAreas();
    ~CScriptAreas();
    CScriptAreas(const CScriptAreas&) = delete;
    CScriptAreas& operator=(const CScriptAreas&) = delete;

    // Compiles "map\default.sc" and reads the file through the engine's
    // directory loader; blockCount lists follow the places. E_FAIL when places
    // are loaded already or the file is missing or refused.
    HRESULT Load(const std::string& fileName, int32_t blockCount);
    // The same from a file already read (the default script is compiled too).
    HRESULT Load(TScriptAreaFile file);

    // Per frame with the hero's cell: "OnEnter" and "OnLeave" of the polygons;
    // the danger of the highest-priority area under the hero, or -1.
    int32_t Update(int32_t x, int32_t y);
    HRESULT StartFight();
    void OnFightEnd();
    void OnMapEnter();
    void OnUse();
    // "OnLoad" of the map points of a block (none outside the grid).
    void OnLoad(int32_t block);
    // The places of the four loaded blocks (-1: none).
    void RebuildActive(const std::array<int32_t, 4>& blocks);
    // A character placed at an enabled active map point stands in the way of
    // c at world (x, y).
    bool IsBlocked(const CDVCharacter* c, float x, float y);
    // Sets a map point's state (0 or 0xFF); false for other places. True when
    // an active point went from enabled to disabled.
    bool SetMapPointState(int32_t index, uint8_t state);
    void MarkUsable();
    void ClearUsable() { usableArea = nullptr; }
    TPolygon* GetUsableArea() const { return usableArea; }

    // The first map point with that id: its cell and heading; (0, 0, 0),
    // reported, when there is none.
    bool GetEntryPoint(const std::string& id, float& x, float& y, float& heading);
    // The first place of that id; -1, reported, when there is none.
    int32_t GetAreaIndex(const std::string& id);
    TPolygon* FindArea(const std::string& id);
    bool IsMapPoint(int32_t index) const;
    void GetGridSize(int32_t& width, int32_t& height) const {
        width = gridWidth;
        height = gridHeight;
    }

    // The place whose "OnEnter" or "OnLoad" runs now; null when none.
    TPolygon* CurrentArea() const;
    TPolygon* Area(int32_t index) const;
    int32_t AreaCount() const { return static_cast<int32_t>(areas.size()); }
    ombric::CProgram* GetDefaultProgram() const { return defaultProgram.get(); }
    // The default script's program, then each place's own, in place order.
    std::vector<ombric::CProgram*> Programs() const;
    // The block of each place list; the list past the last block is empty.
    const std::vector<int32_t>& BlockList(int32_t block) const;

    // Reads a script's text (the directory loader's file by default); false
    // when it is missing.
    std::function<bool(const std::string& fileName, std::string& text)> loadText;

    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    std::unique_ptr<ombric::CProgram> defaultProgram;
    std::vector<std::unique_ptr<TPolygon>> areas;
    int32_t insideCount = 0;
    int32_t maxPriority = -2;
    std::vector<std::vector<int32_t>> blockLists;
    std::vector<int32_t> activeAreas;
    int32_t currentArea = -1;
    ombric::CProgram* fightProgram = nullptr;
    TPolygon* usableArea = nullptr;

private:
    bool markedThisUpdate = false;
};
