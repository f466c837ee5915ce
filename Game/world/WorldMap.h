#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/world/MapRegions.h"
#include "Game/world/MapScriptAreas.h"
#include "engine3D/core/lights.h"
#include "platform/d3d/d3dx9math.h"

class CDVCharacter;
class CSceneNode;

// The file names of "map\map.cfg" (a property file with the keys DSC_file,
// MR_file, MSA_file and TNDs_prefix), with the values used without one.
struct TMapConfig {
    std::string descriptionFile = "map\\test\\map.dsc";
    std::string regionFile = "map\\test\\terrain.mr";
    std::string scriptAreaFile = "map\\test\\mapa.msa";
    std::string blockPrefix = "map";
};
// Keys that are missing keep their values; CConfigParseError for bad syntax.
TMapConfig ReadMapConfig(const char* text, size_t size, const std::string& fileName);
std::string WriteMapConfig(const TMapConfig& config);

// A block's rectangle in world units.
struct TMapBlockRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The description file (".dsc"): f32 origin x, y, size x, y, i32 blocks
// across and down, per block u8 (unused) and f32 x, y, width, height, then an
// engine light record.
class CDVMapDescription {
public:
    int32_t BlockCount() const { return blocksX * blocksY; }
    bool InGrid(int32_t index) const { return index >= 0 && index < BlockCount(); }

    float originX = 0.0f;
    float originY = 0.0f;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    int32_t blocksX = 0;
    int32_t blocksY = 0;
    std::vector<TMapBlockRect> blocks;  // column + row * blocksX
    std::string prefix;
    CLight light;
};
// Refuses with CRuntimeError zero or negative blocks across or down, a size
// that is not positive, a block count past the data and a bad light record.
CDVMapDescription ReadMapDescription(const char* data, size_t size, const std::string& fileName);
std::vector<char> WriteMapDescription(const CDVMapDescription& description);

// The scene file of a block: prefix "_" index (three digits) ".tnd".
std::string MapBlockFileName(const std::string& prefix, int32_t index);

// A slot for one loaded block.
class CDVMapBlock {
public:
    CDVMapBlock() = default;
    ~CDVMapBlock();
    CDVMapBlock(const CDVMapBlock&) = delete;
    CDVMapBlock& operator=(const CDVMapBlock&) = delete;
    CDVMapBlock(CDVMapBlock&& other) noexcept;
    CDVMapBlock& operator=(CDVMapBlock&& other) noexcept;

    bool Loaded() const { return root != nullptr; }
    // The characters leave world-map mode, the tree is deleted.
    void Unload();
    // The characters leave world-map mode and their models the tree.
    void DetachCharacters();
    // Takes one character off the block; false when it is not there.
    bool RemoveCharacter(CDVCharacter* c);

    int32_t index = -1;               // the block held, -1 when empty
    CSceneNode* root = nullptr;       // owned
    CSceneNode* ground = nullptr;     // "Zem"
    CSceneNode* groundTop = nullptr;  // "ZemN", may be null
    std::vector<CDVCharacter*> characters;
};

// The world map's data and block streaming: the description, the region map
// and the script places, and the square of 2 x 2 blocks kept loaded around
// the hero. The map's travel part derives from it and sets `entered` and
// `afterFight`.
class CDVMapData {
public:
    static constexpr int32_t kSlots = 4;
    // The detail laid over the ground ("Zem") materials of every block, its
    // texture coordinates taken from world positions at this scale.
    static constexpr const char* kGroundDetailTexture = "detail.dds";
    static constexpr const char* kGroundDetailScript = "diffuseDetail.mtl";
    static constexpr float kGroundDetailScale = 0.005f;

    CDVMapData();
    virtual ~CDVMapData();
    CDVMapData(const CDVMapData&) = delete;
    CDVMapData& operator=(const CDVMapData&) = delete;

    // Reads "map\map.cfg"; a missing file is reported and the names stay.
    void LoadConfig();
    // Description, region map and script places; E_FAIL on any failure.
    HRESULT Load();
    // After the three files: the grids agree, the cell sizes.
    HRESULT FinishLoad();

    // Keeps the square around the hero; once per map frame.
    void UpdateBlocks(const D3DXVECTOR3& hero);
    // Ground height under a position; z when its block is not loaded.
    float GetBlockHeight(const D3DXVECTOR3& position);
    // The current block's tree (the slot numbered by the quadrant); may be null.
    CSceneNode* CurrentRoot() const { return slots[static_cast<size_t>(quadrant)].root; }

    // --- conversions
    // Column and row under a world position, clamped to the grid.
    void WorldToBlock(float x, float y, int32_t& column, int32_t& row) const;
    int32_t BlockAt(float x, float y) const;
    // Region cell of a world position (fractions kept; rows from the top).
    D3DXVECTOR2 WorldToCell(float x, float y) const;
    D3DXVECTOR3 CellToWorld(float cx, float cy, float z) const;

    // --- the square
    // The blocks of the square of block c in quadrant q, slots 0 to 3; -1 for
    // a neighbour outside the grid (no wrapping across rows).
    std::array<int32_t, kSlots> SquareBlocks(int32_t c, int32_t q) const;
    // The slot holding a block, or null.
    CDVMapBlock* SlotOfBlock(int32_t block);
    static int32_t Ninth(const TMapBlockRect& r, float x, float y);
    static int32_t QuadrantOf(const TMapBlockRect& r, float x, float y);
    static int32_t QuadrantFromNinth(int32_t ninth, int32_t q);

    // --- characters at map points
    // Places the character of that id at the map point being loaded (or, out
    // of block loading, in the slot holding the point's block); null when
    // there is no such character.
    CDVCharacter* AssignCharacter(const std::string& id);
    // A disabled map point's character leaves the block that holds it.
    void RemoveMapPointCharacter(int32_t pointIndex);
    // Every slot's characters leave the map (the blocks stay loaded).
    void DetachAllCharacters();
    // Puts a character on a map point (cell, heading), keeping its height.
    void MoveCharacterToEntryPoint(CDVCharacter* c, const std::string& id);
    // The terrain code characters ask for: 0 none, 1 road (and any other
    // colour), 2 grass, 3 forest, 4 mud.
    static int32_t TerrainOfColour(uint32_t colour);
    // The terrain under the game's hero (none without a hero or region).
    int32_t HeroTerrain() const;

    // The loading screen around a reload of the square (not after a fight).
    virtual void BeginLoadingScreen();
    virtual void EndLoadingScreen();
    // The scene tree of a block's file (null when it cannot be loaded), with
    // the block's root node made a boundary node.
    virtual CSceneNode* LoadBlockTree(int32_t index);

    TMapConfig files;
    CDVMapDescription description;
    std::unique_ptr<CMapRegion> region;
    std::unique_ptr<CScriptAreas> scriptAreas;
    std::array<CDVMapBlock, kSlots> slots;
    int32_t currentBlock = -1;
    int32_t quadrant = 0;
    int32_t ninth = 0;
    CDVMapBlock* loadingSlot = nullptr;
    float cellWidth = 1.0f;
    float cellHeight = 1.0f;
    float invCellWidth = 1.0f;
    float invCellHeight = 1.0f;
    // Set by the travel part: the first frame after an entry, the first after a fight.
    bool entered = true;
    bool afterFight = false;
    // Block trees loaded so far.
    int32_t blocksLoaded = 0;

protected:
    void LoadBlock(CDVMapBlock& slot, int32_t index);
    void RefreshBlock(CDVMapBlock& slot, int32_t index);
    // The detail texture, script and animator on the materials of the
    // block's "Zem" meshes, each material once.
    static void AddGroundDetail(CSceneNode& root);
    // A change of the square is reported true.
    bool SwitchBlock(int32_t block, const D3DXVECTOR3& hero);
    bool UpdateSquare(int32_t newNinth, const D3DXVECTOR3& hero);
    std::array<int32_t, kSlots> SlotBlocks() const;

private:
    double loadingClock = 0.0;
};
