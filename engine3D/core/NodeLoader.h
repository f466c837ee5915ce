#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine3D/core/EngineConstants.h"
#include "platform/d3d/d3d9types.h"
#include "platform/dv_export.h"

class CSceneNode;
class CMaterial;
template <int N>
class CUnCreateNamed;

// Offered every material a scene file brings, before the material store gets
// it. It must neither delete nor replace the material.
class DV_EXPORT CNodeLoaderMaterialCallBack {
public:
    virtual ~CNodeLoaderMaterialCallBack() = default;
    virtual void OnMaterial(CMaterial* material) = 0;
};

// Reads and writes scene files ("_TND_V04_"). Nodes are built by prototypes:
// reading a node record fills the prototype of its type (or of its name, when
// the name is bound), hands it out, and puts the fresh node that the filled
// one's Load returns into the table in its place.
//
// A node record: u32 type, u32 own length (header, name, transform and type
// data), u32 child count, the name with its zero byte, 56 bytes of
// TRotPosScaleData, the type data, then the children's records. Before a
// node's Load runs, the loader has made sure that the own length covers the
// header, the name and the transform and lies inside the data: Load reads
// nothing beyond the own length of its record (offset 4). A Load that finds
// its type data bad reports it to the engine log and answers null (or throws
// CRuntimeError); the loader then drops the node and the whole tree.
class DV_EXPORT CNodeLoader {
public:
    static constexpr int tableSize = 200;
    // Deeper trees are taken for corrupt data.
    static constexpr int maxDepth = 256;
    // A scene file starts with u32 file size and the version with its zero byte.
    static constexpr char sceneVersion[] = "_TND_V04_";
    static constexpr uint32_t sceneHeader = 4 + sizeof sceneVersion;
    // Type, own length and child count.
    static constexpr uint32_t nodeHeader = 12;
    // Header, zero byte of an empty name and transform.
    static constexpr uint32_t minNodeRecord = nodeHeader + 1 + sizeof(TRotPosScaleData);

    // Installs the prototype of a node type (null empties the slot); the
    // previous one is deleted. The table owns the prototype.
    static void SetLoader(int type, CSceneNode* prototype);
    // Nodes of this name load through the prototype whatever their type; a
    // null prototype only removes the binding.
    static void SetNameType(const std::string& name, CSceneNode* prototype);
    static void ClearNameTypes();
    // Installs the callback (owned); the previous one is deleted.
    static void SetMaterialCallBack(CNodeLoaderMaterialCallBack* cb);
    // True for the prototypes of both tables (the re-creator leaves them alone).
    static bool IsNodeUsedAsTemplate(CSceneNode* node);
    // The same test for an object of the re-creator.
    static bool IsTemplateObject(CUnCreateNamed<1>* obj);
    // The prototype of a slot (null when empty or out of range); still owned by the table.
    static CSceneNode* GetLoader(int type);

    // Builds the node of the record at record and its subtree, reading at most
    // available bytes. Answers the length of the record with its descendants,
    // or -1 when the data is corrupt: then nothing was built, *out is
    // unchanged and the reason is in the engine log.
    static int LoadNode(CSceneNode** out, char* record, uint32_t available);

    // Loads a scene file found through ei.dirLoader into *root, its materials
    // into ei.mats (offered to the callback first), its cameras into
    // ei.cameras and its lights into ei.lights. The file's directory is
    // preferred while it is read. A missing, foreign or corrupt file loads
    // nothing and leaves *root unchanged; a material script that does not
    // parse raises its CConfigParseError.
    static void LoadSceneFromFile(CSceneNode** root, std::string fileName);
    // The same for a file already in memory (size bytes); path names it in the log.
    static void LoadSceneFromMemory(CSceneNode** root, const char* data, uint32_t size, const std::string& path);
    // Writes the subtree as a scene file with the materials it uses and no
    // cameras or lights; 1 on success, 0 when a write failed.
    static int SaveSubtreeToFile(CSceneNode* node, const char* path);

    // While a scene file is read: the engine material id of each material of
    // the file; node types look their material numbers up through MaterialId.
    static uint32_t* materialTable;
    static uint32_t materialCount;
    // The engine id of file material i; false (and nothing set) for a number
    // outside the file's material list.
    static bool MaterialId(uint32_t fileIndex, uint32_t* id);

    static std::unique_ptr<CNodeLoaderMaterialCallBack> materialCallBack;

    // Deletes every prototype, the name bindings and the callback.
    static void DeleteThis();

    // The bytes of a scene being read, in memory or from its file (defined
    // where the loader is).
    class CBytes;

private:
    // Prototypes are freed with their subtrees.
    struct TTreeDeleter {
        void operator()(CSceneNode* node) const;
    };
    using TNodePtr = std::unique_ptr<CSceneNode, TTreeDeleter>;

    static void CreateTable();
    // The record at offset at, with available bytes from there on.
    static int LoadNodeAt(CSceneNode** out, CBytes& bytes, uint32_t at, uint32_t available, int depth,
                          std::string* why);
    static void LoadScene(CSceneNode** root, CBytes& bytes, const std::string& path);

    // tableSize slots once created.
    static std::vector<TNodePtr> table;
    static std::vector<std::pair<std::string, TNodePtr>> names;
};

// Scene files and their records built from plain descriptions, byte by byte,
// for fixtures, fuzz corpora and tools. Nothing here goes through the
// prototypes, so a file can also hold what the engine would never write:
// records of any type with raw type data, cameras, lights, wrong counts
// (patch them in the bytes with the offsets of TSceneLayout).
namespace scenefile {

// A material record: what the modelling tool exported.
struct TMaterialRecord {
    std::string name = "material";
    float diffuse[3] = {1, 1, 1};
    float specular[3] = {0, 0, 0};
    float power = 0;
    float transparency = 1;
    std::vector<std::string> textures;  // file names without directory
    uint8_t params[6] = {};             // byte 5: bit 0 FACEMAP, bit 1 UNLIT
    uint8_t maps[12] = {};
};
DV_EXPORT std::vector<char> MaterialRecord(const TMaterialRecord& m);

// A camera record with a sampled rotation-and-position path.
struct TCameraRecord {
    std::string name = "camera";
    float zoom = 1;  // -1: hZoom and vZoom follow in the record
    float hZoom = 1;
    float vZoom = 1;
    std::vector<TRotPosData> keys;
};
DV_EXPORT std::vector<char> CameraRecord(const TCameraRecord& c);
// A sampled rotation-and-position controller record (type 1).
DV_EXPORT std::vector<char> RotPosSampledRecord(const std::vector<TRotPosData>& keys);

// A light record. The default light is the engine's: a white point light of
// range 1000000 with constant attenuation 1.
struct DV_EXPORT TLightRecord {
    TLightRecord();
    std::string name = "light";
    D3DLIGHT9 light;
};
DV_EXPORT std::vector<char> LightRecord(const TLightRecord& l);

// A node record with its subtree. typeData follows the transform and counts
// in the record's own length.
struct TNodeRecord {
    uint32_t type = 0;
    std::string name = "node";
    TRotPosScaleData transform{{0, 0, 0, -1}, {0, 0, 0}, {{1, 1, 1}, {0, 0, 0, -1}}};
    std::vector<char> typeData;
    std::vector<TNodeRecord> children;
};
DV_EXPORT std::vector<char> NodeRecord(const TNodeRecord& node);
// A node of a type and name with its children, at the identity transform.
DV_EXPORT TNodeRecord Node(uint32_t type, const std::string& name, std::vector<TNodeRecord> children = {});

struct TScene {
    std::vector<TMaterialRecord> materials;
    std::vector<TCameraRecord> cameras;
    std::vector<TLightRecord> lights;
    TNodeRecord root;
};

// Where the parts of a written scene file begin.
struct TSceneLayout {
    size_t materialCount = 0;  // the u32 count
    std::vector<size_t> materials;
    size_t cameraCount = 0;
    std::vector<size_t> cameras;
    size_t lightCount = 0;
    std::vector<size_t> lights;
    size_t tree = 0;  // the root's record
    size_t end = 0;
};

DV_EXPORT std::vector<char> SceneFile(const TScene& scene, TSceneLayout* layout = nullptr);
// A scene file whose tree is the given bytes (a root record built by hand).
DV_EXPORT std::vector<char> SceneFile(const TScene& scene, const std::vector<char>& tree,
                                      TSceneLayout* layout = nullptr);
// false when the file could not be written whole.
DV_EXPORT bool WriteFile(const std::string& path, const std::vector<char>& bytes);

// The material records of a scene file (written by any writer), and the file
// with its material records replaced by others; false when the file's
// material section cannot be read (the file is left as it was).
DV_EXPORT bool ReadMaterials(const std::vector<char>& file, std::vector<TMaterialRecord>& materials);
DV_EXPORT bool ReplaceMaterials(std::vector<char>& file, const std::vector<TMaterialRecord>& materials);

}  // namespace scenefile
