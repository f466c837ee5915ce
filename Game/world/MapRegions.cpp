/*
 * Region maps are per-row run-length-encoded colour maps. Each 16-bit run holds a length in the
 * bits of kRegionRunLengthMask and three flag bits for red, green and blue. The free functions
 * read and write the file: width, row count, then each row's run count and runs. CMapRegion loads
 * a file through the directory loader, validates it, and answers the colour at a cell with clamped
 * coordinates.
 */
#include "Game/world/MapRegions.h"

#include <algorithm>
#include <memory>

#include "engine3D/core/eng_interface.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "framework/RecordIO.h"

uint32_t RegionRunColour(uint16_t run) {
    // Each flag bit turns on a whole channel, so run bits 0xA000 give 0xFF00FF.
    return ((run & 0x8000) ? 0xFF0000u : 0u) | ((run & 0x4000) ? 0x00FF00u : 0u) | ((run & 0x2000) ? 0x0000FFu : 0u);
}

uint16_t MakeRegionRun(uint32_t colour, uint32_t length) {
    // Any nonzero byte of a channel sets its bit, so colour 0x80FF00 gives 0x8000|0x4000 and reads
    // back as 0xFFFF00. Length bits outside the mask are dropped.
    uint16_t run = static_cast<uint16_t>(length & kRegionRunLengthMask);
    if (colour & 0xFF0000) run |= 0x8000;
    if (colour & 0x00FF00) run |= 0x4000;
    if (colour & 0x0000FF) run |= 0x2000;
    return run;
}

namespace {

void CheckRegion(const TMapRegionFile& file, const std::string& fileName) {
    if (file.width < 1 || file.rows < 1)
        throw CRuntimeError(fileName + ": a region map of " + std::to_string(file.width) + " x " +
                            std::to_string(file.rows) + " cells");
    if (file.runs.size() != static_cast<size_t>(file.rows)) throw CRuntimeError(fileName + ": row count");
    for (size_t y = 0; y < file.runs.size(); ++y) {
        uint64_t cells = 0;
        // Lengths are summed in 64 bits, so many long runs cannot overflow the row total.
        for (uint16_t run : file.runs[y]) cells += RegionRunLength(run);
        if (file.runs[y].empty() || cells < static_cast<uint64_t>(file.width) - 1)
            throw CRuntimeError(fileName + ": row " + std::to_string(y) + " covers " + std::to_string(cells) + " of " +
                                std::to_string(file.width) + " cells");
    }
}

}  // namespace

TMapRegionFile ReadMapRegionFile(const char* data, size_t size, const std::string& fileName) {
    CRecordReader r(data, data + size);
    TMapRegionFile file;
    file.width = static_cast<int32_t>(r.U32("region width"));
    file.rows = static_cast<int32_t>(r.U32("region rows"));
    // A bad size is rejected before anything is allocated; CheckRegion throws for it.
    if (file.width < 1 || file.rows < 1) CheckRegion(file, fileName);
    // Every row takes at least its count.
    r.Need(static_cast<uint64_t>(file.rows) * 4, "region rows");
    file.runs.resize(static_cast<size_t>(file.rows));
    for (auto& row : file.runs) {
        // Count rejects a run count whose two-byte runs do not fit in the bytes left.
        const uint32_t n = r.Count(2, "region row");
        row.resize(n);
        r.Bytes(row.data(), uint64_t{n} * 2, "region row");
    }
    // Trailing bytes are an error, not ignored.
    if (r.Left()) throw CRuntimeError(fileName + ": " + std::to_string(r.Left()) + " bytes after the last row");
    CheckRegion(file, fileName);
    return file;
}

std::vector<char> WriteMapRegionFile(const TMapRegionFile& file) {
    CRecordWriter w;
    w.U32(static_cast<uint32_t>(file.width));
    w.U32(static_cast<uint32_t>(file.rows));
    for (const auto& row : file.runs) {
        w.U32(static_cast<uint32_t>(row.size()));
        // Runs are written as raw bytes in memory order, the same way Bytes reads them back.
        w.Raw(row.data(), row.size() * 2);
    }
    return std::move(w.data);
}

HRESULT CMapRegion::Load(const std::string& fileName) {
    const Handle fh = ei.dirLoader ? ei.dirLoader->FindFile(fileName) : Handle{};
    std::unique_ptr<char[]> bytes;
    // A missing loader, an unknown file or a failed load all give -1 and take the same failure
    // path.
    const int length = fh.Valid() ? LoadFileIntoMemory(fh, bytes, false) : -1;
    try {
        if (length < 0) throw CRuntimeError("not found");
        Set(ReadMapRegionFile(bytes.get(), static_cast<size_t>(length), fileName));
    } catch (const CRuntimeError&) {
        DV_RCHECK(kTrivialError, false, "Could not load map file ", fileName, ".");
        // Any CRuntimeError from reading or checking resets the map to a default-constructed file
        // and returns E_FAIL; other exception types pass through.
        data = {};
        return E_FAIL;
    }
    return 0;
}

void CMapRegion::Set(TMapRegionFile file) {
    // Set checks again, so files built in code meet the same rules as loaded ones.
    CheckRegion(file, "region map");
    data = std::move(file);
}

uint32_t CMapRegion::GetAt(int32_t x, int32_t y) const {
    if (data.rows < 1 || data.width < 1) return kRegionNone;
    // Out-of-range cells clamp to the nearest edge, so x = -5 reads column 0.
    x = std::clamp(x, 0, data.width - 1);
    y = std::clamp(y, 0, data.rows - 1);
    const std::vector<uint16_t>& row = data.runs[static_cast<size_t>(y)];
    if (row.empty()) return kRegionNone;
    // A column equal to a cumulative length belongs to the run on its left;
    // past the last run the last run answers.
    size_t i = 0;
    int64_t left = x;
    // With run lengths 3 and 5, x from 0 to 3 stays on the first run (3 < 3 fails at x = 3), and x
    // = 4 and beyond answer from the second.
    while (i + 1 < row.size() && RegionRunLength(row[i]) < left) {
        left -= RegionRunLength(row[i]);
        ++i;
    }
    return RegionRunColour(row[i]);
}
