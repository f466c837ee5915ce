/*
 * Tests for the world map: run-length region lookup, reading and writing of the region,
 * description, script-area and config files with refusal of damaged bytes, and a generated map of
 * 4 x 3 blocks that drives block loading, cell and world conversion, script-area events, fights
 * and map points. The WorldMapTest fixture builds a TestMap from a description read back from its
 * own bytes, a region grid, and script areas whose texts come from kScripts through loadText, then
 * requires FinishLoad to return 0. Each test then calls UpdateBlocks or CScriptAreas::Update and
 * reads script globals through Global. TestMap records the block indices it loads and the loading
 * screens it begins, so each step can compare them.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "Game/world/MapRegions.h"
#include "Game/world/MapScriptAreas.h"
#include "Game/world/WorldMap.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Exceptions.h"
#include "framework/RecordIO.h"

namespace {

// ---------------------------------------------------------------------------
// The region map.

TMapRegionFile Region(int32_t width, std::vector<std::vector<uint16_t>> rows) {
    // The width is taken as given, not summed from the runs, so a test can build a file whose runs
    // fall short of its width.
    TMapRegionFile file;
    file.width = width;
    file.rows = static_cast<int32_t>(rows.size());
    file.runs = std::move(rows);
    return file;
}

TEST(MapRegion, ColourByPosition) {
    CMapRegion region;
    region.Set(
        Region(9, {{MakeRegionRun(kRegionRoad, 5), MakeRegionRun(kRegionGrass, 3)},
                   {MakeRegionRun(kRegionForest, 0), MakeRegionRun(kRegionMud, 4), MakeRegionRun(kRegionGrass, 9)},
                   {MakeRegionRun(kRegionNone, 2), MakeRegionRun(kRegionRoad, 7)}}));
    struct Case {
        int32_t x, y;
        uint32_t colour;
    };
    // Each run covers the columns up to and including its end, and the ends accumulate. Row 1's
    // ends are 0, 4 and 13, so column 0 is forest, columns 1 to 4 are mud and column 5 is grass.
    // Row 0's ends are 5 and 8, so column 5 is still road.
    const Case cases[] = {
        {0, 0, kRegionRoad},   {5, 0, kRegionRoad},   // a column equal to a run's end is that run's
        {6, 0, kRegionGrass},  {8, 0, kRegionGrass},  // the second run
        {0, 1, kRegionForest},                        // column 0 takes the first run, even of length 0
        {1, 1, kRegionMud},    {4, 1, kRegionMud},   {5, 1, kRegionGrass},
        {2, 2, kRegionNone},   {3, 2, kRegionRoad},  // rows count from the top
        {-3, -3, kRegionRoad},                       // clamped to (0, 0)
        {19, 12, kRegionRoad},                       // clamped to the last cell of the last row
        {3, -1, kRegionRoad},  {3, 7, kRegionRoad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(c.colour, region.GetAt(c.x, c.y));
    }
    // The test pins the packing: the run 0x8000 | 0x2000 | 7 yields colour 0xFF00FF and length 7,
    // so the length sits in the low bits.
    EXPECT_EQ(0xFF00FFu, RegionRunColour(0x8000 | 0x2000 | 7));
    EXPECT_EQ(7u, RegionRunLength(0x8000 | 0x2000 | 7));
}

TEST(MapRegion, FileRoundTripAndRefusals) {
    const TMapRegionFile good =
        Region(4, {{MakeRegionRun(kRegionRoad, 4)}, {MakeRegionRun(kRegionGrass, 1), MakeRegionRun(kRegionForest, 2)}});
    const std::vector<char> bytes = WriteMapRegionFile(good);
    const TMapRegionFile back = ReadMapRegionFile(bytes.data(), bytes.size(), "t.mr");
    EXPECT_EQ(good.width, back.width);
    EXPECT_EQ(good.runs, back.runs);

    // Copies the good bytes and overwrites one 32-bit word in host byte order. The labels below
    // take width at offset 0, the row count at 4 and the first row's run count at 8.
    const auto patched = [&](size_t at, uint32_t value) {
        std::vector<char> b = bytes;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    struct Case {
        const char* label;
        std::vector<char> bytes;
    };
    // Every case must throw CRuntimeError. "rows past the data" claims 3 rows where only 2 are
    // written, and "a row without runs" and "runs too short for the width" are written by the
    // writer itself, so the reader must refuse them even though the writer accepts them.
    const Case cases[] = {
        {"zero width", patched(0, 0)},
        {"zero rows", patched(4, 0)},
        {"negative width", patched(0, 0xFFFFFFFF)},
        {"rows past the data", patched(4, 3)},
        {"huge row count", patched(4, 0x7FFFFFFF)},
        {"run count past the data", patched(8, 0x40000000)},
        {"a row without runs", WriteMapRegionFile(Region(1, {{}}))},
        {"runs too short for the width", WriteMapRegionFile(Region(6, {{MakeRegionRun(kRegionRoad, 4)}}))},
        {"bytes left over",
         [&] {
             std::vector<char> b = bytes;
             b.push_back(0);
             return b;
         }()},
        {"cut short", std::vector<char>(bytes.begin(), bytes.end() - 1)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(ReadMapRegionFile(c.bytes.data(), c.bytes.size(), "t.mr"), CRuntimeError);
    }
}

// A failed Load returns a negative value and leaves the region empty, and an empty region answers
// kRegionNone at any position.
TEST(MapRegion, MissingFileFailsAndStaysEmpty) {
    CMapRegion region;
    EXPECT_LT(region.Load("map\\none.mr"), 0);
    EXPECT_TRUE(region.Empty());
    EXPECT_EQ(kRegionNone, region.GetAt(0, 0));
}

// ---------------------------------------------------------------------------
// A generated map of 4 x 3 blocks of 100 x 100 units, a region grid of 40 x
// 30 cells of 10 x 10 units, and its script places.

constexpr int32_t kBlocksX = 4;
constexpr int32_t kBlocksY = 3;

// Blocks are pushed row by row, so a block's index is row * 4 + column. Block 6 is row 1, column
// 2, at x 200, which the files test checks.
CDVMapDescription Description() {
    CDVMapDescription d;
    d.sizeX = 400.0f;
    d.sizeY = 300.0f;
    d.blocksX = kBlocksX;
    d.blocksY = kBlocksY;
    for (int32_t row = 0; row < kBlocksY; ++row)
        for (int32_t column = 0; column < kBlocksX; ++column)
            d.blocks.push_back({100.0f * static_cast<float>(column), 100.0f * static_cast<float>(row), 100.0f, 100.0f});
    d.light.name = "sun";
    return d;
}

// Cells (x, y) for a polygon of four corners.
std::vector<TMapCell> Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The last field of each record is the priority. The map points here carry -1 in the first field,
// and the areas carry 4. blockLists is indexed by block and lists place indices in ascending
// order, since the files test shows that a descending list is refused.
TScriptAreaFile Places() {
    TScriptAreaFile f;
    f.gridWidth = 40;
    f.gridHeight = 30;
    // 0: a low-priority area over the top-left of the map.
    f.places.push_back({4, Square(0, 0, 10, 10), 0.0, "low.sc", "low", 1});
    // 1: a high-priority area overlapping it.
    f.places.push_back({4, Square(5, 5, 15, 15), 0.0, "high.sc", "high", 3});
    // 2: a map point in block 5 (cell (15, 15) is world (150, 145)).
    f.places.push_back({-1, {{15, 15}}, 1.5, "point.sc", "gate", 0});
    // 3: a disabled map point in block 10.
    f.places.push_back({-1, {{25, 5}}, 0.0, "point.sc", "shut", -1});
    // One list per block is needed: the reader is given the map's block count and refuses a file
    // with fewer lists.
    f.blockLists.assign(kBlocksX * kBlocksY, {});
    f.blockLists[8] = {0, 1};
    f.blockLists[9] = {1};
    f.blockLists[5] = {2};
    f.blockLists[10] = {3};
    return f;
}

// The keys carry the "map\\" prefix that loadText receives. Only low.sc defines StartFight among
// the areas, which the fight test relies on, and point.sc counts its OnLoad calls.
const std::map<std::string, std::string> kScripts = {
    {"map\\default.sc", "int fights;\nvoid StartFight() { fights = fights + 1; }\nint Fights() { return fights; }\n"},
    {"map\\low.sc",
     "int entered;\nint left;\nvoid OnEnter() { entered = entered + 1; }\n"
     "void OnLeave() { left = left + 1; }\nint GetDanger() { return 10; }\n"
     "void StartFight() { }\nint Entered() { return entered; }\nint Left() { return left; }\n"},
    {"map\\high.sc",
     "int entered;\nint left;\nvoid OnEnter() { entered = entered + 1; }\n"
     "void OnLeave() { left = left + 1; }\nint GetDanger() { return 30; }\n"
     "int Entered() { return entered; }\nint Left() { return left; }\n"},
    {"map\\point.sc", "int loads;\nvoid OnLoad() { loads = loads + 1; }\nint Loads() { return loads; }\n"},
};

// Blocks as generated trees: a root with a ground child "Zem".
class TestMap : public CDVMapData {
public:
    // Each call appends its index, so a step's expected "loaded" list also checks the order of the
    // loads. Every block gets a fresh root with one child named "Zem".
    CSceneNode* LoadBlockTree(int32_t index) override {
        loads.push_back(index);
        auto* root = new CSceneNode;
        auto* ground = new CSceneNode;
        ground->SetName("Zem");
        root->AddChild(ground);
        return root;
    }
    void BeginLoadingScreen() override { ++screens; }
    void EndLoadingScreen() override {}

    std::vector<int32_t> loads;
    int32_t screens = 0;
};

class WorldMapTest : public coretest::CoreTest {
protected:
    // The description is written and read back, so the fixture uses what the reader produces. The
    // prefix is set afterwards so that script and block names start with "map".
    void SetUp() override {
        CoreTest::SetUp();
        map = std::make_unique<TestMap>();
        const std::vector<char> dsc = WriteMapDescription(Description());
        map->description = ReadMapDescription(dsc.data(), dsc.size(), "t.dsc");
        map->description.prefix = "map";
        // 30 rows of 40 cells each, matching the 40 x 30 cell grid in Places.
        std::vector<std::vector<uint16_t>> rows(30, {MakeRegionRun(kRegionRoad, 20), MakeRegionRun(kRegionGrass, 20)});
        map->region = std::make_unique<CMapRegion>();
        map->region->Set(Region(40, rows));
        map->scriptAreas = std::make_unique<CScriptAreas>();
        // Answers with the script text for a known name and returns false for any other, which
        // stands in for file reading.
        map->scriptAreas->loadText = [](const std::string& name, std::string& text) {
            const auto found = kScripts.find(name);
            if (found == kScripts.end()) return false;
            text = found->second;
            return true;
        };
        const std::vector<char> msa = WriteScriptAreaFile(Places());
        // ASSERT stops the test in SetUp if either the script areas or FinishLoad report anything
        // other than 0.
        ASSERT_EQ(0, map->scriptAreas->Load(ReadScriptAreaFile(msa.data(), msa.size(), kBlocksX * kBlocksY, "t.msa")));
        ASSERT_EQ(0, map->FinishLoad());
    }
    void TearDown() override {
        // The map is released before the base fixture's teardown, keeping that order of
        // destruction.
        map.reset();
        CoreTest::TearDown();
    }

    int32_t Global(const char* place, const char* function) {
        // FindArea's result is dereferenced without a check, so the place name must exist.
        return CallInt(map->scriptAreas->FindArea(place)->program, function);
    }

    std::unique_ptr<TestMap> map;
};

// The map's files read back as written, and the damaged ones refused.
TEST(WorldMapFiles, DescriptionAndPlacesRefused) {
    const std::vector<char> dsc = WriteMapDescription(Description());
    const CDVMapDescription back = ReadMapDescription(dsc.data(), dsc.size(), "t.dsc");
    EXPECT_EQ(12, back.BlockCount());
    EXPECT_EQ(200.0f, back.blocks[6].x);
    EXPECT_EQ("sun", back.light.name);
    const auto dscWith = [&](size_t at, uint32_t value) {
        std::vector<char> b = dsc;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    // Each patched or cut copy must throw. The index is streamed so that a failure names its
    // entry.
    const std::vector<std::vector<char>> badDsc = {dscWith(16, 0),
                                                   dscWith(20, 0),
                                                   dscWith(16, 0xFFFFFFFF),
                                                   dscWith(16, 0x10000),
                                                   dscWith(8, 0),  // a size of zero
                                                   std::vector<char>(dsc.begin(), dsc.end() - 1),
                                                   {}};
    for (size_t i = 0; i < badDsc.size(); ++i)
        EXPECT_THROW(ReadMapDescription(badDsc[i].data(), badDsc[i].size(), "t.dsc"), CRuntimeError) << i;

    const TScriptAreaFile places = Places();
    const std::vector<char> msa = WriteScriptAreaFile(places);
    const TScriptAreaFile read = ReadScriptAreaFile(msa.data(), msa.size(), 12, "t.msa");
    // The round trip is compared byte for byte, so every field, including the -1 priority, must
    // survive the read.
    EXPECT_EQ(msa, WriteScriptAreaFile(read));
    EXPECT_EQ(-1, read.places[3].priority);
    // A place of no points has no cell: 21 bytes.
    TScriptAreaFile pointless;
    pointless.gridWidth = pointless.gridHeight = 1;
    // Both places have no points. The single block list names both of them, so the reader must
    // accept places without cells.
    pointless.places.assign(2, TMapPlaceRecord{0, {}, 0.0, "", "", 0});
    pointless.blockLists = {{0, 1}};
    const std::vector<char> bare = WriteScriptAreaFile(pointless);
    EXPECT_EQ(bare, WriteScriptAreaFile(ReadScriptAreaFile(bare.data(), bare.size(), 1, "t.msa")));
    TScriptAreaFile outside = places;
    // The file has only places 0 to 3, so index 4 is out of range.
    outside.blockLists[2] = {4};
    TScriptAreaFile unordered = places;
    unordered.blockLists[8] = {1, 0};
    TScriptAreaFile negative = places;
    negative.blockLists[8] = {-1};
    TScriptAreaFile flat = places;
    flat.gridHeight = 0;
    // Each variant is written by the writer and must still be refused by the reader.
    for (const TScriptAreaFile& bad : {outside, unordered, negative, flat}) {
        const std::vector<char> b = WriteScriptAreaFile(bad);
        EXPECT_THROW(ReadScriptAreaFile(b.data(), b.size(), 12, "t.msa"), CRuntimeError);
    }
    // Fewer block lists than the map has blocks, and a place count past the data.
    EXPECT_THROW(ReadScriptAreaFile(msa.data(), msa.size(), 13, "t.msa"), CRuntimeError);
    std::vector<char> many = msa;
    const uint32_t huge = 0x10000000;
    // Patches the word at offset 8, which the file comment below takes as the place count, to a
    // value far past the bytes.
    std::memcpy(many.data() + 8, &huge, 4);
    EXPECT_THROW(ReadScriptAreaFile(many.data(), many.size(), 12, "t.msa"), CRuntimeError);

    TMapConfig config;
    config.descriptionFile = "map\\real\\world.dsc";
    config.blockPrefix = "blok";
    const std::string cfg = WriteMapConfig(config);
    const TMapConfig again = ReadMapConfig(cfg.data(), cfg.size(), "map.cfg");
    EXPECT_EQ(config.descriptionFile, again.descriptionFile);
    // regionFile is left at its default and must still read back the same.
    EXPECT_EQ(config.regionFile, again.regionFile);
    EXPECT_EQ("blok", again.blockPrefix);
    // The block number is padded to three digits after an underscore.
    EXPECT_EQ("map_007.tnd", MapBlockFileName("map", 7));
}

TEST_F(WorldMapTest, CellsAndWorldPositions) {
    // Cell rows count from the top: the top row (y 0) is the largest y.
    const D3DXVECTOR2 top = map->WorldToCell(5.0f, 285.0f);
    // The expected values fit x = 10 * cx and y = 290 - 10 * cy. For example, world (5, 285) gives
    // cell (0.5, 0.5), and cell (15, 15) gives world (150, 140).
    EXPECT_FLOAT_EQ(0.5f, top.x);
    EXPECT_FLOAT_EQ(0.5f, top.y);
    const D3DXVECTOR3 world = map->CellToWorld(15.0f, 15.0f, 7.0f);
    EXPECT_FLOAT_EQ(150.0f, world.x);
    EXPECT_FLOAT_EQ(140.0f, world.y);
    EXPECT_FLOAT_EQ(7.0f, world.z);
    const D3DXVECTOR2 back = map->WorldToCell(world.x, world.y);
    EXPECT_FLOAT_EQ(15.0f, back.x);
    EXPECT_FLOAT_EQ(15.0f, back.y);
    struct Case {
        float x, y;
        int32_t block;
    };
    // Block rows count up from world y 0, unlike cell rows. Positions off the map are clamped:
    // (-50, 150) falls in column 0, row 1, which is block 4, and (1000, 1000) falls in block 11.
    // Column edges belong to the block on the right, so x 100 is block 1.
    for (const Case& c : {Case{0, 0, 0}, Case{99.9f, 0, 0}, Case{100, 0, 1}, Case{399, 299, 11}, Case{-50, 150, 4},
                          Case{1000, 1000, 11}, Case{150, -1, 1}})
        EXPECT_EQ(c.block, map->BlockAt(c.x, c.y)) << c.x << ", " << c.y;
}

// The hero walks across block edges and corners; each step gives the blocks
// in slots 0 to 3 (-1: empty), the blocks loaded by the step, and whether the
// loading screen showed.
TEST_F(WorldMapTest, BlocksLoadedAroundTheWalkingHero) {
    struct Step {
        const char* label;
        float x, y;
        std::array<int32_t, 4> slots;
        std::vector<int32_t> loaded;
        int32_t screens;
    };
    // The slots hold a 2 x 2 square of blocks. Slots 0 and 1 hold the row above slots 2 and 3,
    // left before right, and -1 marks a slot the square puts off the map. At (150, 150) the square
    // is 8, 9, 4 and 5. Moving to x 190 shifts it right to 9, 10, 5 and 6, so only 10 and 6 load.
    const Step steps[] = {
        {"entering in the middle of block 5: upper left", 150, 150, {8, 9, 4, 5}, {8, 9, 4, 5}, 0},
        {"back and forth across the middle", 160, 150, {8, 9, 4, 5}, {}, 0},
        {"left of the middle again", 140, 150, {8, 9, 4, 5}, {}, 0},
        {"into the right third: upper right", 190, 150, {9, 10, 5, 6}, {10, 6}, 1},
        {"across into block 6, already loaded", 210, 150, {9, 10, 5, 6}, {}, 0},
        {"the middle third of block 6", 250, 150, {9, 10, 5, 6}, {}, 0},
        {"down into the lower third of block 6", 250, 120, {5, 6, 1, 2}, {1, 2}, 1},
        {"block 7 is not in the square: reload", 390, 110, {7, -1, 3, -1}, {7, 3}, 0},
        {"the right edge does not wrap to the next row", 390, 190, {11, -1, 7, -1}, {11}, 1},
        {"a jump to block 4 at the left edge", 10, 110, {-1, 4, -1, 0}, {4, 0}, 0},
        {"down into block 0, held by the square", 10, 90, {-1, 4, -1, 0}, {}, 0},
        {"the bottom third of the bottom left corner", 10, 20, {-1, 0, -1, -1}, {}, 1},
        {"the top right corner", 390, 290, {-1, -1, 11, -1}, {11}, 0},
        {"the top left corner", 10, 290, {-1, -1, -1, 8}, {8}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // The counters are cleared before each step, so the expectations cover that step alone.
        map->loads.clear();
        map->screens = 0;
        map->UpdateBlocks({step.x, step.y, 0.0f});
        // Clearing entered makes the next call a walking step. The fight test shows that with
        // entered set, UpdateBlocks measures the quadrant directly.
        map->entered = false;
        const std::array<int32_t, 4> held{map->slots[0].index, map->slots[1].index, map->slots[2].index,
                                          map->slots[3].index};
        EXPECT_EQ(step.slots, held);
        std::vector<int32_t> loaded = map->loads;
        EXPECT_EQ(step.loaded, loaded);
        EXPECT_EQ(step.screens, map->screens);
        // A slot is loaded exactly when it has an index, and a loaded slot always has a ground
        // node.
        for (const CDVMapBlock& slot : map->slots) {
            EXPECT_EQ(slot.index >= 0, slot.Loaded());
            if (slot.Loaded()) {
                EXPECT_NE(nullptr, slot.ground);
            }
        }
        // The current block sits in the slot numbered by the quadrant.
        EXPECT_EQ(map->currentBlock, map->slots[static_cast<size_t>(map->quadrant)].index);
        EXPECT_EQ(map->CurrentRoot(), map->slots[static_cast<size_t>(map->quadrant)].root);
    }
}

TEST_F(WorldMapTest, AfterAFightNoLoadingScreenAndEntryRefreshes) {
    map->UpdateBlocks({150, 150, 0});
    map->entered = false;
    // With afterFight set, the move that loads blocks 10 and 6 shows no loading screen.
    map->afterFight = true;
    map->UpdateBlocks({190, 150, 0});
    EXPECT_EQ(0, map->screens);
    EXPECT_EQ(9, map->slots[0].index);
    // Entering again measures the quadrant directly and replays "OnLoad" of
    // the loaded blocks' map points without loading them.
    map->afterFight = false;
    map->entered = true;
    map->loads.clear();
    const int32_t before = Global("gate", "Loads");
    // Block 5 is already held, so this entry loads nothing but runs the gate's OnLoad once more.
    map->UpdateBlocks({190, 150, 0});
    EXPECT_TRUE(map->loads.empty());
    EXPECT_EQ(before + 1, Global("gate", "Loads"));
}

// The areas' events fire once on entering and once on leaving; the danger
// comes from the highest priority under the hero.
TEST_F(WorldMapTest, ScriptAreasEnterAndLeaveOnce) {
    CScriptAreas& areas = *map->scriptAreas;
    struct Step {
        int32_t x, y;
        int32_t danger;
        int32_t lowEntered, lowLeft, highEntered, highLeft;
    };
    // Update returns the danger of the highest-priority area under the cell, or -1 when there is
    // none. At cell (7, 7) both squares apply, and high's priority of 3 beats low's 1, so the
    // danger is 30.
    const Step steps[] = {
        {2, 2, 10, 1, 0, 0, 0},                              // in the low area
        {3, 2, 10, 1, 0, 0, 0},                              // still there: no event again
        {7, 7, 30, 1, 0, 1, 0},                              // in both: the higher priority gives the danger
        {7, 7, 30, 1, 0, 1, 0},   {12, 12, 30, 1, 1, 1, 0},  // left the low one
        {30, 30, -1, 1, 1, 1, 1},                            // outside both
        {30, 30, -1, 1, 1, 1, 1}, {2, 2, 10, 2, 1, 1, 1},    // back in
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "(" << s.x << ", " << s.y << ")");
        EXPECT_EQ(s.danger, areas.Update(s.x, s.y));
        EXPECT_EQ(s.lowEntered, Global("low", "Entered"));
        EXPECT_EQ(s.lowLeft, Global("low", "Left"));
        EXPECT_EQ(s.highEntered, Global("high", "Entered"));
        EXPECT_EQ(s.highLeft, Global("high", "Left"));
    }
    EXPECT_EQ(2, areas.FindArea("low")->enteredCount);
}

TEST_F(WorldMapTest, FightStartedByTheHighestAreaWithAHandler) {
    CScriptAreas& areas = *map->scriptAreas;
    areas.Update(7, 7);  // in both; only the low one has "StartFight"
    // High has no StartFight, so the fight goes to low, whose handler is empty. The default
    // program's Fights therefore counts only the second fight and reads 1.
    EXPECT_EQ(0, areas.StartFight());
    EXPECT_EQ(areas.FindArea("low")->program, areas.fightProgram);
    areas.Update(30, 30);
    EXPECT_EQ(0, areas.StartFight());
    EXPECT_EQ(areas.GetDefaultProgram(), areas.fightProgram);
    EXPECT_EQ(1, CallInt(areas.GetDefaultProgram(), "Fights"));
}

TEST(MapPolygon, SquareEdges) {
    TPolygon square;
    square.pointCount = 4;
    square.points = Square(0, 0, 10, 10);
    struct Case {
        float x, y;
        bool inside;
    };
    // The left and bottom edges count as inside, and the right and top edges as outside: x 0 and y
    // 0 are in, x 10 and y 10 are out.
    for (const Case& c : {Case{0, 5, true}, Case{10, 5, false}, Case{5, 10, false}, Case{5, 0, true},
                          Case{-1, 5, false}, Case{9.99f, 9.99f, true}}) {
        EXPECT_EQ(c.inside, square.IsInside(c.x, c.y)) << c.x << ", " << c.y;
    }
    // With only two points the polygon encloses nothing, so even a corner point is outside.
    square.pointCount = 2;
    square.points.resize(2);
    EXPECT_FALSE(square.IsInside(0, 0));
}

TEST_F(WorldMapTest, MapPointStatesAndActiveAreas) {
    CScriptAreas& areas = *map->scriptAreas;
    // Block 10's point is disabled in the file (0xFF as a byte) and still
    // hears "OnLoad" when its block loads.
    EXPECT_FALSE(areas.FindArea("shut")->PointEnabled());
    map->UpdateBlocks({250, 150, 0});  // blocks 9, 10, 5 and 6
    map->entered = false;
    // The square holds blocks 9, 10, 5 and 6, whose lists are {1}, {3}, {2} and {}. Their union in
    // ascending order is 1, 2, 3.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), areas.activeAreas);
    EXPECT_EQ(1, Global("shut", "Loads"));
    const int32_t shut = areas.GetAreaIndex("shut");
    // Enabling the point returns false, and disabling it returns true. An area that is not a map
    // point refuses the change with false.
    EXPECT_FALSE(areas.SetMapPointState(shut, 0));  // enabling runs "OnLoad" again
    EXPECT_EQ(2, Global("shut", "Loads"));
    EXPECT_TRUE(areas.SetMapPointState(shut, 0xFF));
    EXPECT_FALSE(areas.SetMapPointState(areas.GetAreaIndex("low"), 0xFF));  // not a map point
    EXPECT_EQ(-1, areas.GetAreaIndex("nowhere"));
    EXPECT_FALSE(areas.IsMapPoint(-1));
    float x = 1, y = 1, heading = 1;
    EXPECT_TRUE(areas.GetEntryPoint("gate", x, y, heading));
    EXPECT_EQ(15.0f, x);
    EXPECT_FLOAT_EQ(1.5f, heading);
    // A failed lookup also writes the outputs: x, which held 15, becomes 0.
    EXPECT_FALSE(areas.GetEntryPoint("low", x, y, heading));  // an area is no entry point
    EXPECT_EQ(0.0f, x);
    // An index past the grid (-1 among the square) reads the empty list.
    areas.RebuildActive({-1, -1, 11, 12});
    EXPECT_TRUE(areas.activeAreas.empty());
}

TEST_F(WorldMapTest, AssignOutsideLoadingWithoutTheBlockIsSkipped) {
    // No game: the character is not found, and nothing is read through an empty slot.
    EXPECT_EQ(nullptr, map->AssignCharacter("nobody"));
    // Setting currentArea to the gate point exercises the lookup with an area selected. It still
    // yields null without a game.
    map->scriptAreas->currentArea = map->scriptAreas->GetAreaIndex("gate");
    EXPECT_EQ(nullptr, map->AssignCharacter("nobody"));
}

}  // namespace
