#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine3D/core/ObjGroup.h"
#include "engine3D/materials/D3DStateSnapshot.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

class CMaterialParser;

// The current camera's inverse view matrix (identity without a camera).
D3DXMATRIX CameraInverseView();

// The flags the modelling tool exports with a material. Two are equal when
// their 19 flag bytes are; scriptFile names a configuration's script.
struct TMaterialParamaps {
    // 0: transparency kind (0 none, 1 ALPHAX, 2 ADDITIVEX, 3 SUBTRACTIVEX);
    // 1-6: WIRE, 2-SIDED, SPECULAR, FACETED, FACEMAP, UNLIT.
    uint8_t params[7] = {};
    // One flag per map channel: AMBIENT, DIFFUSE, SPECULAR, GLOSSINESS, SPECULAR
    // LEVEL, SELF-ILLUMINATION, (none), FILTER COLOR, BUMP, REFLECTION,
    // REFRACTION, DISPLACEMENT.
    uint8_t maps[12] = {};
    std::string scriptFile;

    bool SameFlags(const TMaterialParamaps& other) const;
};

// Runs each time its material is set.
class DV_EXPORT CMaterialAnim {
public:
    virtual ~CMaterialAnim() = default;
    virtual void Go() = 0;
};

// Moves stage 0's texture coordinates along u by the engine time since it started.
class DV_EXPORT CMaterialAnimFrames : public CMaterialAnim {
public:
    CMaterialAnimFrames(float f1, float f2, float f3, float f4, float f5, float f6, double delay);
    void Go() override;

    float frames[6];
    double startTime;
};

// Stage 1 sampled at scaled world-space positions.
class DV_EXPORT CMaterialAnimWorldSpaceCoords : public CMaterialAnim {
public:
    explicit CMaterialAnimWorldSpaceCoords(float scale) : scale(scale) {}
    void Go() override;

    float scale;
};

// What the renderer needs to draw a surface: a Direct3D material, a
// transparency, up to eight textures (each holding one reference in the
// texture manager) and the material script that sets the device for it.
// Materials are handed to the store (ei.mats), which owns them from then on.
class DV_EXPORT CMaterial {
public:
    static constexpr uint32_t maxTextures = 8;
    static constexpr uint32_t noScript = 0xFFFFFFFF;

    CMaterial();
    // Deletes the animator and releases the textures.
    virtual ~CMaterial();
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    std::string GetName() const { return name; }
    void SetName(const std::string& n) { name = n; }
    D3DMATERIAL9* GetD3DMaterial() { return &d3dMaterial; }
    float GetTransparency() const { return transparency; }
    // Below 1 the material needs sorting; diffuse and specular alpha follow.
    void SetTransparency(float t);
    bool NeedSorting() const { return needSorting; }
    bool HasBump() const { return hasBump; }
    uint32_t NumTex() const { return numTex; }
    uint32_t NumPasses() const { return numPasses; }
    // CMaterial::noScript when the material has none.
    uint32_t GetScriptIndex() const { return scriptIndex; }
    std::string GetScriptName() const { return scriptName; }
    TMaterialParamaps* GetMaterialParamap() { return &materialParamap; }
    CMaterialAnim* GetAnimator() const { return animator.get(); }

    // Slot i (0 to 7); null for an empty slot or an index out of range.
    IDirect3DBaseTexture9* GetTexture(int i) const;
    std::string GetTextureFileName(int i) const;
    // Replaces slot i's texture, moving one texture-manager reference; the
    // count and the file name stay.
    HRESULT SetTexture(int i, IDirect3DBaseTexture9* tex);
    // Append to the next free slot: 0, E_FAIL (no slot left, or not loaded) or E_INVALIDARG.
    HRESULT AddTextureFromFile(const std::string& file);
    HRESULT AddTexture(IDirect3DBaseTexture9* tex);

    // Takes ownership; the present animator is deleted.
    void SetAnimator(CMaterialAnim* a);
    // Binds a script by file name (lower-cased), loading it when first named.
    void SetScriptFile(const std::string& file);

    // Equal materials are drawn alike (names, alphas, animators and flags are not compared).
    bool operator==(const CMaterial& other) const;

    // Fills the material from a scene file's material record. Answers the
    // record's length, or -1 for a record that does not fit in `available`
    // bytes, is malformed, or binds textures it does not have. A script that
    // does not parse raises CConfigParseError.
    //
    // Material record: u32 record length, the name with its zero byte, f32
    // diffuse r, g, b, specular r, g, b, power and transparency, u8 texture
    // count, that many texture names with their zero bytes, 6 parameter and
    // 12 map flag bytes.
    int Load(const char* record, size_t available);
    // The record of an empty name and no textures.
    static constexpr uint32_t minRecord = 4 + 1 + 8 * 4 + 1 + 6 + 12;
    // Writes the material record at the file position; false on a short write.
    bool SaveData(FILE* f);

    std::string name = "material";
    D3DMATERIAL9 d3dMaterial;
    float transparency = 1;
    bool hasBump = false;
    bool needSorting = false;
    uint32_t numPasses = 1;
    uint32_t scriptIndex = noScript;
    std::string scriptName;
    TMaterialParamaps materialParamap;
    std::unique_ptr<CMaterialAnim> animator;
    uint32_t numTex = 0;
    IDirect3DBaseTexture9* textures[maxTextures] = {};
    std::string textureFileNames[maxTextures];

private:
    void ReleaseTextures();
};

// One pass of a material script: the device changes it makes.
struct TRenderStateChange {
    D3DRENDERSTATETYPE state;
    uint32_t value;
};
struct TStageStateChange {
    uint32_t stage;
    D3DTEXTURESTAGESTATETYPE type;
    uint32_t value;
};
struct TSamplerStateChange {
    uint32_t sampler;
    D3DSAMPLERSTATETYPE type;
    uint32_t value;
};
struct TTextureBinding {
    uint32_t stage;
    int32_t texture;  // material texture slot, -1 for none
};

struct TMaterialsStateChangesData {
    std::vector<TRenderStateChange> renderStates;
    std::vector<TStageStateChange> stageStates;
    std::vector<TSamplerStateChange> samplerStates;
    std::vector<TTextureBinding> textures;
    std::vector<uint32_t> envStages;  // stages addressed by the reflection vector
    int pixelShader = -1;             // index in ei.pshaders, -1 none
    uint32_t maxStage = 0;            // highest stage of a TEX line
};

// The undo list of one script: for every state the script changes, the value
// the device had when the engine started.
class DV_EXPORT CMaterialUninit {
public:
    enum Kind : uint32_t { renderState = 0, samplerState = 1, stageState = 2 };
    struct Entry {
        Kind kind;
        uint32_t state;
        uint32_t value;
        uint32_t stage;  // stage or sampler
    };

    explicit CMaterialUninit(const CD3DStateSnapshot* snapshot) : snapshot(snapshot) {}

    void AddRenderState(D3DRENDERSTATETYPE state);
    void AddStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE state);
    void AddSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE state);
    // Puts every recorded state back, in order.
    void Replay(IDirect3DDevice9* device) const;

    const CD3DStateSnapshot* snapshot;
    std::vector<Entry> entries;
};

// One loaded material script.
struct TScriptData {
    std::string name;  // file name without directories
    std::string path;  // as the directory loader found it
    bool needSorting = false;
    bool fullDiffuse = false;
    uint32_t numPasses = 0;
    uint32_t hasBump = 0;
    std::vector<TMaterialsStateChangesData> passes;
    std::unique_ptr<CMaterialUninit> uninit;
};

// The engine's material store (ei.mats): owns every material, shares equal
// ones under one counted id, loads material scripts and configurations on
// demand, and sets materials on the device pass by pass, undoing what the
// previous script changed. Id 0 is the default material and setting it
// changes nothing.
class DV_EXPORT CMaterials : public CObjGroup<CMaterial, CObjGroupRefCountStrategy> {
public:
    CMaterials();
    ~CMaterials() override;

    // Takes ownership: an equal material's id (m is deleted, the count raised)
    // or a new id with count 1.
    uint32_t Add(CMaterial* m);
    uint32_t Add(std::unique_ptr<CMaterial> m) { return Add(m.release()); }

    // Puts the material's pass on the device.
    void Set(uint32_t id, uint32_t pass);
    // Undoes the script set last.
    void UnsetOld();
    // UnsetOld, then every stage without texture and colour operation.
    void DisableTextures();
    // Forgets the material set last, so the next Set applies it again; its
    // script's states are still undone by the next UnsetOld.
    void Invalidate() { lastMaterial = -1; }

    // While locked, Set, UnsetOld and DisableTextures do nothing.
    HRESULT LockMaterial(uint32_t key);
    HRESULT UnlockMaterial(uint32_t key);
    uint32_t GetLockKey() const { return lockKey; }

    // Reads the device states that script undo values are taken from.
    void CreateStateSnapshot();
    const CD3DStateSnapshot* GetSnapshot() const { return snapshot.get(); }

    // The index of a script by file name or path, loading it when first named;
    // CMaterial::noScript when it cannot be found or read. A script that does
    // not parse raises CConfigParseError.
    uint32_t GetScriptIndex(const std::string& file);
    // A script's data stays in place for the store's life: loading more
    // scripts moves none, so the reference may be kept.
    const TScriptData& GetScriptData(int index) const;
    uint32_t NumScripts() const { return static_cast<uint32_t>(scripts.size()); }
    // -1 for an empty slot or an id out of range.
    uint32_t NumPasses(uint32_t id);
    // id | (script index << 16), the render queues' sort key.
    uint32_t GetMaterialSortID(int id);

    // Material configurations: which flags choose which script.
    HRESULT LoadMaterialCfgs();
    void AddMaterialProptree(const std::string& file);
    HRESULT LoadMaterialCfgFromFile(const std::string& file);
    std::string FindScriptName(TMaterialParamaps& flags);
    TMaterialParamaps* GetParamapByName(const std::string& scriptFile);
    bool HasConfigs() const { return !cfgs.empty(); }
    const std::vector<TMaterialParamaps>& GetConfigs() const { return cfgs; }

    void PrintMatlistToLog();
    void WriteTextureStagesToLog();

    // What the device holds, as the store remembers it.
    int GetLastMaterial() const { return lastMaterial; }
    int GetLastScript() const { return lastScript; }
    uint32_t GetLastPass() const { return lastPass; }

private:
    bool LoadScript(const std::string& path);
    void LoadStateChanges(CMaterialParser& parser, TMaterialsStateChangesData& pass, CMaterialUninit& uninit);
    void SetStateChanges(const TMaterialsStateChangesData& pass);
    void UpdateStates(const TMaterialsStateChangesData& pass);
    void BindTextures(const TMaterialsStateChangesData& pass, const CMaterial& m);
    void UnInit(const TScriptData& script, bool animated);
    void SetWithoutScript(uint32_t id, uint32_t pass, CMaterial& m);

    int lastMaterial = -1;
    // Whether the material set last animates its texture coordinates.
    bool lastAnimated = false;
    uint32_t lastPass = 0;
    int lastScript = -1;
    std::vector<std::string> cfgFiles;
    std::vector<TMaterialParamaps> cfgs;
    std::deque<TScriptData> scripts;
    uint32_t lockKey = 0;
    std::unique_ptr<CD3DStateSnapshot> snapshot;
};

// Locks the store (ei.mats) for its lifetime when it was free, with a random key.
class DV_EXPORT CMatsLocker {
public:
    CMatsLocker();
    ~CMatsLocker();
    CMatsLocker(const CMatsLocker&) = delete;
    CMatsLocker& operator=(const CMatsLocker&) = delete;

    uint32_t key;
};
