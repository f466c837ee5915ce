/*
 * Builds scene-file records byte by byte with CRecordWriter, assembles them into a whole file, and
 * reads and rewrites the material section of an existing file. SceneFile writes a length
 * placeholder and the version, then a counted section each for materials, cameras and lights, then
 * the node tree, and patches the total length in last. Node records put their children's records
 * right after their own bytes, so the tree is one recursive run. ReadSection walks material
 * records by their lengths, and ReplaceMaterials uses the end it finds to splice new records
 * before the untouched rest.
 */
#include "tools/scenefile/SceneFileWriter.h"

#include <cstdio>
#include <cstring>

#include "engine3D/kinetics/Controler.h"
#include "engine3D/nodes/NodeRecords.h"
#include "engine3D/nodes/SceneNode.h"

namespace scenefile {

namespace {

// A material record without its name and texture names: their zero bytes,
// colours, power, transparency, texture count, parameters and maps.
constexpr uint32_t materialFixedBytes = 56;
// A light record without its name: the head, the name's zero byte and the light.
constexpr uint32_t lightFixedBytes = 113;
// A camera record's two unused u32 before the name and after the zooms.
constexpr size_t cameraSpareBytes = 8;

void Zeros(CRecordWriter& out, size_t n) { out.data.insert(out.data.end(), n, '\0'); }

void Append(CRecordWriter& out, const std::vector<char>& bytes) { out.Raw(bytes.data(), bytes.size()); }

}  // namespace

// The length counts its own u32 (four of the 56 fixed bytes), the name, and every texture name
// with its zero byte: "material" with one texture "a.tga" gives 8 + 56 + 6 = 70. ReadSection
// advances by this value, so it must match the bytes written.
std::vector<char> MaterialRecord(const TMaterialRecord& m) {
    size_t names = 0;
    for (const std::string& t : m.textures) names += t.size() + 1;
    CRecordWriter out;
    out.U32(static_cast<uint32_t>(m.name.size() + materialFixedBytes + names));
    out.CString(m.name);
    out.Raw(m.diffuse, sizeof m.diffuse);
    out.Raw(m.specular, sizeof m.specular);
    out.F32(m.power);
    out.F32(m.transparency);
    out.U8(static_cast<uint8_t>(m.textures.size()));
    for (const std::string& t : m.textures) out.CString(t);
    out.Raw(m.params, sizeof m.params);
    out.Raw(m.maps, sizeof m.maps);
    return out.data;
}

// Type 1, then a length from the head size plus one fixed-size key per sample, then the key count.
std::vector<char> RotPosSampledRecord(const std::vector<TRotPosData>& keys) {
    CRecordWriter out;
    out.U32(1);
    out.U32(static_cast<uint32_t>(sampledHeadBytes + rotPosRecordBytes * keys.size()));
    out.U32(static_cast<uint32_t>(keys.size()));
    for (const TRotPosData& k : keys) WriteRotPos(out, k);
    return out.data;
}

// A camera has no length field of its own. hZoom and vZoom are written only when zoom is exactly
// -1, so a reader must test the same value to stay aligned.
std::vector<char> CameraRecord(const TCameraRecord& c) {
    CRecordWriter out;
    Zeros(out, cameraSpareBytes);
    out.CString(c.name);
    out.F32(c.zoom);
    if (c.zoom == -1) {
        out.F32(c.hZoom);
        out.F32(c.vZoom);
    }
    Zeros(out, cameraSpareBytes);
    Append(out, RotPosSampledRecord(c.keys));
    return out.data;
}

// light{} zeroes every member first, so specular, ambient, position, direction, falloff, the other
// attenuations and the angles start at zero.
TLightRecord::TLightRecord() : light{} {
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Range = 1000000;
    light.Attenuation0 = 1;
}

// The writes below add 4 + 3·16 + 12 + 12 + 7·4 = 104 bytes of light. With the two u32 and the
// name's zero byte, that makes the 113 fixed bytes.
std::vector<char> LightRecord(const TLightRecord& l) {
    CRecordWriter out;
    out.U32(0);
    out.U32(static_cast<uint32_t>(l.name.size() + lightFixedBytes));
    out.CString(l.name);
    out.U32(static_cast<uint32_t>(l.light.Type));
    for (const D3DCOLORVALUE* c : {&l.light.Diffuse, &l.light.Specular, &l.light.Ambient}) out.Raw(c, sizeof *c);
    out.Raw(&l.light.Position, sizeof l.light.Position);
    out.Raw(&l.light.Direction, sizeof l.light.Direction);
    out.F32(l.light.Range);
    out.F32(l.light.Falloff);
    out.F32(l.light.Attenuation0);
    out.F32(l.light.Attenuation1);
    out.F32(l.light.Attenuation2);
    out.F32(l.light.Theta);
    out.F32(l.light.Phi);
    return out.data;
}

// The length covers head, name, transform and typeData but not the children, whose records follow
// it in order. The children count tells a reader how many subtrees come next.
std::vector<char> NodeRecord(const TNodeRecord& node) {
    CRecordWriter out;
    out.U32(node.type);
    out.U32(static_cast<uint32_t>(nodeRecordHeadBytes + node.name.size() + 1 + rotPosScaleRecordBytes +
                                  node.typeData.size()));
    out.U32(static_cast<uint32_t>(node.children.size()));
    out.CString(node.name);
    WriteRotPosScale(out, node.transform);
    Append(out, node.typeData);
    for (const TNodeRecord& child : node.children) Append(out, NodeRecord(child));
    return out.data;
}

TNodeRecord Node(uint32_t type, const std::string& name, std::vector<TNodeRecord> children) {
    TNodeRecord n;
    n.type = type;
    n.name = name;
    n.children = std::move(children);
    return n;
}

std::vector<char> SceneFile(const TScene& scene, TSceneLayout* layout) {
    return SceneFile(scene, NodeRecord(scene.root), layout);
}

std::vector<char> SceneFile(const TScene& scene, const std::vector<char>& tree, TSceneLayout* layout) {
    TSceneLayout at;
    CRecordWriter out;
    out.U32(0);
    // sizeof counts the terminating zero, so the version takes 10 bytes and the material count
    // lands at offset 14, the kMaterialCountAt used below.
    out.Raw("_TND_V04_", sizeof "_TND_V04_");
    // A count, then the records; where each begins goes into the layout.
    auto section = [&out](const auto& records, size_t& count, std::vector<size_t>& starts, auto record) {
        count = out.Size();
        out.U32(static_cast<uint32_t>(records.size()));
        for (const auto& r : records) {
            starts.push_back(out.Size());
            Append(out, record(r));
        }
    };
    section(scene.materials, at.materialCount, at.materials, MaterialRecord);
    section(scene.cameras, at.cameraCount, at.cameras, CameraRecord);
    section(scene.lights, at.lightCount, at.lights, LightRecord);
    at.tree = out.Size();
    Append(out, tree);
    at.end = out.Size();
    // The total length, this u32 included, replaces the placeholder.
    out.PatchU32(0, static_cast<uint32_t>(out.Size()));
    if (layout) *layout = at;
    return out.data;
}

// "wb" truncates an existing file. fclose is checked as well, because buffered bytes may first
// fail to reach the file when it closes.
bool WriteFile(const std::string& path, const std::vector<char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

namespace {

// Where the material count lies: after the file's length and its version.
constexpr size_t kMaterialCountAt = sizeof(uint32_t) + sizeof "_TND_V04_";

// memcpy reads unaligned positions without undefined behaviour. The caller must leave four bytes
// after at.
uint32_t U32At(const std::vector<char>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// Reads the material section: its records and where it ends.
bool ReadSection(const std::vector<char>& file, std::vector<TMaterialRecord>& out, size_t& end) {
    if (file.size() < kMaterialCountAt + sizeof(uint32_t)) return false;
    const uint32_t count = U32At(file, kMaterialCountAt);
    size_t at = kMaterialCountAt + sizeof(uint32_t);
    std::vector<TMaterialRecord> materials;
    for (uint32_t i = 0; i < count; ++i) {
        // file.size() - at cannot wrap, since at never passes the end. A length under four cannot
        // even hold itself and is rejected.
        if (file.size() - at < sizeof(uint32_t)) return false;
        const uint32_t length = U32At(file, at);
        if (length < sizeof(uint32_t) || length > file.size() - at) return false;
        // The reader sees only this record's body, and bytes the fields leave over are skipped,
        // since at moves by length.
        CRecordReader in(file.data() + at + sizeof(uint32_t), file.data() + at + length);
        TMaterialRecord m;
        try {
            m.name = in.CString("material name");
            in.Floats(m.diffuse, 3, "diffuse colour");
            in.Floats(m.specular, 3, "specular colour");
            m.power = in.F32("specular power");
            m.transparency = in.F32("transparency");
            const uint8_t textures = in.U8("texture count");
            for (uint8_t t = 0; t < textures; ++t) m.textures.push_back(in.CString("texture name"));
            in.Bytes(m.params, sizeof m.params, "material parameters");
            in.Bytes(m.maps, sizeof m.maps, "material maps");
        } catch (const std::exception&) {
            return false;
        }
        materials.push_back(std::move(m));
        at += length;
    }
    // Results are handed out only after every record parsed, so out is untouched on failure.
    out = std::move(materials);
    end = at;
    return true;
}

}  // namespace

bool ReadMaterials(const std::vector<char>& file, std::vector<TMaterialRecord>& materials) {
    size_t end = 0;
    return ReadSection(file, materials, end);
}

// The old records are parsed only to find where the section ends. The head is copied, the new
// count and records written, and everything after the old section is copied verbatim. The length
// at offset 0 is then patched, so later parts shift by the size difference.
bool ReplaceMaterials(std::vector<char>& file, const std::vector<TMaterialRecord>& materials) {
    std::vector<TMaterialRecord> old;
    size_t end = 0;
    if (!ReadSection(file, old, end)) return false;
    CRecordWriter out;
    out.Raw(file.data(), kMaterialCountAt);
    out.U32(static_cast<uint32_t>(materials.size()));
    for (const TMaterialRecord& m : materials) Append(out, MaterialRecord(m));
    out.Raw(file.data() + end, file.size() - end);
    out.PatchU32(0, static_cast<uint32_t>(out.Size()));
    file = std::move(out.data);
    return true;
}

}  // namespace scenefile
