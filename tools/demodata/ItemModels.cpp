#include "tools/demodata/ItemModels.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "engine3D/core/EngineConstants.h"
#include "platform/d3d/core/ImageFile.h"
#include "tools/meshdata/MeshData.h"
#include "engine3D/core/NodeLoader.h"

namespace itemmodels {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSwordTexture = "sword.dds";
constexpr int kTextureSide = 64;

// Where each part takes its look from the texture: the blade's steel on the
// left half, the grip's leather top right, the brass of guard and pommel
// bottom right.
struct TUvRect {
    float u0, v0, u1, v1;
};
constexpr TUvRect kSteel{0.0f, 0.0f, 0.5f, 1.0f};
constexpr TUvRect kLeather{0.5f, 0.0f, 1.0f, 0.5f};
constexpr TUvRect kBrass{0.5f, 0.5f, 1.0f, 1.0f};

uint32_t Argb(int r, int g, int b) {
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// Polished steel with a brighter fuller down the middle, leather wound in
// bands, and brass.
uint32_t SwordTexel(int x, int y) {
    const int half = kTextureSide / 2;
    if (x < half) {
        const int fromMiddle = std::abs(2 * x - half + 1);
        const int shine = fromMiddle < 6 ? 40 : 0;
        return Argb(150 + shine + y / 8, 155 + shine + y / 8, 165 + shine + y / 8);
    }
    if (y < half) {
        const bool band = (x + y) % 8 < 2;
        return band ? Argb(60, 35, 20) : Argb(115 + (x * 5 + y * 3) % 13, 70, 40);
    }
    return Argb(190 + (x * 7 + y) % 20, 150 + (x + y * 5) % 15, 60);
}

class CMeshBuilder {
public:
    // A face whose vertices wind so that it faces along n, all with normal n.
    void Polygon(const std::vector<D3DXVECTOR3>& points, const D3DXVECTOR3& n, const std::vector<D3DXVECTOR2>& uvs) {
        const auto first = uint16_t(verts.size());
        for (size_t i = 0; i < points.size(); ++i) {
            meshdata::TMeshVertex vertex;
            vertex.pos = points[i];
            vertex.normal = n;
            vertex.u = uvs[i].x;
            vertex.v = uvs[i].y;
            verts.push_back(vertex);
        }
        for (size_t i = 1; i + 1 < points.size(); ++i) {
            TFace face{{first, uint16_t(first + i), uint16_t(first + i + 1)}};
            const D3DXVECTOR3 e1 = verts[face.v[1]].pos - verts[face.v[0]].pos;
            const D3DXVECTOR3 e2 = verts[face.v[2]].pos - verts[face.v[0]].pos;
            D3DXVECTOR3 cross;
            D3DXVec3Cross(&cross, &e1, &e2);
            if (D3DXVec3Dot(&cross, &n) < 0) std::swap(face.v[1], face.v[2]);
            faces.push_back(face);
        }
    }

    // A box between two corners, each face showing the whole rectangle of the texture.
    void Box(const D3DXVECTOR3& low, const D3DXVECTOR3& high, const TUvRect& uv) {
        const D3DXVECTOR3 middle = (low + high) * 0.5f, half = (high - low) * 0.5f;
        const D3DXVECTOR3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-1.0f, 1.0f}) {
                const D3DXVECTOR3 n = axes[axis] * side;
                const D3DXVECTOR3& a = axes[(axis + 1) % 3];
                const D3DXVECTOR3& b = axes[(axis + 2) % 3];
                std::vector<D3DXVECTOR3> points;
                std::vector<D3DXVECTOR2> uvs;
                for (const auto& [s, t] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                    const D3DXVECTOR3 d = n + a * s + b * t;
                    points.push_back(middle + D3DXVECTOR3(d.x * half.x, d.y * half.y, d.z * half.z));
                    uvs.push_back({s < 0 ? uv.u0 : uv.u1, t < 0 ? uv.v0 : uv.v1});
                }
                Polygon(points, n, uvs);
            }
    }

    // Four faces from the rectangle (x half-width w, y half-thickness d) at
    // height top down to a point at height tip.
    void Point(float w, float d, float top, float tip, const TUvRect& uv) {
        const D3DXVECTOR3 apex(0, 0, tip);
        const D3DXVECTOR3 corners[4] = {{-w, -d, top}, {w, -d, top}, {w, d, top}, {-w, d, top}};
        const float u = (uv.u0 + uv.u1) / 2;
        for (int i = 0; i < 4; ++i) {
            const D3DXVECTOR3& p = corners[i];
            const D3DXVECTOR3& q = corners[(i + 1) % 4];
            const D3DXVECTOR3 e1 = q - p, e2 = apex - p;
            D3DXVECTOR3 n;
            D3DXVec3Cross(&n, &e1, &e2);
            D3DXVec3Normalize(&n, &n);
            // Outward: away from the blade's axis.
            const D3DXVECTOR3 out = (p + q) * 0.5f - D3DXVECTOR3(0, 0, top);
            if (D3DXVec3Dot(&n, &out) < 0) n = -n;
            Polygon({p, q, apex}, n, {{uv.u0, uv.v1}, {uv.u1, uv.v1}, {u, uv.v0}});
        }
    }

    std::vector<char> Mesh(uint32_t material) const {
        return meshdata::MeshData(verts, faces, {{uint32_t(faces.size()), material, 0, uint32_t(verts.size())}});
    }

private:
    std::vector<meshdata::TMeshVertex> verts;
    std::vector<TFace> faces;
};

void Put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("could not write " + file.string());
}

}  // namespace

std::vector<char> SwordScene() {
    CMeshBuilder sword;
    sword.Box({-0.45f, -0.45f, -2.5f}, {0.45f, 0.45f, 2.5f}, kLeather);  // grip, the hand round it
    sword.Box({-0.7f, -0.7f, 2.5f}, {0.7f, 0.7f, 3.8f}, kBrass);         // pommel
    sword.Box({-3.5f, -0.45f, -3.3f}, {3.5f, 0.45f, -2.5f}, kBrass);     // crossguard
    sword.Box({-0.8f, -0.15f, -29.0f}, {0.8f, 0.15f, -3.3f}, kSteel);    // blade
    sword.Point(0.8f, 0.15f, -29.0f, -32.0f, kSteel);                    // its point

    scenefile::TScene scene;
    scenefile::TMaterialRecord steel;
    // Drawn with the people, after a zone's background.
    steel.name = "mec (mtl=diffuse_sorted)";
    steel.textures = {kSwordTexture};
    scene.materials = {steel};
    scenefile::TNodeRecord mesh = scenefile::Node(MESH_NODE, "mec");
    mesh.typeData = sword.Mesh(0);
    scene.root = scenefile::Node(0, "sword", {mesh});
    return scenefile::SceneFile(scene);
}

void WriteItemModels(const fs::path& root) {
    const fs::path dir = root / kFolder;
    const std::vector<char> scene = SwordScene();
    Put(dir / kSwordModel, std::string(scene.begin(), scene.end()));
    std::vector<uint32_t> argb;
    for (int y = 0; y < kTextureSide; ++y)
        for (int x = 0; x < kTextureSide; ++x) argb.push_back(SwordTexel(x, y));
    Put(dir / kSwordTexture,
        dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE,
                           {{dv::d3d::ImageLevel{UINT(kTextureSide), UINT(kTextureSide), 1, argb}}}));
}

}  // namespace itemmodels
