#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/d3d9types.h"

// Ground colours of the region map (0x00BBGGRR).
constexpr uint32_t kRegionNone = 0x000000;
constexpr uint32_t kRegionRoad = 0x0000FF;
constexpr uint32_t kRegionGrass = 0x00FF00;
constexpr uint32_t kRegionForest = 0xFF0000;
constexpr uint32_t kRegionMud = 0xFF00FF;

// A run of the region map: bits 15, 14 and 13 add blue, green and red, the
// low 13 bits are its length in cells.
constexpr uint16_t kRegionRunLengthMask = 0x1FFF;
uint32_t RegionRunColour(uint16_t run);
inline uint32_t RegionRunLength(uint16_t run) { return run & kRegionRunLengthMask; }
// The run of that colour (its blue, green and red bytes taken as set when
// non-zero) and length (0 to 8191).
uint16_t MakeRegionRun(uint32_t colour, uint32_t length);

// The region file (".mr"): i32 width, i32 rows, then per row from the top
// i32 run count and that many u16 runs.
struct TMapRegionFile {
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<std::vector<uint16_t>> runs;  // `rows` rows, left to right
};
// Refuses with CRuntimeError a width or row count below 1, a row without
// runs, a run count past the data, runs that cover fewer than width - 1
// cells and bytes left over.
TMapRegionFile ReadMapRegionFile(const char* data, size_t size, const std::string& fileName);
std::vector<char> WriteMapRegionFile(const TMapRegionFile& file);

// The region map: what kind of ground lies under each cell of the world map,
// run-length encoded per row.
class CMapRegion {
public:
    // Reads the file through the engine's directory loader; E_FAIL (reported)
    // when it is missing or refused, and the map stays empty.
    HRESULT Load(const std::string& fileName);
    // Takes a file already read (checked as ReadMapRegionFile checks).
    void Set(TMapRegionFile file);

    // The colour of cell (x, y), y counting rows from the top; coordinates
    // outside are clamped. 0 for an empty map.
    uint32_t GetAt(int32_t x, int32_t y) const;
    void GetSize(int32_t& width, int32_t& rows) const {
        width = data.width;
        rows = data.rows;
    }
    int32_t Width() const { return data.width; }
    int32_t Rows() const { return data.rows; }
    bool Empty() const { return data.rows == 0; }

    TMapRegionFile data;
};
