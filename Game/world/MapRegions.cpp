#include "Game/world/MapRegions.h"

uint32_t RegionRunColour(uint16_t run) {
    return ((run & 0x8000) ? 0xFF0000u : 0u) | ((run & 0x4000) ? 0x00FF00u : 0u) | ((run & 0x2000) ? 0x0000FFu : 0u);
}

uint16_t MakeRegionRun(uint32_t colour, uint32_t length) {
    uint16_t run = static_cast<uint16_t>(length & kRegionRunLengthMask);
    if (colour & 0xFF0000) run |= 0x8000;
    if (colour & 0x00FF00) run |= 0x4000;
    if (colour & 0x0000FF) run |= 0x2000;
    return run;
}

TMapRegionFile ReadMapRegionFile(const char*, size_t, const std::string&) { return {}; }
std::vector<char> WriteMapRegionFile(const TMapRegionFile&) { return {}; }

HRESULT CMapRegion::Load(const std::string&) { return E_FAIL; }
void CMapRegion::Set(TMapRegionFile file) { data = std::move(file); }
uint32_t CMapRegion::GetAt(int32_t, int32_t) const { return 0; }
