#include "Game/world/WorldMap.h"

TMapConfig ReadMapConfig(const char*, size_t, const std::string&) { return {}; }
std::string WriteMapConfig(const TMapConfig&) { return {}; }
CDVMapDescription ReadMapDescription(const char*, size_t, const std::string&) { return {}; }
std::vector<char> WriteMapDescription(const CDVMapDescription&) { return {}; }
std::string MapBlockFileName(const std::string&, int32_t) { return {}; }

CDVMapBlock::~CDVMapBlock() = default;
CDVMapBlock::CDVMapBlock(CDVMapBlock&&) noexcept = default;
CDVMapBlock& CDVMapBlock::operator=(CDVMapBlock&&) noexcept = default;
void CDVMapBlock::Unload() {}
void CDVMapBlock::DetachCharacters() {}
bool CDVMapBlock::RemoveCharacter(CDVCharacter*) { return false; }

CDVMapData::CDVMapData() = default;
CDVMapData::~CDVMapData() = default;
void CDVMapData::LoadConfig() {}
HRESULT CDVMapData::Load() { return E_FAIL; }
void CDVMapData::UpdateBlocks(const D3DXVECTOR3&) {}
float CDVMapData::GetBlockHeight(const D3DXVECTOR3& position) { return position.z; }
void CDVMapData::WorldToBlock(float, float, int32_t& column, int32_t& row) const { column = row = 0; }
int32_t CDVMapData::BlockAt(float, float) const { return 0; }
D3DXVECTOR2 CDVMapData::WorldToCell(float, float) const { return {0, 0}; }
D3DXVECTOR3 CDVMapData::CellToWorld(float, float, float z) const { return {0, 0, z}; }
std::array<int32_t, CDVMapData::kSlots> CDVMapData::SquareBlocks(int32_t, int32_t) const { return {-1, -1, -1, -1}; }
CDVMapBlock* CDVMapData::SlotOfBlock(int32_t) { return nullptr; }
int32_t CDVMapData::Ninth(const TMapBlockRect&, float, float) { return 4; }
int32_t CDVMapData::QuadrantOf(const TMapBlockRect&, float, float) { return 0; }
int32_t CDVMapData::QuadrantFromNinth(int32_t, int32_t q) { return q; }
CDVCharacter* CDVMapData::AssignCharacter(const std::string&) { return nullptr; }
void CDVMapData::RemoveMapPointCharacter(int32_t) {}
void CDVMapData::DetachAllCharacters() {}
void CDVMapData::MoveCharacterToEntryPoint(CDVCharacter*, const std::string&) {}
int32_t CDVMapData::TerrainOfColour(uint32_t) { return 1; }
void CDVMapData::BeginLoadingScreen() {}
void CDVMapData::EndLoadingScreen() {}
void CDVMapData::LoadBlock(CDVMapBlock&, int32_t) {}
void CDVMapData::RefreshBlock(CDVMapBlock&, int32_t) {}
bool CDVMapData::SwitchBlock(int32_t, const D3DXVECTOR3&) { return false; }
bool CDVMapData::UpdateSquare(int32_t, const D3DXVECTOR3&) { return false; }
std::array<int32_t, CDVMapData::kSlots> CDVMapData::SlotBlocks() const { return {-1, -1, -1, -1}; }
