#include "tools/scenefile/SceneFileWriter.h"

#include <cstdio>
#include <cstring>

namespace scenefile {

CBytes& CBytes::U32(uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return Raw(b, 4);
}

CBytes& CBytes::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}

CBytes& CBytes::Floats(const float* f, size_t n) {
    for (size_t i = 0; i < n; ++i) F32(f[i]);
    return *this;
}

CBytes& CBytes::U8(uint8_t v) {
    data.push_back(static_cast<char>(v));
    return *this;
}

CBytes& CBytes::CString(const std::string& s) { return Raw(s.c_str(), s.size() + 1); }

CBytes& CBytes::Raw(const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    data.insert(data.end(), c, c + n);
    return *this;
}

CBytes& CBytes::Zeros(size_t n) {
    data.insert(data.end(), n, '\0');
    return *this;
}

void CBytes::PatchU32(size_t offset, uint32_t v) {
    CBytes b;
    b.U32(v);
    std::memcpy(data.data() + offset, b.data.data(), 4);
}

namespace {

void RotPos(CBytes& out, const TRotPosData& d) {
    out.Floats(&d.rot.x, 4).Floats(&d.pos.x, 3);
}

void Transform(CBytes& out, const TRotPosScaleData& d) {
    out.Floats(&d.rot.x, 4).Floats(&d.pos.x, 3).Floats(&d.scale.scale.x, 3).Floats(&d.scale.scaleAxis.x, 4);
}

}  // namespace

std::vector<char> MaterialRecord(const TMaterialRecord& m) {
    size_t names = 0;
    for (const std::string& t : m.textures) names += t.size() + 1;
    CBytes out;
    out.U32(static_cast<uint32_t>(m.name.size() + 56 + names)).CString(m.name);
    out.Floats(m.diffuse, 3).Floats(m.specular, 3).F32(m.power).F32(m.transparency);
    out.U8(static_cast<uint8_t>(m.textures.size()));
    for (const std::string& t : m.textures) out.CString(t);
    out.Raw(m.params, 6).Raw(m.maps, 12);
    return out.data;
}

std::vector<char> RotPosSampledRecord(const std::vector<TRotPosData>& keys) {
    CBytes out;
    out.U32(1).U32(static_cast<uint32_t>(12 + 28 * keys.size())).U32(static_cast<uint32_t>(keys.size()));
    for (const TRotPosData& k : keys) RotPos(out, k);
    return out.data;
}

std::vector<char> CameraRecord(const TCameraRecord& c) {
    CBytes out;
    out.Zeros(8).CString(c.name).F32(c.zoom);
    if (c.zoom == -1) out.F32(c.hZoom).F32(c.vZoom);
    out.Zeros(8).Raw(RotPosSampledRecord(c.keys));
    return out.data;
}

TLightRecord::TLightRecord() : light{} {
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Range = 1000000;
    light.Attenuation0 = 1;
}

std::vector<char> LightRecord(const TLightRecord& l) {
    CBytes out;
    out.U32(0).U32(static_cast<uint32_t>(l.name.size() + 113)).CString(l.name);
    out.U32(static_cast<uint32_t>(l.light.Type));
    for (const D3DCOLORVALUE* c : {&l.light.Diffuse, &l.light.Specular, &l.light.Ambient}) out.Floats(&c->r, 4);
    out.Floats(&l.light.Position.x, 3).Floats(&l.light.Direction.x, 3);
    out.F32(l.light.Range).F32(l.light.Falloff).F32(l.light.Attenuation0).F32(l.light.Attenuation1);
    out.F32(l.light.Attenuation2).F32(l.light.Theta).F32(l.light.Phi);
    return out.data;
}

std::vector<char> NodeRecord(const TNodeRecord& node) {
    CBytes out;
    out.U32(node.type).U32(static_cast<uint32_t>(12 + node.name.size() + 1 + 56 + node.typeData.size()));
    out.U32(static_cast<uint32_t>(node.children.size())).CString(node.name);
    Transform(out, node.transform);
    out.Raw(node.typeData);
    for (const TNodeRecord& child : node.children) out.Raw(NodeRecord(child));
    return out.data;
}

std::vector<char> SceneFile(const TScene& scene, TSceneLayout* layout) {
    return SceneFile(scene, NodeRecord(scene.root), layout);
}

std::vector<char> SceneFile(const TScene& scene, const std::vector<char>& tree, TSceneLayout* layout) {
    TSceneLayout at;
    CBytes out;
    out.U32(0).Raw("_TND_V04_", 10);
    at.materialCount = out.Size();
    out.U32(static_cast<uint32_t>(scene.materials.size()));
    for (const TMaterialRecord& m : scene.materials) {
        at.materials.push_back(out.Size());
        out.Raw(MaterialRecord(m));
    }
    at.cameraCount = out.Size();
    out.U32(static_cast<uint32_t>(scene.cameras.size()));
    for (const TCameraRecord& c : scene.cameras) {
        at.cameras.push_back(out.Size());
        out.Raw(CameraRecord(c));
    }
    at.lightCount = out.Size();
    out.U32(static_cast<uint32_t>(scene.lights.size()));
    for (const TLightRecord& l : scene.lights) {
        at.lights.push_back(out.Size());
        out.Raw(LightRecord(l));
    }
    at.tree = out.Size();
    out.Raw(tree);
    at.end = out.Size();
    out.PatchU32(0, static_cast<uint32_t>(out.Size()));
    if (layout) *layout = at;
    return out.data;
}

bool WriteFile(const std::string& path, const std::vector<char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace scenefile
