#include "tools/charmodel/CharModel.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"

namespace charmodel {

namespace {

constexpr float kDegree = D3DX_PI / 180.0f;

struct TBipedBone {
    const char* name;
    const char* parent;  // null: the bone root
    float x, y, z;
};

// The whole biped in tree order; "L" is the model's +x side, it faces -y.
// The bones' own frames are turned half round z from the model's axes, so a
// bone's +y points where the model faces (heads look along their +y).
const TBipedBone kBiped[] = {
    {"Bip01 Pelvis", nullptr, 0, 0, 38},
    {"Bip01 Spine", "Bip01 Pelvis", 0, 0, 44},
    {"Bip01 Neck", "Bip01 Spine", 0, 0, 58},
    {"Bip01 Head", "Bip01 Neck", 0, 0, 60},
    {"Bip01 L UpperArm", "Bip01 Spine", 7, 0, 56},
    {"Bip01 L Forearm", "Bip01 L UpperArm", 7, 0, 45},
    {"Bip01 L Hand", "Bip01 L Forearm", 7, 0, 34},
    {"Bip01 R UpperArm", "Bip01 Spine", -7, 0, 56},
    {"Bip01 R Forearm", "Bip01 R UpperArm", -7, 0, 45},
    {"Bip01 R Hand", "Bip01 R Forearm", -7, 0, 34},
    {"Bip01 L Thigh", "Bip01 Pelvis", 4, 0, 36},
    {"Bip01 L Calf", "Bip01 L Thigh", 4, 0, 20},
    {"Bip01 L Foot", "Bip01 L Calf", 4, 0, 3},
    {"Bip01 L Toe0", "Bip01 L Foot", 4, -5, 1},
    {"Bip01 R Thigh", "Bip01 Pelvis", -4, 0, 36},
    {"Bip01 R Calf", "Bip01 R Thigh", -4, 0, 20},
    {"Bip01 R Foot", "Bip01 R Calf", -4, 0, 3},
    {"Bip01 R Toe0", "Bip01 R Foot", -4, -5, 1},
};

// A four-legged animal's skeleton under the biped's names, facing -y: the
// pelvis at the hips, the spine at the withers, the neck and head forward and
// up from it; the arms are the forelegs (shoulder, elbow, wrist), the legs the
// hind legs (hip, knee, hock, paw).
const TBipedBone kQuadruped[] = {
    {"Bip01 Pelvis", nullptr, 0, 13, 25},
    {"Bip01 Spine", "Bip01 Pelvis", 0, -9, 26},
    {"Bip01 Neck", "Bip01 Spine", 0, -14, 29},
    {"Bip01 Head", "Bip01 Neck", 0, -19, 33},
    {"Bip01 L UpperArm", "Bip01 Spine", 4, -10, 22},
    {"Bip01 L Forearm", "Bip01 L UpperArm", 4, -9, 13},
    {"Bip01 L Hand", "Bip01 L Forearm", 4, -10, 3},
    {"Bip01 R UpperArm", "Bip01 Spine", -4, -10, 22},
    {"Bip01 R Forearm", "Bip01 R UpperArm", -4, -9, 13},
    {"Bip01 R Hand", "Bip01 R Forearm", -4, -10, 3},
    {"Bip01 L Thigh", "Bip01 Pelvis", 4.5f, 12, 22},
    {"Bip01 L Calf", "Bip01 L Thigh", 4.5f, 8, 14},
    {"Bip01 L Foot", "Bip01 L Calf", 4.5f, 14, 6},
    {"Bip01 L Toe0", "Bip01 L Foot", 4.5f, 12, 1},
    {"Bip01 R Thigh", "Bip01 Pelvis", -4.5f, 12, 22},
    {"Bip01 R Calf", "Bip01 R Thigh", -4.5f, 8, 14},
    {"Bip01 R Foot", "Bip01 R Calf", -4.5f, 14, 6},
    {"Bip01 R Toe0", "Bip01 R Foot", -4.5f, 12, 1},
};

std::span<const TBipedBone> Table(const TModelOptions& options) {
    if (options.quadruped) return kQuadruped;
    return kBiped;
}

// The bones' turn from the model's axes, half round z.
const D3DXQUATERNION kBoneTurn(0, 0, 1, 0);
D3DXMATRIX BoneTurnMatrix() {
    D3DXMATRIX turn;
    D3DXMatrixRotationQuaternion(&turn, &kBoneTurn);
    return turn;
}
// A vector of the model's axes in a bone's frame.
D3DXVECTOR3 InBoneFrame(const D3DXVECTOR3& v) { return {-v.x, -v.y, v.z}; }

// A skin under construction.
class CSkinBuilder {
public:
    explicit CSkinBuilder(float scale) : scale(scale) {}

    // Four vertices around a point, bound to bone a (weight w) and b.
    int Ring(const D3DXVECTOR3& centre, float radius, uint32_t a, uint32_t b = 0, float w = 1.0f) {
        const int first = static_cast<int>(verts.size());
        static const float kDirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (const auto& d : kDirs) {
            TVertexPosBlend2NormColTex v{};
            v.pos = centre + D3DXVECTOR3(d[0], d[1], 0) * radius * scale;
            v.weight = w;
            v.indices = (a & 0xFF) | (b & 0xFF) << 8;
            v.normal = {d[0], d[1], 0};
            v.color = 0xFFFFFFFF;
            v.u = 0.5f + 0.5f * d[0];
            v.v = 0.5f + 0.5f * d[1];
            verts.push_back(v);
        }
        return first;
    }
    // A ring of `sides` vertices (the first repeated at the end for the
    // picture's seam) round a point, elliptic with radii rx and ry, bound
    // like Ring; its texture coordinates run round the ring along u and lie
    // at t (0..1) down the band along v.
    int RingUV(const D3DXVECTOR3& centre, float rx, float ry, int sides, int band, float t, uint32_t a, uint32_t b = 0,
               float w = 1.0f) {
        const int first = static_cast<int>(verts.size());
        for (int i = 0; i <= sides; ++i) {
            const float angle = 2.0f * D3DX_PI * static_cast<float>(i) / static_cast<float>(sides);
            const float c = std::cos(angle), s = std::sin(angle);
            TVertexPosBlend2NormColTex v{};
            v.pos = centre + D3DXVECTOR3(c * rx, s * ry, 0) * scale;
            v.weight = w;
            v.indices = (a & 0xFF) | (b & 0xFF) << 8;
            D3DXVECTOR3 normal(c / rx, s / ry, 0);
            D3DXVec3Normalize(&v.normal, &normal);
            v.color = 0xFFFFFFFF;
            v.u = static_cast<float>(i) / static_cast<float>(sides);
            v.v = (static_cast<float>(band) + 0.1f + 0.8f * t) / kBodyBands;
            verts.push_back(v);
        }
        return first;
    }
    // The same ring in the plane of the unit vectors u and v (u at the
    // ring's texture coordinate 0, v at 0.25), with the radii ru and rv.
    int RingIn(const D3DXVECTOR3& centre, const D3DXVECTOR3& u, const D3DXVECTOR3& v, float ru, float rv, int sides,
               int band, float t, uint32_t a, uint32_t b = 0, float w = 1.0f) {
        const int first = static_cast<int>(verts.size());
        for (int i = 0; i <= sides; ++i) {
            const float angle = 2.0f * D3DX_PI * static_cast<float>(i) / static_cast<float>(sides);
            const float c = std::cos(angle), s = std::sin(angle);
            TVertexPosBlend2NormColTex vertex{};
            vertex.pos = centre + (u * (c * ru) + v * (s * rv)) * scale;
            vertex.weight = w;
            vertex.indices = (a & 0xFF) | (b & 0xFF) << 8;
            D3DXVECTOR3 normal = u * (c / ru) + v * (s / rv);
            D3DXVec3Normalize(&vertex.normal, &normal);
            vertex.color = 0xFFFFFFFF;
            vertex.u = static_cast<float>(i) / static_cast<float>(sides);
            vertex.v = (static_cast<float>(band) + 0.1f + 0.8f * t) / kBodyBands;
            verts.push_back(vertex);
        }
        return first;
    }
    // The sides between two rings of RingUV of one size.
    void TubeUV(int a, int b, int sides) {
        for (int k = 0; k < sides; ++k) {
            Face(a + k, b + k, b + k + 1);
            Face(a + k, b + k + 1, a + k + 1);
        }
    }
    // A ring of RingUV closed by a point with the normal given.
    void CapUV(int ring, int sides, const D3DXVECTOR3& at, uint32_t bone, const D3DXVECTOR3& normal) {
        const int point = Point(at, bone, normal);
        verts[point].u = 0.5f;
        verts[point].v = verts[ring].v;
        for (int k = 0; k < sides; ++k) Face(ring + k, ring + k + 1, point);
    }
    // One vertex on bone a alone.
    int Point(const D3DXVECTOR3& at, uint32_t a, const D3DXVECTOR3& normal) {
        TVertexPosBlend2NormColTex v{};
        v.pos = at;
        v.weight = 1.0f;
        v.indices = a & 0xFF;
        v.normal = normal;
        v.color = 0xFFFFFFFF;
        verts.push_back(v);
        return static_cast<int>(verts.size()) - 1;
    }
    // The sides between two rings.
    void Tube(int a, int b) {
        for (int k = 0; k < 4; ++k) {
            const int n = (k + 1) % 4;
            Face(a + k, b + k, b + n);
            Face(a + k, b + n, a + n);
        }
    }
    // A ring closed by a point.
    void Cap(int ring, int point) {
        for (int k = 0; k < 4; ++k) Face(ring + k, ring + (k + 1) % 4, point);
    }
    // A closed box around a point on one bone.
    void Box(const D3DXVECTOR3& centre, float radius, float height, uint32_t bone) {
        const D3DXVECTOR3 up(0, 0, height * scale * 0.5f);
        const int low = Ring(centre - up, radius, bone), high = Ring(centre + up, radius, bone);
        Tube(low, high);
        Cap(low, Point(centre - up, bone, {0, 0, -1}));
        Cap(high, Point(centre + up, bone, {0, 0, 1}));
    }

    CSkinNode* Make(const std::string& name, uint32_t material, bool withMaterial) {
        auto* skin = new CSkinNode;
        skin->SetName(name);
        skin->verts.assign(verts.begin(), verts.end());
        skin->faces.assign(faces.begin(), faces.end());
        if (withMaterial)
            skin->matgr = {{static_cast<uint32_t>(faces.size()), material, 0, static_cast<uint32_t>(verts.size())}};
        return skin;
    }

private:
    // Turned to face where its vertices' normals point (clockwise seen from outside).
    void Face(int a, int b, int c) {
        const D3DXVECTOR3 &pa = verts[a].pos, &pb = verts[b].pos, &pc = verts[c].pos;
        const D3DXVECTOR3 e1 = pb - pa, e2 = pc - pa;
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e1, &e2);
        const D3DXVECTOR3 out = verts[a].normal + verts[b].normal + verts[c].normal;
        if (D3DXVec3Dot(&n, &out) < 0) std::swap(b, c);
        faces.push_back({{static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)}});
    }

    float scale;
    std::vector<TVertexPosBlend2NormColTex> verts;
    std::vector<TFace> faces;
};

// A material store of its own while a model is written, so the engine's
// store (if any) keeps nothing of it.
class CWriterMaterials {
public:
    explicit CWriterMaterials(const TModelOptions& options) : old(ei.mats) {
        ei.mats = &store;
        auto placeholder = std::make_unique<CMaterial>();
        placeholder->SetName("default0");
        ids.push_back(store.Add(std::move(placeholder)));
        if (options.material.empty()) return;
        auto material = std::make_unique<CMaterial>();
        material->SetName(options.material);
        material->GetD3DMaterial()->Diffuse = {options.colour[0], options.colour[1], options.colour[2], 1.0f};
        ids.push_back(store.Add(std::move(material)));
    }
    ~CWriterMaterials() {
        for (uint32_t id : ids) store.Release(id);
        ei.mats = old;
    }
    CWriterMaterials(const CWriterMaterials&) = delete;
    CWriterMaterials& operator=(const CWriterMaterials&) = delete;

    uint32_t Material() const { return ids.size() > 1 ? ids[1] : 0; }

private:
    CMaterials store;
    CMaterials* old;
    std::vector<uint32_t> ids;
};

// The belt, shoulder pads and hand nodes the options ask for.
template <class BoneOf, class Joint>
void AddBeltPadsAndHands(const TModelOptions& options, CSceneNode* top, const std::vector<CBoneNode*>& made,
                         const BoneOf& boneOf, const Joint& joint, uint32_t material) {
    if (options.belt) {
        const std::pair<const char*, float> pieces[] = {{"opasok01", 1.0f}, {"opasok", -1.0f}};
        for (const auto& [name, dz] : pieces) {
            CSkinBuilder belt(options.scale);
            const D3DXVECTOR3 at = joint("Bip01 Pelvis") + D3DXVECTOR3(0, 0, dz) * options.scale;
            belt.Box(at, 6.0f, 1.5f, boneOf("Bip01 Pelvis"));
            top->AddChild(belt.Make(name, material, !options.material.empty()));
        }
    }
    if (options.shoulderPads) {
        const std::pair<const char*, const char*> pads[] = {{"naplecnikx", "Bip01 L UpperArm"},
                                                            {"naplecnik1x", "Bip01 R UpperArm"}};
        for (const auto& [name, arm] : pads) {
            CSkinBuilder pad(options.scale);
            pad.Box(joint(arm) + D3DXVECTOR3(0, 0, 1.5f) * options.scale, 3.0f, 2.0f, boneOf(arm));
            top->AddChild(pad.Make(name, material, !options.material.empty()));
        }
    }
    if (options.handNodes) {
        const std::pair<const char*, const char*> hands[] = {{"ruka_L", "Bip01 L Hand"}, {"ruka_P", "Bip01 R Hand"}};
        for (const auto& [name, hand] : hands) {
            for (CBoneNode* bone : made) {
                if (bone->GetName() != hand) continue;
                auto* node = new CSceneNode;
                node->SetName(name);
                // Held items keep the model's axes.
                node->GetPhysics()->SetStaticRotPos({kBoneTurn, D3DXVECTOR3(0, 0, -3) * options.scale});
                bone->AddChild(node);
            }
        }
    }
}

// The fuller body of detailed models: every part a tube of elliptic rings
// bound to its bones, textured from its band of the picture.
CSkinNode* DetailedBody(const TModelOptions& options, std::map<std::string, uint32_t>& index, uint32_t material) {
    CSkinBuilder b(options.scale);
    auto bone = [&](const char* name) {
        const auto found = index.find(name);
        return found == index.end() ? 0u : found->second;
    };
    const uint32_t pelvis = bone("Bip01 Pelvis"), spine = bone("Bip01 Spine"), head = bone("Bip01 Head");
    constexpr int kSides = 10;
    const float s = options.scale;
    auto at = [&](float x, float y, float z) { return D3DXVECTOR3(x, y, z) * s; };

    // The trunk from the hips to the neck: trousers, the belt, the shirt.
    int r = b.RingUV(at(0, 0, 35.5f), 6.6f, 4.6f, kSides, kTrousersBand, 1.0f, pelvis);
    b.CapUV(r, kSides, at(0, 0, 33.5f), pelvis, {0, 0, -1});
    int next = b.RingUV(at(0, 0, 39.0f), 7.0f, 4.7f, kSides, kTrousersBand, 0.0f, pelvis);
    b.TubeUV(r, next, kSides);
    r = b.RingUV(at(0, 0, 39.0f), 7.05f, 4.75f, kSides, kBeltBand, 0.0f, pelvis);
    next = b.RingUV(at(0, 0, 41.5f), 7.0f, 4.7f, kSides, kBeltBand, 1.0f, pelvis, spine, 0.5f);
    b.TubeUV(r, next, kSides);
    const struct {
        float z, rx, ry;
        uint32_t a, b;
        float w;
    } shirt[] = {{41.5f, 6.9f, 4.6f, pelvis, spine, 0.5f},
                 {47.0f, 6.7f, 4.3f, spine, 0, 1.0f},
                 {53.0f, 7.6f, 4.8f, spine, 0, 1.0f},
                 {57.0f, 7.8f, 4.2f, spine, 0, 1.0f},
                 {59.0f, 4.0f, 3.0f, spine, head, 0.6f}};
    int previous = -1;
    for (size_t i = 0; i < std::size(shirt); ++i) {
        const auto& ring = shirt[i];
        const int band = options.robe ? kDressBand : kShirtBand;
        const int made =
            b.RingUV(at(0, 0, ring.z), ring.rx, ring.ry, kSides, band, float(i) / 4, ring.a, ring.b, ring.w);
        if (previous >= 0) b.TubeUV(previous, made, kSides);
        previous = made;
    }

    // The neck and the head: the face below the hairline, hair above.
    r = b.RingUV(at(0, 0, 58.5f), 2.3f, 2.3f, kSides, kSkinBand, 0.0f, head);
    next = b.RingUV(at(0, 0, 61.0f), 2.4f, 2.4f, kSides, kSkinBand, 1.0f, head);
    b.TubeUV(r, next, kSides);
    const struct {
        float z, r, t;
    } face[] = {{61.0f, 3.0f, 1.0f}, {63.5f, 3.8f, 0.7f}, {65.8f, 4.1f, 0.35f}, {67.0f, 4.1f, 0.0f}};
    previous = -1;
    for (const auto& ring : face) {
        const int made = b.RingUV(at(0, 0.3f, ring.z), ring.r, ring.r * 1.05f, kSides, kFaceBand, ring.t, head);
        if (previous >= 0) b.TubeUV(previous, made, kSides);
        previous = made;
    }
    r = b.RingUV(at(0, 0.3f, 67.0f), 4.15f, 4.35f, kSides, kHairBand, 0.0f, head);
    next = b.RingUV(at(0, 0.5f, 69.0f), 3.4f, 3.6f, kSides, kHairBand, 0.7f, head);
    b.TubeUV(r, next, kSides);
    b.CapUV(next, kSides, at(0, 0.5f, kModelHeight), head, {0, 0, 1});

    // Arms: the sleeve to the wrist, the hand below it.
    for (float side : {1.0f, -1.0f}) {
        const bool left = side > 0;
        const uint32_t upper = bone(left ? "Bip01 L UpperArm" : "Bip01 R UpperArm");
        const uint32_t fore = bone(left ? "Bip01 L Forearm" : "Bip01 R Forearm");
        const uint32_t hand = bone(left ? "Bip01 L Hand" : "Bip01 R Hand");
        const float x = 9.0f * side;
        const int sleeve = options.robe ? kDressBand : kShirtBand;
        r = b.RingUV(at(x * 0.95f, 0, 57.5f), 2.7f, 2.6f, 8, sleeve, 0.0f, upper, spine, 0.7f);
        b.CapUV(r, 8, at(x * 0.92f, 0, 59.0f), upper, {0, 0, 1});
        next = b.RingUV(at(x, 0, 46.0f), 2.35f, 2.35f, 8, sleeve, 0.5f, upper, fore, 0.5f);
        b.TubeUV(r, next, 8);
        r = b.RingUV(at(x, 0, 37.5f), 2.1f, 2.1f, 8, sleeve, 1.0f, fore);
        b.TubeUV(next, r, 8);
        r = b.RingUV(at(x, 0, 37.5f), 1.6f, 1.6f, 8, kSkinBand, 0.0f, fore);
        next = b.RingUV(at(x, -0.3f, 34.0f), 1.6f, 1.4f, 8, kSkinBand, 0.5f, fore, hand, 0.5f);
        b.TubeUV(r, next, 8);
        r = b.RingUV(at(x, -0.5f, 32.0f), 1.9f, 1.3f, 8, kSkinBand, 1.0f, hand);
        b.TubeUV(next, r, 8);
        b.CapUV(r, 8, at(x, -0.6f, 29.8f), hand, {0, 0, -1});
    }

    // Legs: trousers to the shin, boots below, the feet pointing forward.
    for (float side : {1.0f, -1.0f}) {
        const bool left = side > 0;
        const uint32_t thigh = bone(left ? "Bip01 L Thigh" : "Bip01 R Thigh");
        const uint32_t calf = bone(left ? "Bip01 L Calf" : "Bip01 R Calf");
        const uint32_t foot = bone(left ? "Bip01 L Foot" : "Bip01 R Foot");
        const float x = 3.9f * side;
        r = b.RingUV(at(x, 0, 37.0f), 3.3f, 3.4f, 8, kTrousersBand, 0.0f, thigh, pelvis, 0.8f);
        next = b.RingUV(at(x, 0, 20.5f), 2.8f, 2.9f, 8, kTrousersBand, 0.6f, thigh, calf, 0.5f);
        b.TubeUV(r, next, 8);
        r = b.RingUV(at(x, 0, 12.0f), 2.5f, 2.6f, 8, kTrousersBand, 1.0f, calf);
        b.TubeUV(next, r, 8);
        r = b.RingUV(at(x, 0, 12.0f), 2.75f, 2.85f, 8, kBootsBand, 0.0f, calf);
        next = b.RingUV(at(x, 0.3f, 3.5f), 2.5f, 2.7f, 8, kBootsBand, 0.6f, calf, foot, 0.4f);
        b.TubeUV(r, next, 8);
        r = b.RingUV(at(x, -1.5f, 1.0f), 2.4f, 4.2f, 8, kBootsBand, 1.0f, foot);
        b.TubeUV(next, r, 8);
        b.CapUV(r, 8, at(x, -1.5f, 0.0f), foot, {0, 0, -1});
    }

    // The dress's pieces.
    if (options.robe) {
        const struct {
            float z, rx, ry;
        } skirt[] = {{44.0f, 7.2f, 4.9f}, {30.0f, 8.6f, 6.4f}, {16.0f, 9.8f, 7.8f}, {2.5f, 10.8f, 9.0f}};
        previous = -1;
        for (size_t i = 0; i < std::size(skirt); ++i) {
            const int made =
                b.RingUV(at(0, 0.4f, skirt[i].z), skirt[i].rx, skirt[i].ry, 12, kDressBand, float(i) / 3, pelvis);
            if (previous >= 0) b.TubeUV(previous, made, 12);
            previous = made;
        }
    }
    if (options.beard) {
        r = b.RingUV(at(0, -2.9f, 63.8f), 2.8f, 1.6f, 8, kHairBand, 0.2f, head);
        b.CapUV(r, 8, at(0, -3.9f, 58.5f), head, {0, -1, -0.3f});
    }
    if (options.helmet) {
        r = b.RingUV(at(0, 0.3f, 65.0f), 4.7f, 4.9f, kSides, kDressBand, 0.0f, head);
        next = b.RingUV(at(0, 0.3f, 68.5f), 4.4f, 4.6f, kSides, kDressBand, 0.5f, head);
        b.TubeUV(r, next, kSides);
        b.CapUV(next, kSides, at(0, 0.4f, 74.0f), head, {0, 0, 1});
    }
    if (options.hat) {
        r = b.RingUV(at(0, 0.3f, 67.5f), 8.0f, 8.2f, 12, kDressBand, 1.0f, head);
        next = b.RingUV(at(0, 0.3f, 68.2f), 4.0f, 4.2f, 12, kDressBand, 0.8f, head);
        b.TubeUV(r, next, 12);
        b.CapUV(r, 12, at(0, 0.3f, 67.0f), head, {0, 0, -1});
        const int crown = b.RingUV(at(0, 0.3f, 73.0f), 3.6f, 3.8f, 12, kDressBand, 0.2f, head);
        b.TubeUV(next, crown, 12);
        b.CapUV(crown, 12, at(0, 0.3f, 73.5f), head, {0, 0, 1});
    }
    return b.Make("body", material, !options.material.empty());
}

// A four-legged animal's furred body: the trunk, neck, head and tail as
// rings across their length, the legs as rings down them, the ears as small
// cones; each part from its band of the picture (EFurBand).
CSkinNode* FurBody(const TModelOptions& options, std::map<std::string, uint32_t>& index, uint32_t material) {
    CSkinBuilder b(options.scale);
    auto bone = [&](const char* name) {
        const auto found = index.find(name);
        return found == index.end() ? 0u : found->second;
    };
    const uint32_t pelvis = bone("Bip01 Pelvis"), spine = bone("Bip01 Spine"), neck = bone("Bip01 Neck"),
                   head = bone("Bip01 Head");
    const float s = options.scale;
    auto at = [&](float x, float y, float z) { return D3DXVECTOR3(x, y, z) * s; };
    const D3DXVECTOR3 side(1, 0, 0), up(0, 0, 1);
    constexpr int kSides = 10;

    // A chain of rings across a part: each ring's plane holds the side axis
    // and the part's up across its length at that ring.
    struct TRing {
        float y, z, rx, rz;
        uint32_t a, b;
        float w;
    };
    auto chain = [&](const std::vector<TRing>& rings, int band, bool capStart, bool capEnd) {
        int previous = -1, first = -1;
        for (size_t i = 0; i < rings.size(); ++i) {
            const TRing& r = rings[i];
            // Along the chain here, and the up square to it in the y-z plane.
            const TRing& from = rings[i == 0 ? 0 : i - 1];
            const TRing& to = rings[i + 1 < rings.size() ? i + 1 : i];
            D3DXVECTOR3 along(0, to.y - from.y, to.z - from.z);
            D3DXVec3Normalize(&along, &along);
            D3DXVECTOR3 v(0, -along.z, along.y);
            if (D3DXVec3Dot(&v, &up) < 0) v = -v;
            const float t = rings.size() > 1 ? float(i) / float(rings.size() - 1) : 0.0f;
            const int made = b.RingIn(at(0, r.y, r.z), side, v, r.rx, r.rz, kSides, band, t, r.a, r.b, r.w);
            if (previous >= 0) b.TubeUV(previous, made, kSides);
            if (first < 0) first = made;
            previous = made;
        }
        const TRing& head0 = rings.front();
        const TRing& tail0 = rings.back();
        const TRing& head1 = rings[rings.size() > 1 ? 1 : 0];
        const TRing& tail1 = rings[rings.size() > 1 ? rings.size() - 2 : 0];
        if (capStart) {
            D3DXVECTOR3 out(0, head0.y - head1.y, head0.z - head1.z);
            D3DXVec3Normalize(&out, &out);
            b.CapUV(first, kSides, at(0, head0.y, head0.z) + out * (0.6f * std::min(head0.rx, head0.rz) * s), head0.a,
                    out);
        }
        if (capEnd) {
            D3DXVECTOR3 out(0, tail0.y - tail1.y, tail0.z - tail1.z);
            D3DXVec3Normalize(&out, &out);
            b.CapUV(previous, kSides, at(0, tail0.y, tail0.z) + out * (0.6f * std::min(tail0.rx, tail0.rz) * s),
                    tail0.a, out);
        }
    };

    // The trunk from the chest to the rump, deepest at the chest, the
    // waist drawn in before the hips.
    chain({{-15.5f, 27.5f, 4.6f, 5.0f, spine, 0, 1.0f},
           {-12.5f, 25.5f, 6.2f, 7.6f, spine, 0, 1.0f},
           {-6.0f, 25.0f, 6.8f, 8.2f, spine, 0, 1.0f},
           {1.0f, 26.0f, 5.6f, 6.2f, spine, pelvis, 0.5f},
           {8.0f, 25.8f, 5.8f, 6.0f, pelvis, 0, 1.0f},
           {14.0f, 25.5f, 6.2f, 6.4f, pelvis, 0, 1.0f},
           {18.0f, 25.0f, 4.4f, 4.8f, pelvis, 0, 1.0f}},
          kFurBodyBand, false, true);
    // The neck up and forward from the withers, the head on it: the skull,
    // the snout narrowing to the nose.
    chain({{-12.0f, 27.0f, 4.4f, 4.8f, spine, neck, 0.5f},
           {-15.5f, 30.0f, 3.6f, 4.0f, neck, 0, 1.0f},
           {-18.0f, 32.5f, 3.4f, 3.7f, neck, head, 0.5f}},
          kFurBodyBand, false, false);
    chain({{-17.5f, 34.0f, 3.6f, 3.6f, head, 0, 1.0f},
           {-20.0f, 34.2f, 4.0f, 3.8f, head, 0, 1.0f},
           {-22.5f, 33.2f, 3.0f, 2.6f, head, 0, 1.0f},
           {-25.5f, 32.0f, 1.9f, 1.8f, head, 0, 1.0f},
           {-28.0f, 31.5f, 1.3f, 1.3f, head, 0, 1.0f}},
          kFurHeadBand, true, true);
    // The tail, thick with fur, hanging back and down from the rump.
    chain({{18.5f, 27.0f, 1.6f, 1.6f, pelvis, 0, 1.0f},
           {22.0f, 25.0f, 2.6f, 2.6f, pelvis, 0, 1.0f},
           {26.0f, 21.0f, 2.8f, 2.8f, pelvis, 0, 1.0f},
           {29.0f, 17.0f, 1.6f, 1.6f, pelvis, 0, 1.0f}},
          kFurTailBand, false, true);
    // The ears: small cones on the skull.
    for (float x : {2.2f, -2.2f}) {
        const int ring = b.RingUV(at(x, -19.0f, 36.5f), 1.4f, 0.9f, 6, kFurDarkBand, 0.0f, head);
        b.CapUV(ring, 6, at(x * 1.15f, -19.3f, 40.0f), head, {0, 0, 1});
    }

    // The legs: rings down each joint, the paw a flattened ring closed on the ground.
    struct TLegRing {
        float y, z, r;
        const char* a;
        const char* b;
        float w;
    };
    auto leg = [&](float x, const std::vector<TLegRing>& rings) {
        int previous = -1;
        for (size_t i = 0; i < rings.size(); ++i) {
            const TLegRing& r = rings[i];
            const bool paw = i + 1 == rings.size();
            const int made = b.RingUV(at(x, r.y, r.z), r.r, paw ? r.r * 1.4f : r.r, 8, paw ? kFurDarkBand : kFurLegBand,
                                      float(i) / float(rings.size() - 1), bone(r.a), r.b ? bone(r.b) : 0, r.w);
            if (previous >= 0) b.TubeUV(previous, made, 8);
            previous = made;
        }
        const TLegRing& last = rings.back();
        b.CapUV(previous, 8, at(x, last.y - 0.4f, 0.0f), bone(last.a), {0, 0, -1});
    };
    for (float sideOf : {1.0f, -1.0f}) {
        const bool left = sideOf > 0;
        const char* upper = left ? "Bip01 L UpperArm" : "Bip01 R UpperArm";
        const char* fore = left ? "Bip01 L Forearm" : "Bip01 R Forearm";
        const char* hand = left ? "Bip01 L Hand" : "Bip01 R Hand";
        leg(4.0f * sideOf, {{-10.5f, 24.0f, 2.9f, upper, "Bip01 Spine", 0.6f},
                            {-9.5f, 17.0f, 2.3f, upper, nullptr, 1.0f},
                            {-9.0f, 13.0f, 1.8f, upper, fore, 0.5f},
                            {-9.6f, 5.0f, 1.4f, fore, nullptr, 1.0f},
                            {-10.0f, 3.0f, 1.4f, fore, hand, 0.5f},
                            {-10.8f, 1.0f, 1.6f, hand, nullptr, 1.0f}});
        const char* thigh = left ? "Bip01 L Thigh" : "Bip01 R Thigh";
        const char* calf = left ? "Bip01 L Calf" : "Bip01 R Calf";
        const char* foot = left ? "Bip01 L Foot" : "Bip01 R Foot";
        const char* toe = left ? "Bip01 L Toe0" : "Bip01 R Toe0";
        leg(4.5f * sideOf, {{12.0f, 24.0f, 3.6f, thigh, "Bip01 Pelvis", 0.6f},
                            {10.5f, 18.0f, 3.0f, thigh, nullptr, 1.0f},
                            {8.5f, 14.0f, 2.0f, thigh, calf, 0.5f},
                            {12.5f, 8.5f, 1.5f, calf, nullptr, 1.0f},
                            {14.0f, 6.0f, 1.3f, calf, foot, 0.5f},
                            {12.5f, 1.0f, 1.6f, foot, toe, 0.5f}});
    }
    return b.Make("body", material, !options.material.empty());
}

CSceneNode* BuildModelWith(const TModelOptions& options, uint32_t material) {
    const std::vector<TBone> bones = Skeleton(options);
    auto* scene = new CSceneNode;
    scene->SetName("scene");
    CSceneNode* top = options.boneRoot ? new CBoneRootNode : new CSceneNode;
    top->SetName(options.rootName);
    scene->AddChild(top);
    auto* ground = new CSceneNode;
    ground->SetName("ground");
    scene->AddChild(ground);

    std::vector<CBoneNode*> made;
    for (const TBone& bone : bones) {
        auto* node = new CBoneNode;
        node->SetName(bone.name);
        // Under the root the bone takes the turn; below another bone its
        // offset lies in the parent's turned frame.
        const bool underRoot = bone.parent < 0;
        node->localPos = underRoot ? bone.joint : InBoneFrame(bone.joint - bones[bone.parent].joint);
        node->GetPhysics()->SetStaticRotPos({underRoot ? kBoneTurn : D3DXQUATERNION(0, 0, 0, 1), node->localPos});
        D3DXMATRIX bind = BoneTurnMatrix();
        bind._41 = bone.joint.x;
        bind._42 = bone.joint.y;
        bind._43 = bone.joint.z;
        node->SetBindMatrix(bind);
        (bone.parent < 0 ? top : made[bone.parent])->AddChild(node);
        made.push_back(node);
    }
    // Palette indices: the order in which a loader meets the bones.
    std::map<std::string, uint32_t> index;
    {
        std::vector<CSceneNode*> order;
        int type = BONE_NODE;
        top->GetNodes(GetNodesByType, order, &type);
        for (uint32_t i = 0; i < order.size(); ++i) index[order[i]->GetName()] = i;
    }
    // The bone of a name, or of its nearest kept ancestor.
    auto boneOf = [&](const std::string& name) -> uint32_t {
        for (const char* at = name.c_str(); at;) {
            if (const auto found = index.find(at); found != index.end()) return found->second;
            const TBipedBone* entry = nullptr;
            for (const TBipedBone& s : Table(options))
                if (at == std::string(s.name)) entry = &s;
            at = entry ? entry->parent : nullptr;
        }
        return 0;
    };
    auto joint = [&](const char* name) {
        for (const TBipedBone& s : Table(options))
            if (name == std::string(s.name)) return D3DXVECTOR3(s.x, s.y, s.z) * options.scale;
        return D3DXVECTOR3(0, 0, 0);
    };

    if (options.quadruped) {
        top->AddChild(FurBody(options, index, material));
        return scene;
    }
    if (options.detailed) {
        top->AddChild(DetailedBody(options, index, material));
        AddBeltPadsAndHands(options, top, made, boneOf, joint, material);
        return scene;
    }

    // The body: a tube from every bone to each child, blended at the child's end.
    CSkinBuilder body(options.scale);
    for (const TBone& bone : bones) {
        const uint32_t self = index[bone.name];
        if (bone.parent < 0) {
            body.Box(bone.joint, 5.0f, 4.0f, self);
            continue;
        }
        const TBone& parent = bones[bone.parent];
        const uint32_t up = index[parent.name];
        const float radius = parent.name.find("Spine") != std::string::npos ? 4.0f : 2.0f;
        body.Tube(body.Ring(parent.joint, radius, up), body.Ring(bone.joint, radius, up, self, 0.5f));
    }
    if (index.count("Bip01 Head")) {
        const D3DXVECTOR3 neck = joint("Bip01 Head");
        const D3DXVECTOR3 top(neck.x, neck.y, kModelHeight * options.scale);
        const uint32_t head = index["Bip01 Head"];
        const int ring = body.Ring(neck + (top - neck) * 0.5f, 4.0f, head);
        body.Cap(ring, body.Point(top, head, {0, 0, 1}));
        body.Tube(body.Ring(neck, 2.0f, head), ring);
    }
    top->AddChild(body.Make("body", material, !options.material.empty()));

    AddBeltPadsAndHands(options, top, made, boneOf, joint, material);
    return scene;
}

// What a kind does: swings in degrees (legs, arms, spine twist, head turn),
// fixed offsets (arms raised forward, elbows bent forward, knees bent) and a
// fall of the pelvis over the whole animation. A weapon in the hand points
// along the forearm: raised arms with bent elbows hold it toward the foe.
struct TMotion {
    float legs, arms, spine, head;
    float armsRaised, elbows, kneesBent, pelvisFall;
    uint32_t frames;
};
const TMotion kMotions[kAnimationKinds] = {
    {0, 3, 2, 0, 0, 0, 0, 0, 60},       // stand
    {0, 10, 5, 30, 0, 0, 0, 0, 90},     // boring
    {25, 20, 3, 0, 0, 0, 0, 0, 30},     // walk
    {45, 40, 6, 0, 0, 0, 10, 0, 20},    // run
    {5, 5, 3, 0, 30, 65, 15, 0, 40},    // fight stand: on guard
    {45, 10, 6, 0, 40, 50, 10, 0, 20},  // fight run
    {0, 5, 0, 0, 70, 60, 20, 0, 15},    // fight block
    {0, 0, 0, 0, 20, 10, 30, 90, 45},   // fight dying
    {0, 20, 5, 10, 150, 0, 0, 0, 40},   // fight victory: the weapon raised
    {25, 20, 3, 0, 30, 60, 0, 0, 30},   // fight return
    {0, 10, 3, 10, 0, 0, 0, 0, 60},     // conversation
    {3, 5, 5, 5, 35, 65, 15, 0, 50},    // fight idle
    {0, 5, 0, 0, 170, 0, 60, 0, 40},    // fight surrender
};
const char* const kKindNames[kAnimationKinds] = {
    "stand",       "boring",        "walk",         "run",          "fight_stand", "fight_run",      "fight_block",
    "fight_dying", "fight_victory", "fight_return", "conversation", "fight_idle",  "fight_surrender"};

// What a kind does to a four-legged model: the legs' swing in degrees (fore
// and hind legs in diagonal pairs), the body's sway, the head's turn, its
// pitch (down when positive), legs bent to a crouch, and a roll onto the side
// over the whole animation.
struct TGait {
    float legs, sway, head, headDown, crouch, roll;
};
const TGait kGaits[kAnimationKinds] = {
    {0, 1.5f, 0, 0, 0, 0},  // stand
    {0, 2, 30, -5, 0, 0},   // boring: looks round
    {22, 3, 0, 5, 0, 0},    // walk
    {40, 4, 0, 10, 6, 0},   // run
    {3, 2, 5, 20, 14, 0},   // fight stand: low, watching
    {45, 4, 0, 15, 8, 0},   // fight run
    {0, 0, 0, 30, 25, 0},   // fight block: crouched
    {0, 0, 0, 10, 10, 90},  // fight dying: rolls onto its side
    {4, 3, 6, -45, 0, 0},   // fight victory: howls
    {22, 3, 0, 5, 0, 0},    // fight return
    {0, 2, 12, 0, 0, 0},    // conversation
    {3, 3, 8, 18, 12, 0},   // fight idle
    {0, 0, 0, 40, 40, 0},   // fight surrender: cowers
};

bool Contains(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// A bone's swing at a phase: about an axis of the model's axes, by an angle
// in degrees; and for the bone root (asked by the name "") how far the whole
// sinks (inches, before the scale; bones keep their joints' places).
struct TSwing {
    D3DXVECTOR3 axis{1, 0, 0};
    float degrees = 0;
    float sink = 0;
};
using TPose = std::function<TSwing(const std::string& bone, float phase)>;

TSwing QuadrupedSwing(const TGait& g, const std::string& name, float phase) {
    const float swing = std::sin(2.0f * D3DX_PI * phase);
    const float side = Contains(name, " R ") ? -1.0f : 1.0f;
    const D3DXVECTOR3 across(1, 0, 0), vertical(0, 0, 1), along(0, 1, 0);
    if (Contains(name, "Thigh")) return {across, side * g.legs * swing, 0};
    if (Contains(name, "UpperArm")) return {across, -side * g.legs * swing, 0};
    if (Contains(name, "Calf")) return {across, -g.crouch - g.legs * 0.4f * std::fabs(swing), 0};
    if (Contains(name, "Forearm")) return {across, g.crouch * 0.8f + g.legs * 0.3f * std::fabs(swing), 0};
    if (Contains(name, "Spine")) return {vertical, g.sway * swing, 0};
    if (Contains(name, "Neck")) return {across, g.headDown, 0};
    if (Contains(name, "Head")) return {vertical, g.head * swing, 0};
    if (Contains(name, "Pelvis")) return {along, g.roll * phase, 0};
    // The whole (the bone root, named "" here) sinks with the crouch, and
    // down to the ground as the body rolls onto its side.
    if (name.empty()) return {across, 0, g.crouch * 0.12f + (g.roll / 90.0f) * 16.0f * phase};
    return {};
}

// The angle of a bone at a phase, about its axis.
float Angle(const TMotion& m, const std::string& name, float phase) {
    const float swing = std::sin(2.0f * D3DX_PI * phase);
    const float side = Contains(name, " R ") ? -1.0f : 1.0f;
    if (Contains(name, "Thigh")) return side * m.legs * swing;
    if (Contains(name, "Calf")) return m.kneesBent + m.legs * 0.5f * std::fabs(swing);
    // Forward is a turn about -x (the model faces -y).
    if (Contains(name, "UpperArm")) return -m.armsRaised - side * m.arms * swing;
    if (Contains(name, "Forearm")) return -m.elbows;
    if (Contains(name, "Spine")) return m.spine * swing;
    if (Contains(name, "Head")) return m.head * swing;
    if (Contains(name, "Pelvis")) return m.pelvisFall * phase;
    return 0.0f;
}

// The axis of a bone's swing, in the model's axes.
D3DXVECTOR3 Axis(const std::string& name) {
    if (Contains(name, "Spine") || Contains(name, "Head")) return {0, 0, 1};
    return {1, 0, 0};
}

// A swing about a model axis as the bone's rotation: under the root the turn
// comes first; below another bone the swing is about its axis in the frame.
D3DXQUATERNION Swing(const D3DXVECTOR3& modelAxis, float angle, bool underRoot) {
    D3DXQUATERNION swing;
    if (!underRoot) {
        const D3DXVECTOR3 axis = InBoneFrame(modelAxis);
        D3DXQuaternionRotationAxis(&swing, &axis, angle);
        return swing;
    }
    D3DXQuaternionRotationAxis(&swing, &modelAxis, angle);
    D3DXQUATERNION rot;
    D3DXQuaternionMultiply(&rot, &kBoneTurn, &swing);
    return rot;
}

TPose PoseOf(const TModelOptions& options, int32_t type) {
    const int32_t kind = type >= 0 && type < kAnimationKinds ? type : 0;
    if (options.quadruped) {
        const TGait gait = kGaits[kind];
        return [gait](const std::string& name, float phase) { return QuadrupedSwing(gait, name, phase); };
    }
    const TMotion motion = kMotions[kind];
    // As the pelvis falls the whole sinks, down to the ground when the body
    // lies flat (its pelvis a body's half thickness over the ground), the
    // feet kept near the ground meanwhile.
    const float pelvis = kBiped[0].z, lying = 4.0f;
    return [motion, pelvis, lying](const std::string& name, float phase) {
        if (name.empty())
            return TSwing{{1, 0, 0}, 0, (pelvis - lying) * (1 - std::cos(motion.pelvisFall * kDegree * phase))};
        return TSwing{Axis(name), Angle(motion, name, phase), 0};
    };
}

// The animation node of a scene node, with its children's; null for a node
// other than the top one without bones at or below it.
CAnimNode* AnimationOf(CSceneNode* node, const TPose& pose, uint32_t frames, float scale, bool top) {
    auto* bone = dynamic_cast<CBoneNode*>(node);
    std::vector<CAnimNode*> parts;
    for (CSceneNode* child : node->children) parts.push_back(AnimationOf(child, pose, frames, scale, false));
    while (!parts.empty() && !parts.back()) parts.pop_back();
    if (!bone && parts.empty() && !top) return nullptr;
    auto* anim = new CAnimNode(node->GetName());
    anim->SetNumFrames(frames);
    constexpr int kKeys = 9;
    if (bone) {
        auto* keys = new CControler_RotPos_Sampled;
        const bool underRoot = !dynamic_cast<CBoneNode*>(node->parent);
        for (int k = 0; k < kKeys; ++k) {
            const TSwing swing = pose(node->GetName(), static_cast<float>(k) / (kKeys - 1));
            TRotPosData key;
            key.rot = Swing(swing.axis, swing.degrees * kDegree, underRoot);
            key.pos = bone->localPos;
            keys->AddData(key);
        }
        anim->SetControler(keys);
    } else if (top) {
        std::vector<TRotPosData> sinking;
        bool sinks = false;
        for (int k = 0; k < kKeys; ++k) {
            const float sink = pose("", static_cast<float>(k) / (kKeys - 1)).sink * scale;
            sinks = sinks || sink != 0;
            sinking.push_back({nullRotation, D3DXVECTOR3(0, 0, -sink)});
        }
        if (sinks) {
            auto* keys = new CControler_RotPos_Sampled;
            for (TRotPosData& key : sinking) keys->AddData(key);
            anim->SetControler(keys);
        }
    }
    for (CAnimNode* part : parts) {
        if (part)
            anim->AddChild(part);
        else
            anim->AddEmptySlot();
    }
    return anim;
}

}  // namespace

std::vector<TBone> Skeleton(const TModelOptions& options) {
    std::vector<TBone> bones;
    std::map<std::string, int> at;
    const bool neck = options.neck || options.quadruped;
    for (const TBipedBone& biped : Table(options)) {
        if (options.leaveOut == biped.name || (!neck && biped.name == std::string("Bip01 Neck"))) continue;
        // The parent, or the nearest kept ancestor.
        const char* parent = biped.parent;
        while (parent && !at.count(parent)) {
            const char* next = nullptr;
            for (const TBipedBone& s : Table(options))
                if (parent == std::string(s.name)) next = s.parent;
            parent = next;
        }
        at[biped.name] = static_cast<int>(bones.size());
        bones.push_back({biped.name, parent ? at[parent] : -1, D3DXVECTOR3(biped.x, biped.y, biped.z) * options.scale});
    }
    return bones;
}

bool WriteModel(const std::string& path, const TModelOptions& options) {
    const CWriterMaterials materials(options);
    CSceneNode* scene = BuildModelWith(options, materials.Material());
    const int written = CNodeLoader::SaveSubtreeToFile(scene, path.c_str());
    scene->DeleteTree();
    if (written != 1) return false;
    if (options.texture.empty() || options.material.empty()) return true;
    // The store's materials name no file they were not loaded from: the
    // skin's texture goes into its record afterwards.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::vector<scenefile::TMaterialRecord> records;
    if (!scenefile::ReadMaterials(file, records)) return false;
    for (scenefile::TMaterialRecord& record : records)
        if (record.name == options.material) record.textures = {options.texture};
    return scenefile::ReplaceMaterials(file, records) && scenefile::WriteFile(path, file);
}

const char* AnimationKindName(int32_t type) { return type >= 0 && type < kAnimationKinds ? kKindNames[type] : ""; }

uint32_t AnimationFrames(int32_t type) { return type >= 0 && type < kAnimationKinds ? kMotions[type].frames : 0; }

CAnimNode* BuildAnimation(const TModelOptions& options, int32_t type) {
    TModelOptions plain = options;
    plain.material.clear();
    CSceneNode* scene = BuildModelWith(plain, 0);
    CAnimNode* anim = AnimationOf(scene->GetChild(0), PoseOf(options, type),
                                  AnimationFrames(type >= 0 && type < kAnimationKinds ? type : 0), options.scale, true);
    scene->DeleteTree();
    return anim;
}

std::vector<TAnimationFile> WriteAnimations(const std::string& directory, const std::string& prefix,
                                            const TModelOptions& options) {
    std::vector<TAnimationFile> files;
    for (int32_t type = 0; type < kAnimationKinds; ++type) {
        const std::string file = prefix + "_" + kKindNames[type] + ".ani";
        CAnimNode* anim = BuildAnimation(options, type);
        const uint32_t written = anim->SaveToFile((std::filesystem::path(directory) / file).string());
        anim->DeleteTree();
        if (written == 0) return {};
        files.push_back({type, file});
    }
    return files;
}

}  // namespace charmodel
