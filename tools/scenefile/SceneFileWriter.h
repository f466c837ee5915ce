#pragma once

// Builds scene files ("_TND_V04_") and their records byte by byte, for test
// fixtures, fuzz corpora and tools. Nothing here goes through the engine, so a
// fixture can also hold what the engine would never write: records of any
// type with raw type data, cameras, lights, wrong counts (patch them in the
// bytes with the offsets of TSceneLayout). Values are appended with
// CRecordWriter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine3D/core/EngineConstants.h"
#include "framework/RecordIO.h"
#include "platform/d3d/d3d9types.h"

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
std::vector<char> MaterialRecord(const TMaterialRecord& m);

// A camera record with a sampled rotation-and-position path.
struct TCameraRecord {
    std::string name = "camera";
    float zoom = 1;  // -1: hZoom and vZoom follow in the record
    float hZoom = 1;
    float vZoom = 1;
    std::vector<TRotPosData> keys;
};
std::vector<char> CameraRecord(const TCameraRecord& c);
// A sampled rotation-and-position controller record (type 1).
std::vector<char> RotPosSampledRecord(const std::vector<TRotPosData>& keys);

// A light record. The default light is the engine's: a white point light of
// range 1000000 with constant attenuation 1.
struct TLightRecord {
    TLightRecord();
    std::string name = "light";
    D3DLIGHT9 light;
};
std::vector<char> LightRecord(const TLightRecord& l);

// A node record with its subtree. typeData follows the transform and counts
// in the record's own length.
struct TNodeRecord {
    uint32_t type = 0;
    std::string name = "node";
    TRotPosScaleData transform{{0, 0, 0, -1}, {0, 0, 0}, {{1, 1, 1}, {0, 0, 0, -1}}};
    std::vector<char> typeData;
    std::vector<TNodeRecord> children;
};
std::vector<char> NodeRecord(const TNodeRecord& node);
// A node of a type and name with its children, at the identity transform.
TNodeRecord Node(uint32_t type, const std::string& name, std::vector<TNodeRecord> children = {});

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

std::vector<char> SceneFile(const TScene& scene, TSceneLayout* layout = nullptr);
// A scene file whose tree is the given bytes (a root record built by hand).
std::vector<char> SceneFile(const TScene& scene, const std::vector<char>& tree, TSceneLayout* layout = nullptr);
// false when the file could not be written whole.
bool WriteFile(const std::string& path, const std::vector<char>& bytes);

// The material records of a scene file (written by any writer), and the file
// with its material records replaced by others; false when the file's
// material section cannot be read (the file is left as it was).
bool ReadMaterials(const std::vector<char>& file, std::vector<TMaterialRecord>& materials);
bool ReplaceMaterials(std::vector<char>& file, const std::vector<TMaterialRecord>& materials);

}  // namespace scenefile
