/*
 * Loads and streams the world map. map.cfg names the description, region and script-area files and
 * the block file prefix. The description gives the map's rectangle, a grid of block rectangles and
 * a light. CDVMapData keeps four block slots holding the 2x2 square of blocks nearest the hero.
 * UpdateBlocks finds the hero's block and the ninth of it the hero stands in, then either shifts
 * loaded blocks between slots or unloads all of them and loads afresh. While a block loads,
 * loadingSlot names its slot so that AssignCharacter can attach map-point characters to it.
 */
#include "Game/world/WorldMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "Common/Proptree/Proptree.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterWorld.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoundaryNode.h"
#include "engine3D/nodes/MeshNode.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "framework/RecordIO.h"
#include "Game/gui/MenuFont.h"

// ---------------------------------------------------------------------------
// Files.

TMapConfig ReadMapConfig(const char* text, size_t size, const std::string& fileName) {
    (void)fileName;
    // A text that does not parse gives a default-constructed config; a key that is missing or has
    // no values leaves its field as constructed.
    const std::unique_ptr<CProptree> root(CProptree::CreateFromString(std::string(text, size)));
    TMapConfig config;
    if (!root) return config;
    const std::pair<const char*, std::string*> keys[] = {{"DSC_file", &config.descriptionFile},
                                                         {"MR_file", &config.regionFile},
                                                         {"MSA_file", &config.scriptAreaFile},
                                                         {"TNDs_prefix", &config.blockPrefix}};
    // Only the first value of each key is read.
    for (const auto& [key, value] : keys)
        if (const CProptree::Prop* prop = root->GetPropA(key); prop && prop->Size() > 0)
            *value = prop->GetValue(0).ToString();
    return config;
}

// Writes the same four keys that ReadMapConfig looks for.
std::string WriteMapConfig(const TMapConfig& config) {
    CProptree root;
    root.AddProp("DSC_file", CVariant(config.descriptionFile));
    root.AddProp("MR_file", CVariant(config.regionFile));
    root.AddProp("MSA_file", CVariant(config.scriptAreaFile));
    root.AddProp("TNDs_prefix", CVariant(config.blockPrefix));
    std::ostringstream out;
    root.Format(out);
    return out.str();
}

namespace {

// One flag byte, skipped on reading and written as 0, then four 32-bit floats: 1 + 4 * 4 = 17.
constexpr uint32_t kBlockRecordBytes = 17;

}  // namespace

// Reads, in order: the origin, the size, the block columns and rows, one record per block in
// row-major order, then one light record that must end the data exactly. A shortfall or a bad
// value throws CRuntimeError naming fileName.
CDVMapDescription ReadMapDescription(const char* data, size_t size, const std::string& fileName) {
    CRecordReader r(data, data + size);
    CDVMapDescription d;
    d.originX = r.F32("map origin");
    d.originY = r.F32("map origin");
    d.sizeX = r.F32("map size");
    d.sizeY = r.F32("map size");
    d.blocksX = static_cast<int32_t>(r.U32("blocks across"));
    d.blocksY = static_cast<int32_t>(r.U32("blocks down"));
    // The counts are read unsigned and cast, so a value above INT32_MAX turns negative and is
    // refused here, as is zero.
    if (d.blocksX < 1 || d.blocksY < 1)
        throw CRuntimeError(fileName + ": a grid of " + std::to_string(d.blocksX) + " x " + std::to_string(d.blocksY) +
                            " blocks");
    // The tests are negated so that a NaN size fails them too.
    if (!(d.sizeX > 0.0f) || !(d.sizeY > 0.0f) || !std::isfinite(d.sizeX) || !std::isfinite(d.sizeY) ||
        !std::isfinite(d.originX) || !std::isfinite(d.originY))
        throw CRuntimeError(fileName + ": the map's rectangle is not a positive finite size");
    // The product is 64-bit so a large grid cannot overflow before the remaining bytes are
    // checked. A 4 x 3 grid needs 12 * 17 = 204 bytes.
    const uint64_t count = uint64_t(d.blocksX) * uint64_t(d.blocksY);
    r.Need(count * kBlockRecordBytes, "block rectangles");
    d.blocks.resize(static_cast<size_t>(count));
    for (TMapBlockRect& b : d.blocks) {
        r.Skip(1, "block record");
        b.x = r.F32("block x");
        b.y = r.F32("block y");
        b.width = r.F32("block width");
        b.height = r.F32("block height");
    }
    std::string why;
    // CheckRecord gives the light record's length, or 0 with a reason. The light loads from the
    // current position, and only then are its bytes skipped.
    const uint32_t length = CLight::CheckRecord(r.Pos(), r.Left(), &why);
    if (length == 0) throw CRuntimeError(fileName + ": light: " + why);
    if (d.light.Load(r.Pos(), r.End()) < 0) throw CRuntimeError(fileName + ": light refused");
    r.Skip(length, "light");
    if (r.Left()) throw CRuntimeError(fileName + ": " + std::to_string(r.Left()) + " bytes after the light");
    return d;
}

// Uses the layout ReadMapDescription reads; the number of block records comes from d.blocks, not
// from blocksX * blocksY.
std::vector<char> WriteMapDescription(const CDVMapDescription& d) {
    CRecordWriter w;
    w.F32(d.originX);
    w.F32(d.originY);
    w.F32(d.sizeX);
    w.F32(d.sizeY);
    w.U32(static_cast<uint32_t>(d.blocksX));
    w.U32(static_cast<uint32_t>(d.blocksY));
    for (const TMapBlockRect& b : d.blocks) {
        // The flag byte that reading skips.
        w.U8(0);
        w.F32(b.x);
        w.F32(b.y);
        w.F32(b.width);
        w.F32(b.height);
    }
    // The light record: a 32-bit 0, a length of the name's size plus 113, the name as a C string,
    // then CLight::lightBytes of raw light data.
    w.U32(0);
    w.U32(static_cast<uint32_t>(d.light.name.size() + 113));
    w.CString(d.light.name);
    w.Raw(&d.light.light, CLight::lightBytes);
    return std::move(w.data);
}

// The number is padded to at least three digits: prefix "map" and index 7 give "map_007.tnd",
// while indices from 1000 print in full.
std::string MapBlockFileName(const std::string& prefix, int32_t index) {
    char number[16];
    std::snprintf(number, sizeof number, "%03i", static_cast<int>(index));
    return prefix + "_" + number + ".tnd";
}

// ---------------------------------------------------------------------------
// Block slots.

CDVMapBlock::~CDVMapBlock() { Unload(); }

// The moved-from block is left with index -1 and no tree or characters, so its destructor's Unload
// touches nothing that now belongs to this one.
CDVMapBlock::CDVMapBlock(CDVMapBlock&& other) noexcept
    : index(std::exchange(other.index, -1)), root(std::exchange(other.root, nullptr)),
      ground(std::exchange(other.ground, nullptr)), groundTop(std::exchange(other.groundTop, nullptr)),
      characters(std::exchange(other.characters, {})) {}

// This block's own tree and characters are unloaded before the other's are taken.
CDVMapBlock& CDVMapBlock::operator=(CDVMapBlock&& other) noexcept {
    if (this != &other) {
        Unload();
        index = std::exchange(other.index, -1);
        root = std::exchange(other.root, nullptr);
        ground = std::exchange(other.ground, nullptr);
        groundTop = std::exchange(other.groundTop, nullptr);
        characters = std::exchange(other.characters, {});
    }
    return *this;
}

// Each character leaves the world map and its model is unlinked from the block's tree, so Unload's
// DeleteTree does not reach the models.
void CDVMapBlock::DetachCharacters() {
    for (CDVCharacter* c : characters) {
        c->LeaveWorldMap(nullptr);
        if (CSceneNode* model = c->GetBoneRoot()) model->BrakeLinkToParent();
    }
    characters.clear();
}

// Characters are detached first, because their models hang in the tree about to be deleted.
void CDVMapBlock::Unload() {
    DetachCharacters();
    if (root) {
        root->BrakeLinkToParent();
        root->DeleteTree();
    }
    root = ground = groundTop = nullptr;
    index = -1;
}

// Returns false when c is not in this block. Otherwise c is detached as in DetachCharacters and
// dropped from the list.
bool CDVMapBlock::RemoveCharacter(CDVCharacter* c) {
    const auto at = std::find(characters.begin(), characters.end(), c);
    if (at == characters.end()) return false;
    c->LeaveWorldMap(nullptr);
    if (CSceneNode* model = c->GetBoneRoot()) model->BrakeLinkToParent();
    characters.erase(at);
    return true;
}

// ---------------------------------------------------------------------------
// The map's data.

CDVMapData::CDVMapData() { LoadConfig(); }

// Without a game, a hero or a region map, the result is kRegionNone's terrain, 0. Cell coordinates
// are truncated toward zero before the lookup.
int32_t CDVMapData::HeroTerrain() const {
    auto* hero = gGame ? dynamic_cast<CDVCharacter*>(gGame->hero.Get()) : nullptr;
    if (!hero || !region) return TerrainOfColour(kRegionNone);
    const D3DXVECTOR2 cell = WorldToCell(hero->pos.x, hero->pos.y);
    return TerrainOfColour(region->GetAt(static_cast<int32_t>(cell.x), static_cast<int32_t>(cell.y)));
}

CDVMapData::~CDVMapData() {
    loadingSlot = nullptr;
    for (CDVMapBlock& slot : slots) slot.Unload();
}

// A missing map.cfg is logged and the method returns without copying the prefix. A parse error is
// logged too, but the block prefix is still copied.
void CDVMapData::LoadConfig() {
    const Handle fh = ei.dirLoader ? ei.dirLoader->FindFile("map\\map.cfg") : Handle{};
    std::unique_ptr<char[]> text;
    const int length = fh.Valid() ? LoadFileIntoMemory(fh, text, false) : -1;
    if (!DV_RCHECK(kTrivialError, length >= 0, "File map.cfg not found !!!")) return;
    try {
        files = ReadMapConfig(text.get(), static_cast<size_t>(length), "map\\map.cfg");
    } catch (const std::exception& error) {
        DV_RCHECK(kTrivialError, false, "map\\map.cfg: ", error.what());
    }
    description.prefix = files.blockPrefix;
}

// The order matters. The description comes first, because its block count sizes the script areas;
// FinishLoad needs both the region map and the script areas. Any failure returns E_FAIL and leaves
// the parts loaded so far in place.
HRESULT CDVMapData::Load() {
    const Handle fh = ei.dirLoader ? ei.dirLoader->FindFile(files.descriptionFile) : Handle{};
    std::unique_ptr<char[]> bytes;
    const int length = fh.Valid() ? LoadFileIntoMemory(fh, bytes, false) : -1;
    try {
        if (length < 0) throw CRuntimeError("not found");
        description = ReadMapDescription(bytes.get(), static_cast<size_t>(length), files.descriptionFile);
        // ReadMapDescription returns a fresh description, so the prefix must be copied again.
        description.prefix = files.blockPrefix;
    } catch (const CRuntimeError& error) {
        DV_RCHECK(kTrivialError, false, "Could not load map description ", files.descriptionFile, ": ", error.what());
        return E_FAIL;
    }
    region = std::make_unique<CMapRegion>();
    if (region->Load(files.regionFile) < 0) return E_FAIL;
    scriptAreas = std::make_unique<CScriptAreas>();
    if (scriptAreas->Load(files.scriptAreaFile, description.BlockCount()) < 0) return E_FAIL;
    return FinishLoad();
}

// The script areas' grid must equal the region map's width and rows, at least 1 x 1. A 4000-wide
// map with 200 columns has cells 20 wide and an inverse width of 0.05 for WorldToCell.
HRESULT CDVMapData::FinishLoad() {
    int32_t w = 0, h = 0;
    scriptAreas->GetGridSize(w, h);
    if (w != region->Width() || h != region->Rows() || region->Width() < 1 || region->Rows() < 1) {
        DV_RCHECK(kTrivialError, false, "The script areas' grid ", w, " x ", h, " is not the region map's ",
                  region->Width(), " x ", region->Rows(), ".");
        return E_FAIL;
    }
    cellWidth = description.sizeX / static_cast<float>(region->Width());
    cellHeight = description.sizeY / static_cast<float>(region->Rows());
    invCellWidth = 1.0f / cellWidth;
    invCellHeight = 1.0f / cellHeight;
    return 0;
}

// --- conversions

void CDVMapData::WorldToBlock(float x, float y, int32_t& column, int32_t& row) const {
    // Gives the block index along one axis, kept within 0..count-1. With origin 0, size 1000 and 4
    // blocks, 620 gives 620 / 250 = 2.48, so block 2; -5 gives 0 and 1200 gives 3.
    const auto cut = [](float at, float origin, float size, int32_t count) {
        const float f = (at - origin) / (size / static_cast<float>(count));
        if (!(f >= 0.0f)) return 0;  // NaN too
        if (f >= static_cast<float>(count)) return count - 1;
        return std::clamp(static_cast<int32_t>(f), 0, count - 1);
    };
    // With no grid, every position counts as block 0.
    if (description.blocksX < 1 || description.blocksY < 1) {
        column = row = 0;
        return;
    }
    column = cut(x, description.originX, description.sizeX, description.blocksX);
    row = cut(y, description.originY, description.sizeY, description.blocksY);
}

// Blocks are numbered row-major: column 2, row 1 in a 4-wide grid is block 6.
int32_t CDVMapData::BlockAt(float x, float y) const {
    int32_t column = 0, row = 0;
    WorldToBlock(x, y, column, row);
    return column + row * description.blocksX;
}

// Cells are measured from block 0's corner, not from the description's origin, and y is flipped so
// that row 0 is the top. With 100 rows, cell height 10 and block 0 at y 0, world y 15 gives 100 -
// 1 - 1.5 = 97.5.
D3DXVECTOR2 CDVMapData::WorldToCell(float x, float y) const {
    const TMapBlockRect b0 = description.blocks.empty() ? TMapBlockRect{} : description.blocks[0];
    const float rows = region ? static_cast<float>(region->Rows()) : 0.0f;
    return {(x - b0.x) * invCellWidth, rows - 1.0f - (y - b0.y) * invCellHeight};
}

// The inverse of WorldToCell: cell y 97.5 with 100 rows and cell height 10 gives (100 - 97.5 - 1)
// * 10 = 15.
D3DXVECTOR3 CDVMapData::CellToWorld(float cx, float cy, float z) const {
    const TMapBlockRect b0 = description.blocks.empty() ? TMapBlockRect{} : description.blocks[0];
    const float rows = region ? static_cast<float>(region->Rows()) : 0.0f;
    return {cellWidth * cx + b0.x, (rows - cy - 1.0f) * cellHeight + b0.y, z};
}

// --- the square

std::array<int32_t, CDVMapData::kSlots> CDVMapData::SquareBlocks(int32_t c, int32_t q) const {
    // Slot s sits at column offset (s&1)-(q&1) and row offset ((q>>1)&1)-((s>>1)&1), so slot q
    // always holds c itself; off-grid slots stay -1. In a 4-wide grid, c = 5 (column 1, row 1)
    // with q = 0 gives 5, 6, 1, 2.
    std::array<int32_t, kSlots> out{-1, -1, -1, -1};
    if (!description.InGrid(c)) return out;
    const int32_t column = c % description.blocksX;
    const int32_t row = c / description.blocksX;
    for (int32_t s = 0; s < kSlots; ++s) {
        const int32_t x = column + (s & 1) - (q & 1);
        const int32_t y = row + ((q >> 1) & 1) - ((s >> 1) & 1);
        if (x >= 0 && x < description.blocksX && y >= 0 && y < description.blocksY)
            out[static_cast<size_t>(s)] = x + y * description.blocksX;
    }
    return out;
}

// Returns null for a negative number or for a block held by no slot.
CDVMapBlock* CDVMapData::SlotOfBlock(int32_t block) {
    if (block < 0) return nullptr;
    for (CDVMapBlock& slot : slots)
        if (slot.index == block) return &slot;
    return nullptr;
}

// Column 0-2 counts from the left, plus 3 for each row step; y at or above two thirds of the
// height is row 0. With width and height 300 at origin 0, the point (250, 50) gives column 2 plus
// row 6, so ninth 8.
int32_t CDVMapData::Ninth(const TMapBlockRect& r, float x, float y) {
    int32_t column = 0;
    if (x > r.x + r.width / 3.0f) ++column;
    if (x >= r.x + 2.0f * r.width / 3.0f) ++column;
    int32_t row = 0;
    if (y <= r.y + 2.0f * r.height / 3.0f) row += 3;
    if (y < r.y + r.height / 3.0f) row += 3;
    return column + row;
}

// Bit 0 is set on the left half (x at or below the middle) and bit 1 on the half with y at or
// above the middle. These are the bits SquareBlocks uses to reach the neighbouring column and row.
int32_t CDVMapData::QuadrantOf(const TMapBlockRect& r, float x, float y) {
    return (x <= r.x + r.width / 2.0f ? 1 : 0) + (y >= r.y + r.height / 2.0f ? 2 : 0);
}

// Corner ninths fix both bits, edge ninths fix one bit and keep the other from q, and the centre
// (4) keeps q, so the square stays put near the middle. Ninth 5 with q = 3 gives 2.
int32_t CDVMapData::QuadrantFromNinth(int32_t n, int32_t q) {
    switch (n) {
    case 0: return 3;
    case 1: return 2 + (q & 1);
    case 2: return 2;
    case 3: return 1 + (q & 2);
    case 5: return q & 2;
    case 6: return 1;
    case 7: return q & 1;
    case 8: return 0;
    default: return q;
    }
}

std::array<int32_t, CDVMapData::kSlots> CDVMapData::SlotBlocks() const {
    return {slots[0].index, slots[1].index, slots[2].index, slots[3].index};
}

// Within the same block, the square is only reconsidered when the ninth changed or while entered
// is set; a new block goes through SwitchBlock. A changed square rebuilds the script areas' active
// set.
void CDVMapData::UpdateBlocks(const D3DXVECTOR3& hero) {
    if (!description.InGrid(0) || description.blocks.empty()) return;
    const int32_t d = BlockAt(hero.x, hero.y);
    bool changed = false;
    if (d == currentBlock) {
        const int32_t n = Ninth(description.blocks[static_cast<size_t>(d)], hero.x, hero.y);
        if (n != ninth || entered) changed = UpdateSquare(n, hero);
    } else {
        changed = SwitchBlock(d, hero);
    }
    if (changed && scriptAreas) scriptAreas->RebuildActive(SquareBlocks(currentBlock, quadrant));
}

// A block already in the current square only becomes the new centre: with quadrant = s,
// SquareBlocks gives the same four blocks in the same slots, so nothing loads, and ninth 4 keeps
// that quadrant. Otherwise every slot unloads and the hero's square loads afresh.
bool CDVMapData::SwitchBlock(int32_t d, const D3DXVECTOR3& hero) {
    if (currentBlock != -1 && !entered) {
        const std::array<int32_t, kSlots> square = SquareBlocks(currentBlock, quadrant);
        for (int32_t s = 0; s < kSlots; ++s) {
            if (square[static_cast<size_t>(s)] != d) continue;
            currentBlock = d;
            quadrant = s;
            ninth = 4;
            return false;
        }
    }
    loadingSlot = nullptr;
    for (CDVMapBlock& slot : slots) slot.Unload();
    currentBlock = d;
    const TMapBlockRect& r = description.blocks[static_cast<size_t>(d)];
    ninth = Ninth(r, hero.x, hero.y);
    quadrant = QuadrantOf(r, hero.x, hero.y);
    const std::array<int32_t, kSlots> square = SquareBlocks(d, quadrant);
    for (int32_t s = 0; s < kSlots; ++s) LoadBlock(slots[static_cast<size_t>(s)], square[static_cast<size_t>(s)]);
    return true;
}

bool CDVMapData::UpdateSquare(int32_t n, const D3DXVECTOR3& hero) {
    const TMapBlockRect& r = description.blocks[static_cast<size_t>(currentBlock)];
    // Right after entering, the quadrant comes from the hero's exact half rather than from the
    // ninth.
    const int32_t q = entered ? QuadrantOf(r, hero.x, hero.y) : QuadrantFromNinth(n, quadrant);
    if (q == quadrant && !entered) {
        ninth = n;
        return false;
    }
    const std::array<int32_t, kSlots> square = SquareBlocks(currentBlock, q);
    std::array<CDVMapBlock, kSlots> next;
    bool changed = false;
    for (int32_t s = 0; s < kSlots; ++s) {
        CDVMapBlock& old = slots[static_cast<size_t>(s)];
        if (old.index < 0) continue;
        for (int32_t t = 0; t < kSlots; ++t) {
            if (square[static_cast<size_t>(t)] != old.index) continue;
            if (t != s) changed = true;
            // Moving the block out leaves the old slot empty with index -1, so its later Unload
            // touches nothing that moved.
            next[static_cast<size_t>(t)] = std::move(old);
            break;
        }
    }
    // A block changing slots counts as a change and brings up the loading screen, unless the map
    // was just returned to from a fight.
    const bool screen = changed && !afterFight;
    if (screen) BeginLoadingScreen();
    loadingSlot = nullptr;
    // The blocks left out are unloaded as the old slots go.
    std::swap(slots, next);
    // After the swap, next holds the old slots, so only blocks that left the square unload here.
    // Empty new slots load their blocks, and kept ones are refreshed only after entering.
    for (CDVMapBlock& slot : next) slot.Unload();
    for (int32_t s = 0; s < kSlots; ++s) {
        CDVMapBlock& slot = slots[static_cast<size_t>(s)];
        if (slot.index < 0)
            LoadBlock(slot, square[static_cast<size_t>(s)]);
        else if (entered)
            RefreshBlock(slot, slot.index);
    }
    quadrant = q;
    ninth = n;
    if (screen) EndLoadingScreen();
    return changed;
}

// A non-empty slot is reported and unloaded first, and an index off the grid leaves the slot
// empty. loadingSlot points at the slot while the tree loads and OnLoad runs, so an
// AssignCharacter call made then attaches to this block. The script areas are told even when the
// tree is null.
void CDVMapData::LoadBlock(CDVMapBlock& slot, int32_t index) {
    if (slot.root || slot.index >= 0) {
        DV_RCHECK(kTrivialError, false, "LoadBlock: Block not empty.");
        slot.Unload();
    }
    if (!description.InGrid(index)) return;
    slot.index = index;
    loadingSlot = &slot;
    slot.root = LoadBlockTree(index);
    ++blocksLoaded;
    if (slot.root) {
        // The first nodes named "Zem" and "ZemN" become the ground meshes that GetBlockHeight
        // casts rays at.
        slot.root->CollectNodesByName("Zem", &slot.ground, 1, true);
        slot.root->CollectNodesByName("ZemN", &slot.groundTop, 1, true);
        AddGroundDetail(*slot.root);
        slot.root->UpdateAll();
        slot.root->UpdateAll();
    }
    if (scriptAreas) scriptAreas->OnLoad(index);
    if (slot.root) slot.root->CreateAll();
    loadingSlot = nullptr;
}

void CDVMapData::AddGroundDetail(CSceneNode& root) {
    if (!ei.mats) return;
    std::vector<CSceneNode*> grounds;
    const std::string name = "Zem";
    root.GetNodes(GetNodesByName, grounds, &name);
    std::set<uint32_t> ids;
    for (CSceneNode* node : grounds)
        if (const auto* mesh = dynamic_cast<const CMeshNode*>(node))
            for (const TMatGroup& group : mesh->matgr) ids.insert(group.material);
    for (const uint32_t id : ids) {
        CMaterial* material = ei.mats->GetNoRef(id);
        // The default material stays as it is; a material shared with a
        // ground loaded before has its detail already.
        if (id == 0 || !material || dynamic_cast<CMaterialAnimWorldSpaceCoords*>(material->GetAnimator())) continue;
        if (material->AddTextureFromFile(kGroundDetailTexture) < 0)
            DV_RCHECK(kTrivialError, false, "The ground's detail texture ", kGroundDetailTexture,
                      " was not added to material ", material->GetName(), ".");
        const uint32_t script = material->GetScriptIndex();
        material->SetScriptFile(kGroundDetailScript);
        // When the detail script cannot be set, the material's old script index is put back;
        // otherwise its name and pass count are copied from the script data.
        if (material->GetScriptIndex() == CMaterial::noScript) {
            DV_RCHECK(kTrivialError, false, "The ground's material script ", kGroundDetailScript,
                      " was not found; material ", material->GetName(), " keeps its own.");
            material->scriptIndex = script;
        } else {
            const TScriptData& data = ei.mats->GetScriptData(static_cast<int>(material->GetScriptIndex()));
            material->scriptName = data.name;
            material->numPasses = data.numPasses;
        }
        material->SetAnimator(new CMaterialAnimWorldSpaceCoords(kGroundDetailScale));
    }
}

CSceneNode* CDVMapData::LoadBlockTree(int32_t index) {
    CSceneNode* root = nullptr;
    // Boundary nodes become the "Scene Root" type only for this load; the type is reset to null
    // after it.
    CNodeLoader::SetNameType("Scene Root", new CBoundaryNode);
    CNodeLoader::LoadSceneFromFile(&root, MapBlockFileName(description.prefix, index));
    CNodeLoader::SetNameType("Scene Root", nullptr);
    return root;
}

// Reruns OnLoad for a block already in a slot. loadingSlot points at that slot, or is null if its
// tree is missing, and is restored afterwards so that a load in progress keeps its slot.
void CDVMapData::RefreshBlock(CDVMapBlock& slot, int32_t index) {
    DV_RCHECK(kTrivialError, slot.index >= 0, "RefreshBlock: Block not loaded.");
    if (!description.InGrid(index) || !scriptAreas) return;
    CDVMapBlock* const before = loadingSlot;
    loadingSlot = slot.Loaded() ? &slot : nullptr;
    scriptAreas->OnLoad(index);
    loadingSlot = before;
}

// Casts a ray down from z 10000, moved into the middle 80% of the block. With block x 0 and width
// 500, a point at x 20 casts at x 50. groundTop is tried before ground. With no hit, no loaded
// block or no blocks, the point's own z comes back.
float CDVMapData::GetBlockHeight(const D3DXVECTOR3& position) {
    if (description.blocks.empty()) return position.z;
    const int32_t block = BlockAt(position.x + 0.5f, position.y + 0.5f);
    const TMapBlockRect& r = description.blocks[static_cast<size_t>(block)];
    const auto fraction = [](float at, float origin, float size) {
        const float f = size > 0.0f ? (at - origin) / size : 0.5f;
        return std::clamp(std::isnan(f) ? 0.5f : f, 0.1f, 0.9f);
    };
    const float px = r.x + fraction(position.x, r.x, r.width) * r.width;
    const float py = r.y + fraction(position.y, r.y, r.height) * r.height;
    CDVMapBlock* slot = SlotOfBlock(block);
    if (!slot || !slot->Loaded()) {
        DV_RCHECK(kReport, false, "Block not found !!!\n Position: [", position.x, ",", position.y, "] - index ", -1);
        return position.z;
    }
    D3DXVECTOR3 origin{px, py, 10000.0f};
    D3DXVECTOR3 down{0.0f, 0.0f, -1.0f};
    for (CSceneNode* ground : {slot->groundTop, slot->ground}) {
        if (!ground) continue;
        TIntersection hit;
        if (ground->GetNodeHitByRay(&hit, &origin, &down, true)) return hit.point.z;
    }
    return position.z;
}

// --- characters at map points

CDVCharacter* CDVMapData::AssignCharacter(const std::string& id) {
    // The point is the script areas' current area; a missing loadingSlot is reported before the
    // fallback below.
    TPolygon* point = scriptAreas ? scriptAreas->CurrentArea() : nullptr;
    CDVMapBlock* slot = loadingSlot;
    if (!slot || !slot->Loaded()) {
        DV_RCHECK(kTrivialError, false, "AssignCharacter: loading block not present");
        // Out of block loading the point's own block takes the character.
        slot = nullptr;
        if (point && !point->points.empty()) {
            const D3DXVECTOR3 at =
                CellToWorld(static_cast<float>(point->points[0].x), static_cast<float>(point->points[0].y), 0.0f);
            slot = SlotOfBlock(BlockAt(at.x, at.y));
            if (slot && !slot->Loaded()) slot = nullptr;
        }
    }
    auto* c = gGame ? dynamic_cast<CDVCharacter*>(gGame->GetDVCharacter(id)) : nullptr;
    if (!c) {
        DV_RCHECK(kTrivialError, false, "AssignCharacter: Character with id [", id, "] not found.");
        return nullptr;
    }
    // The flag is set even when no placement follows: no point, a disabled point, no block or no
    // cells all return c unplaced.
    c->inWorldMap = true;
    if (!point || !point->PointEnabled() || !slot || point->points.empty()) return c;
    if (!c->GetBoneRoot()) c->CreateModel();
    c->EnterWorldMap(nullptr);
    if (CSceneNode* model = c->GetBoneRoot()) {
        model->BrakeLinkToParent();
        slot->root->AddChild(model);
    }
    // A character assigned twice is listed once.
    if (std::find(slot->characters.begin(), slot->characters.end(), c) == slot->characters.end())
        slot->characters.push_back(c);
    point->assignedCharacter = id;
    // The character stands at the point's first cell, at the block ground's height (0 without a
    // ground or a hit), facing the point's heading.
    const D3DXVECTOR3 at =
        CellToWorld(static_cast<float>(point->points[0].x), static_cast<float>(point->points[0].y), 0.0f);
    float z = 0.0f;
    if (slot->ground) {
        D3DXVECTOR3 origin{at.x, at.y, 10000.0f};
        D3DXVECTOR3 down{0.0f, 0.0f, -1.0f};
        TIntersection hit;
        if (slot->ground->GetNodeHitByRay(&hit, &origin, &down, true)) z = hit.point.z;
    }
    c->SetPosition(at.x, at.y, z, static_cast<float>(point->heading));
    c->UpdateModel(false);
    return c;
}

// The block is found from the point's first cell and the assigned character is detached from it;
// the point's assignedCharacter is kept.
void CDVMapData::RemoveMapPointCharacter(int32_t pointIndex) {
    TPolygon* point = scriptAreas ? scriptAreas->Area(pointIndex) : nullptr;
    if (!point || point->points.empty() || point->assignedCharacter.empty() || !gGame) return;
    const D3DXVECTOR3 at =
        CellToWorld(static_cast<float>(point->points[0].x), static_cast<float>(point->points[0].y), 0.0f);
    CDVMapBlock* slot = SlotOfBlock(BlockAt(at.x, at.y));
    auto* c = dynamic_cast<CDVCharacter*>(gGame->GetDVCharacter(point->assignedCharacter));
    if (slot && c) slot->RemoveCharacter(c);
}

void CDVMapData::DetachAllCharacters() {
    for (CDVMapBlock& slot : slots) slot.DetachCharacters();
}

void CDVMapData::MoveCharacterToEntryPoint(CDVCharacter* c, const std::string& id) {
    if (!c || !scriptAreas) return;
    float x = 0.0f, y = 0.0f, heading = 0.0f;
    scriptAreas->GetEntryPoint(id, x, y, heading);
    // The character keeps its height, while x, y and heading come from the entry point's cell.
    const D3DXVECTOR3 at = CellToWorld(x, y, c->pos.z);
    c->SetPosition(at.x, at.y, at.z, heading);
}

// Any colour other than the four listed counts as road, 1.
int32_t CDVMapData::TerrainOfColour(uint32_t colour) {
    switch (colour) {
    case kRegionNone: return 0;
    case kRegionGrass: return 2;
    case kRegionForest: return 3;
    case kRegionMud: return 4;
    default: return 1;
    }
}

// Reads the clock first, then draws the localized loading text at 1.5 scale, centred on x 512 at y
// 300, and presents the frame.
void CDVMapData::BeginLoadingScreen() {
    loadingClock = ei.time;
    if (!gApp || !ei.pd3dDevice || !gGame) return;
    if (menu::CMenuFont* font = gApp->GetFont(0)) {
        font->SetScale(1.5f, 1.5f);
        const std::string text = gApp->GetText("__LOADING");
        font->DrawText(512.0 - font->GetTextWidth(text) / 2.0, 300.0, 0xFFFFFFFF, text);
        font->SetScale(1.0f, 1.0f);
    }
    gGame->Render2D();
    PresentFrame();
    gApp->framePresented = true;
}

// The loading frame has already been presented, so the target and depth buffer are cleared to
// opaque black and a new scene begun. The clock is then set back to the time BeginLoadingScreen
// read.
void CDVMapData::EndLoadingScreen() {
    if (ei.pd3dDevice) {
        ei.pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ei.pd3dDevice->BeginScene();
    }
    ei.SetTimeBack(loadingClock);
    ei.ResetTimer();
}
