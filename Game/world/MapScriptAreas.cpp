/*
 * Reads and writes the world map's script-area file and runs the places it describes. Load
 * compiles the default map script, then builds one TPolygon per stored place, with each place
 * script compiled on top of the default program. It also keeps, per block, the place indices plus
 * one trailing empty list. Each frame, Update fires OnEnter and OnLeave as the hero's cell crosses
 * polygons and yields the top-priority danger. StartFight and OnFightEnd choose the program that
 * handles a fight, and RebuildActive gathers the loaded blocks' places for IsBlocked and
 * SetMapPointState.
 */
#include "Game/world/MapScriptAreas.h"

#include <algorithm>
#include <iterator>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "framework/RecordIO.h"
#include "libs/ombric/VirtualMachine.h"

// ---------------------------------------------------------------------------
// The script-area file.

TScriptAreaFile ReadScriptAreaFile(const char* data, size_t size, int32_t blockCount, const std::string& fileName) {
    CRecordReader r(data, data + size);
    TScriptAreaFile file;
    // Read as unsigned and cast, so a value above INT32_MAX turns negative and the check below
    // refuses it.
    file.gridWidth = static_cast<int32_t>(r.U32("grid width"));
    file.gridHeight = static_cast<int32_t>(r.U32("grid height"));
    if (file.gridWidth < 1 || file.gridHeight < 1)
        throw CRuntimeError(fileName + ": a grid of " + std::to_string(file.gridWidth) + " x " +
                            std::to_string(file.gridHeight) + " cells");
    if (blockCount < 0) throw CRuntimeError(fileName + ": a negative block count");
    // The smallest place: k, no cell (k = 0), heading, the two string counts
    // and the priority.
    constexpr uint64_t kMinPlace = 4 + 8 + 4 + 4 + 1;
    // Checked against the bytes left at kMinPlace bytes per place before resize allocates, so a
    // count too large for the data is refused.
    const uint32_t count = r.Count(kMinPlace, "place count");
    file.places.resize(count);
    for (TMapPlaceRecord& place : file.places) {
        place.pointCount = static_cast<int32_t>(r.U32("place point count"));
        // A negative k still stores one cell: k = -1 reads 8 bytes, while k = 5 reads 40.
        const uint32_t cells = place.pointCount < 0 ? 1u : static_cast<uint32_t>(place.pointCount);
        r.Need(uint64_t{cells} * 8, "place points");
        place.points.resize(cells);
        for (TMapCell& cell : place.points) {
            cell.x = static_cast<int32_t>(r.U32("place point"));
            cell.y = static_cast<int32_t>(r.U32("place point"));
        }
        r.Bytes(&place.heading, 8, "place heading");
        for (std::string* text : {&place.script, &place.id}) {
            // n counts the zero byte, so "abc" is stored with n = 4. Count has checked that those
            // n bytes exist, so index n - 1 lies inside the data.
            const uint32_t n = r.Count(1, "place string");
            if (n == 0) continue;
            if (r.Pos()[n - 1] != 0) throw CRuntimeError(fileName + ": a place string without its zero byte");
            // strnlen stops at the first zero, so an earlier zero byte cuts the string there.
            text->assign(r.Pos(), strnlen(r.Pos(), n - 1));
            r.Skip(n, "place string");
        }
        place.priority = static_cast<int8_t>(r.U8("place priority"));
    }
    // Each list needs at least its 4-byte count. The number of lists comes from the caller, not
    // from the file.
    r.Need(uint64_t(blockCount) * 4, "block lists");
    file.blockLists.resize(static_cast<size_t>(blockCount));
    for (auto& list : file.blockLists) {
        const uint32_t n = r.Count(4, "block list");
        list.resize(n);
        for (int32_t& index : list) {
            index = static_cast<int32_t>(r.U32("block list"));
            if (index < 0 || static_cast<uint32_t>(index) >= count)
                throw CRuntimeError(fileName + ": place index " + std::to_string(index) + " of " +
                                    std::to_string(count));
            // The first entry has no predecessor; after it each must be strictly larger, so 2, 5,
            // 5 is refused as well as 2, 5, 3.
            if (&index != list.data() && index <= *(&index - 1))
                throw CRuntimeError(fileName + ": block list not ascending");
        }
    }
    if (r.Left()) throw CRuntimeError(fileName + ": " + std::to_string(r.Left()) + " bytes after the block lists");
    return file;
}

// The number of block lists is not written, so reading the result back needs a blockCount equal to
// file.blockLists.size().
std::vector<char> WriteScriptAreaFile(const TScriptAreaFile& file) {
    CRecordWriter w;
    w.U32(static_cast<uint32_t>(file.gridWidth));
    w.U32(static_cast<uint32_t>(file.gridHeight));
    w.U32(static_cast<uint32_t>(file.places.size()));
    for (const TMapPlaceRecord& place : file.places) {
        w.U32(static_cast<uint32_t>(place.pointCount));
        // Exactly pointCount cells are written, or one when it is negative. Extra points are
        // dropped and missing ones are written as (0, 0).
        const size_t cells = place.pointCount < 0 ? 1u : static_cast<size_t>(place.pointCount);
        for (size_t i = 0; i < cells; ++i) {
            const TMapCell cell = i < place.points.size() ? place.points[i] : TMapCell{};
            w.U32(static_cast<uint32_t>(cell.x));
            w.U32(static_cast<uint32_t>(cell.y));
        }
        w.Raw(&place.heading, 8);
        for (const std::string* text : {&place.script, &place.id}) {
            if (text->empty()) {
                w.U32(0);
            } else {
                w.U32(static_cast<uint32_t>(text->size() + 1));
                w.CString(*text);
            }
        }
        w.U8(static_cast<uint8_t>(place.priority));
    }
    for (const auto& list : file.blockLists) {
        w.U32(static_cast<uint32_t>(list.size()));
        for (int32_t index : list) w.U32(static_cast<uint32_t>(index));
    }
    return std::move(w.data);
}

// ---------------------------------------------------------------------------
// Places.

TPolygon::~TPolygon() = default;

// A crossing test: each edge crossed by a ray from (x, y) toward +x flips the result. For the
// square (0,0), (4,0), (4,4), (0,4) and the point (1, 2), only the edge at x = 4 is crossed, so
// the point is inside. A point on the left edge counts as inside and one on the right edge as
// outside.
bool TPolygon::IsInside(float x, float y) {
    if (pointCount < 3 || points.size() < 3) return false;
    bool inside = false;
    size_t last = points.size() - 1;
    for (size_t i = 0; i < points.size(); last = i++) {
        const double x1 = points[last].x, y1 = points[last].y;
        const double x2 = points[i].x, y2 = points[i].y;
        // A horizontal edge cannot be crossed by the ray and would divide by zero below.
        if (y1 == y2) continue;
        // The half-open range [min, max) counts a vertex where the boundary passes straight on
        // only once.
        if (std::min(y1, y2) <= y && y < std::max(y1, y2) && x < x1 + (x2 - x1) * (y - y1) / (y2 - y1))
            inside = !inside;
    }
    return inside;
}

namespace {

const ombric::CFunctionDecl* Function(ombric::CProgram* program, const char* name) {
    return program ? program->FindFunction(name) : nullptr;
}

// Runs a function of no arguments; a script error is reported and play goes
// on. One that the time limit stopped is held back and not run again.
bool Run(ombric::CProgram* program, const char* name, int32_t* result = nullptr) {
    const ombric::CFunctionDecl* f = Function(program, name);
    // Gives false for an absent, held-back or throwing function, and true only when the function
    // ran to its end.
    if (!f || program->IsHeldBack(name)) return false;
    try {
        if (result)
            GetVirtualMachine()->RInvoke(program, f, result, ombric::CArgsImpl0());
        else
            GetVirtualMachine()->InvokeFunction(program, f, ombric::CArgsImpl0());
    } catch (const std::exception& error) {
        ReportRepeatedCallError(std::string("map function ") + name, program, name, error);
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The place set.

CScriptAreas::CScriptAreas() : loadText(&LoadTextFileStr) {}

// Place programs were compiled with defaultProgram as their parent, so they are destroyed while it
// still exists.
CScriptAreas::~CScriptAreas() {
    // The places go before the programs their handlers sit in.
    areas.clear();
    defaultProgram.reset();
}

HRESULT CScriptAreas::Load(const std::string& fileName, int32_t blockCount) {
    if (!areas.empty()) return E_FAIL;
    const Handle fh = ei.dirLoader ? ei.dirLoader->FindFile(fileName) : Handle{};
    std::unique_ptr<char[]> bytes;
    const int length = fh.Valid() ? LoadFileIntoMemory(fh, bytes, false) : -1;
    TScriptAreaFile file;
    try {
        // A missing loader, handle or read gives length -1 and shares the same report as refused
        // contents.
        if (length < 0) throw CRuntimeError("not found");
        file = ReadScriptAreaFile(bytes.get(), static_cast<size_t>(length), blockCount, fileName);
    } catch (const CRuntimeError& error) {
        DV_RCHECK(kTrivialError, false, "MSA file not found! (", fileName, ": ", error.what(), ")");
        return E_FAIL;
    }
    return Load(std::move(file));
}

HRESULT CScriptAreas::Load(TScriptAreaFile file) {
    if (!areas.empty()) return E_FAIL;
    std::string source;
    // A missing default script is reported and compiled from empty source, and one that fails to
    // compile is replaced by an empty program, so the map goes on without its functions.
    if (!loadText || !loadText("map\\default.sc", source)) {
        DV_RCHECK(kTrivialError, false, "error: Unable to load Map default script \"default.sc\"");
        source.clear();
    }
    try {
        defaultProgram = CompileProgram("map\\default.sc", source, gGame ? gGame->GetGameProgram() : nullptr);
    } catch (const std::exception& error) {
        ReportScriptError("map\\default.sc", error);
        defaultProgram = CompileProgram("map\\default.sc", "", gGame ? gGame->GetGameProgram() : nullptr);
    }
    // Runs before any place is built, so MapInit sees an AreaCount() of 0.
    Run(defaultProgram.get(), "MapInit");

    gridWidth = file.gridWidth;
    gridHeight = file.gridHeight;
    for (TMapPlaceRecord& record : file.places) {
        auto place = std::make_unique<TPolygon>();
        place->pointCount = record.pointCount;
        place->points = std::move(record.points);
        place->heading = record.heading;
        place->priority = record.priority;
        place->enabled = true;
        if (!record.script.empty()) {
            place->scriptFile = "map\\" + record.script;
            std::string text;
            if (!loadText || !loadText(place->scriptFile, text)) {
                DV_RCHECK(kTrivialError, false, "Script file [", "error:Script ", place->scriptFile, "] not found");
                text.clear();
            }
            try {
                place->ownProgram = CompileProgram(place->scriptFile, text, defaultProgram.get());
            } catch (const std::exception& error) {
                ReportScriptError(place->scriptFile, error);
                place->ownProgram = CompileProgram(place->scriptFile, "", defaultProgram.get());
            }
            place->SetProgram(place->ownProgram.get());
            place->inside = 0;
        }
        // A place without an id is reported but still added, under the empty id.
        if (record.id.empty()) DV_RCHECK(kTrivialError, false, "Map area withou ID.");
        place->id = record.id;
        place->name = record.id;
        areas.push_back(std::move(place));
    }
    blockLists = std::move(file.blockLists);
    // BlockList returns this empty list for any block outside the file's range.
    blockLists.emplace_back();
    return 0;
}

TPolygon* CScriptAreas::Area(int32_t index) const {
    return index >= 0 && index < AreaCount() ? areas[static_cast<size_t>(index)].get() : nullptr;
}

TPolygon* CScriptAreas::CurrentArea() const { return Area(currentArea); }

const std::vector<int32_t>& CScriptAreas::BlockList(int32_t block) const {
    static const std::vector<int32_t> none;
    if (blockLists.empty()) return none;
    // With three lists from the file there are four in all. Block 2 gives list 2, while block 3,
    // block -1 or anything larger gives the empty last list.
    if (block < 0 || static_cast<size_t>(block) + 1 >= blockLists.size()) return blockLists.back();
    return blockLists[static_cast<size_t>(block)];
}

int32_t CScriptAreas::Update(int32_t x, int32_t y) {
    // usableArea is cleared so that an OnEnter calling MarkUsable can set it. previous holds the
    // old value, to restore when nothing new is marked.
    TPolygon* previous = usableArea;
    usableArea = nullptr;
    markedThisUpdate = false;
    insideCount = 0;
    maxPriority = -2;
    // A danger is taken only from a place whose priority beats every earlier one and -2, so on
    // equal priority the first place in file order wins.
    int32_t best = -2;
    int32_t result = -1;
    for (int32_t i = 0; i < AreaCount(); ++i) {
        TPolygon* place = areas[static_cast<size_t>(i)].get();
        if (!place->IsPolygon()) continue;
        if (place->IsInside(static_cast<float>(x), static_cast<float>(y))) {
            ++insideCount;
            maxPriority = std::max<int32_t>(maxPriority, place->priority);
            // Bit 0 of inside marks a polygon the hero stood in at the last update, so OnEnter
            // runs once per entry. currentArea is set first so that MarkUsable inside OnEnter
            // finds this place.
            if ((place->inside & 1) == 0) {
                currentArea = i;
                place->inside = 1;
                place->CallEvent("OnEnter");
                ++place->enteredCount;
            }
            int32_t danger = 0;
            if (place->priority > best && Function(place->program, "GetDanger") &&
                Run(place->program, "GetDanger", &danger)) {
                result = danger;
                best = place->priority;
            }
        } else if (place->inside & 1) {
            place->inside = 0;
            place->CallEvent("OnLeave");
            // A usable area that the hero has left is not restored below.
            if (place == previous) previous = nullptr;
        }
    }
    // When nothing was marked, the previous usable area stays. A new mark made while the old one
    // is still held is reported, and the new one is kept.
    if (!markedThisUpdate)
        usableArea = previous;
    else if (previous)
        DV_RCHECK(kTrivialError, false, "Usabel poly conflict.");
    return result;
}

HRESULT CScriptAreas::StartFight() {
    if (insideCount > 0) {
        // Priorities are walked from the highest under the hero down to 0. At each, the first
        // inside polygon of that priority decides: its StartFight runs and ends the search, or, if
        // it has none, the next lower priority is tried. Negative priorities are never asked, and
        // the default script is the fallback.
        for (int32_t p = maxPriority; p >= 0; --p) {
            for (const auto& place : areas) {
                if (!(place->inside & 1) || place->priority != p || !place->IsPolygon()) continue;
                if (Function(place->program, "StartFight")) {
                    fightProgram = place->program;
                    Run(place->program, "StartFight");
                    return 0;
                }
                break;
            }
        }
    }
    if (!Function(defaultProgram.get(), "StartFight")) return E_FAIL;
    fightProgram = defaultProgram.get();
    Run(fightProgram, "StartFight");
    return 0;
}

void CScriptAreas::OnFightEnd() {
    if (!fightProgram) {
        DV_RCHECK(kReport, false, "fightScript == NULL. Previous fight was not started.");
        return;
    }
    // The default's OnFightEnd runs only when the fight program lacks the function, not when it
    // threw or is held back.
    if (!Run(fightProgram, "OnFightEnd") && !Function(fightProgram, "OnFightEnd"))
        Run(defaultProgram.get(), "OnFightEnd");
}

std::vector<ombric::CProgram*> CScriptAreas::Programs() const {
    std::vector<ombric::CProgram*> programs;
    if (defaultProgram) programs.push_back(defaultProgram.get());
    for (const auto& area : areas)
        if (area && area->ownProgram) programs.push_back(area->ownProgram.get());
    return programs;
}

void CScriptAreas::OnMapEnter() { Run(defaultProgram.get(), "OnMapEnter"); }

void CScriptAreas::OnUse() {
    if (usableArea) Run(usableArea->program, "OnUse");
}

void CScriptAreas::OnLoad(int32_t block) {
    // A handler may change the lists (none does so today): walk a copy.
    const std::vector<int32_t> list = BlockList(block);
    for (int32_t index : list) {
        // currentArea names the point whose OnLoad runs, so CurrentArea reports it.
        currentArea = index;
        TPolygon* place = Area(index);
        if (place && place->IsMapPoint()) Run(place->program, "OnLoad");
    }
}

// Sorted and deduplicated so that SetMapPointState can binary_search it. Lists {1, 4} and {4, 7}
// with two blocks at -1 give {1, 4, 7}.
void CScriptAreas::RebuildActive(const std::array<int32_t, 4>& blocks) {
    activeAreas.clear();
    for (int32_t block : blocks) {
        const std::vector<int32_t>& list = BlockList(block);
        activeAreas.insert(activeAreas.end(), list.begin(), list.end());
    }
    std::sort(activeAreas.begin(), activeAreas.end());
    activeAreas.erase(std::unique(activeAreas.begin(), activeAreas.end()), activeAreas.end());
}

// A strict circle-overlap test against characters assigned to enabled active map points. With
// radii 20 and 15, a distance of 30 blocks and a distance of 35 does not. Characters without a
// radius or off the map are ignored.
bool CScriptAreas::IsBlocked(const CDVCharacter* c, float x, float y) {
    if (!gGame || !c) return false;
    for (int32_t index : activeAreas) {
        const TPolygon* place = Area(index);
        if (!place || !place->IsMapPoint() || !place->PointEnabled() || place->assignedCharacter.empty()) continue;
        const auto* a = dynamic_cast<const CDVCharacter*>(gGame->GetDVCharacter(place->assignedCharacter));
        if (!a || a->collisionRadius <= 0.0f || !a->IsInMap()) continue;
        const float r = a->collisionRadius + c->collisionRadius;
        const float dx = a->pos.x - x, dy = a->pos.y - y;
        if (r * r > dx * dx + dy * dy) return true;
    }
    return false;
}

// The state is stored in the priority byte even for an inactive point, which then returns false
// and runs nothing. For an active point, going from disabled to enabled runs OnLoad at once, and
// going from enabled to disabled returns true so that the caller can remove its character.
bool CScriptAreas::SetMapPointState(int32_t index, uint8_t state) {
    TPolygon* place = Area(index);
    if (!place || !place->IsMapPoint()) return false;
    const uint8_t old = place->State();
    place->priority = static_cast<int8_t>(state);
    if (!std::binary_search(activeAreas.begin(), activeAreas.end(), index)) return false;
    if (old == 0xFF && state == 0) {
        currentArea = index;
        Run(place->program, "OnLoad");
        return false;
    }
    return old == 0 && state == 0xFF;
}

// A second mark while one is already held is reported and ignored. markedThisUpdate tells Update
// that this update chose the area.
void CScriptAreas::MarkUsable() {
    if (usableArea) {
        DV_RCHECK(kTrivialError, false, "Usable poly conflict.");
        return;
    }
    usableArea = CurrentArea();
    markedThisUpdate = usableArea != nullptr;
}

bool CScriptAreas::GetEntryPoint(const std::string& id, float& x, float& y, float& heading) {
    for (const auto& place : areas) {
        // Only map points with a stored cell count, and the first cell is the entry position.
        if (!place->IsMapPoint() || place->id != id || place->points.empty()) continue;
        x = static_cast<float>(place->points[0].x);
        y = static_cast<float>(place->points[0].y);
        heading = static_cast<float>(place->heading);
        return true;
    }
    DV_RCHECK(kTrivialError, false, "Nenasiel sa vstupny bod [", id, "].");
    x = y = heading = 0.0f;
    return false;
}

int32_t CScriptAreas::GetAreaIndex(const std::string& id) {
    for (int32_t i = 0; i < AreaCount(); ++i)
        if (areas[static_cast<size_t>(i)]->id == id) return i;
    DV_RCHECK(kTrivialError, false, "Area with ID:<", id, "> not found.");
    return -1;
}

TPolygon* CScriptAreas::FindArea(const std::string& id) {
    for (const auto& place : areas)
        if (place->id == id) return place.get();
    return nullptr;
}

bool CScriptAreas::IsMapPoint(int32_t index) const {
    const TPolygon* place = Area(index);
    return place && place->IsMapPoint();
}
