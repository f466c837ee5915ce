#include "Game/world/MapScriptAreas.h"

TScriptAreaFile ReadScriptAreaFile(const char*, size_t, int32_t, const std::string&) { return {}; }
std::vector<char> WriteScriptAreaFile(const TScriptAreaFile&) { return {}; }

TPolygon::~TPolygon() = default;
bool TPolygon::IsInside(float, float) { return false; }

CScriptAreas::CScriptAreas() = default;
CScriptAreas::~CScriptAreas() = default;
HRESULT CScriptAreas::Load(const std::string&, int32_t) { return E_FAIL; }
HRESULT CScriptAreas::Load(TScriptAreaFile) { return E_FAIL; }
int32_t CScriptAreas::Update(int32_t, int32_t) { return -1; }
HRESULT CScriptAreas::StartFight() { return E_FAIL; }
void CScriptAreas::OnFightEnd() {}
void CScriptAreas::OnMapEnter() {}
void CScriptAreas::OnUse() {}
void CScriptAreas::OnLoad(int32_t) {}
void CScriptAreas::RebuildActive(const std::array<int32_t, 4>&) {}
bool CScriptAreas::IsBlocked(const CDVCharacter*, float, float) { return false; }
bool CScriptAreas::SetMapPointState(int32_t, uint8_t) { return false; }
void CScriptAreas::MarkUsable() {}
bool CScriptAreas::GetEntryPoint(const std::string&, float& x, float& y, float& heading) {
    x = y = heading = 0.0f;
    return false;
}
int32_t CScriptAreas::GetAreaIndex(const std::string&) { return -1; }
TPolygon* CScriptAreas::FindArea(const std::string&) { return nullptr; }
bool CScriptAreas::IsMapPoint(int32_t) const { return false; }
TPolygon* CScriptAreas::CurrentArea() const { return nullptr; }
TPolygon* CScriptAreas::Area(int32_t) const { return nullptr; }
const std::vector<int32_t>& CScriptAreas::BlockList(int32_t) const {
    static const std::vector<int32_t> none;
    return none;
}
