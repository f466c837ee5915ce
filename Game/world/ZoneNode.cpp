/*
 * Reads and writes the zone ".cam" file, turns its contents into the zone's camera, lights and
 * walk mesh, answers the characters' ground queries, scrolls the camera to follow a node, and
 * draws the zone. LoadCam or LoadCamFromMemory parses the whole file first, then replaces the
 * members in a fixed order: the camera, then the lights, then the materials, then vertices and
 * faces, then the neighbours, then the per-face inverses, then the boundary edges. UpdateZoom must
 * run before UpdateScroll, because scrolling reads zoomX and zoomY. Preprocess queues the node
 * once, or twice when there are foreground layers. Render uses frameMark and secondPass to tell
 * the background call of a frame from the foreground call.
 */
#include "Game/world/ZoneNode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Game/characters/Character.h"
#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneVideo.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/RecordIO.h"
#include "platform/d3d/d3d9.h"

namespace {

// Whether a followed bone root's character plays a located animation (a
// character's model is the bone root its owner is set to).
bool PlaysLocatedAnimation(CSceneNode* node) {
    // The cast yields null for any other node type, so the function then returns false.
    auto* root = dynamic_cast<CBoneRootNode*>(node);
    // A root whose owner is null gives a null character, and the function returns false.
    const auto* character = root ? static_cast<const CDVCharacter*>(root->owner) : nullptr;
    return character && character->locatedAnimPlaying;
}

// Every walk-mesh vertex gets this diffuse colour at load.
constexpr uint32_t kWalkColour = 0xFF202020;

// Every damage message starts with this prefix, and the catch in ReadZoneCamFile uses it to tell
// its own errors from the reader's.
[[noreturn]] void Damaged(const std::string& fileName, const std::string& why) {
    throw CRuntimeError("chyba subor " + fileName + ": " + why);
}

}  // namespace

// Sections are read in this order: header, node name, transform, camera record, light count,
// lights, material names, vertices, faces, face materials, edges.
TZoneCamFile ReadZoneCamFile(const char* data, size_t size, const std::string& fileName) {
    TZoneCamFile file;
    try {
        CRecordReader r(data, data + size);
        r.Bytes(file.header.data(), kZoneCamHeaderBytes, "header");
        file.nodeName = r.CString("node name");
        r.Bytes(file.transform.data(), kZoneCamTransformBytes, "transform");

        std::string why;
        // A return of 0 means the camera record does not fit, and why holds the reason.
        const uint32_t cameraBytes = CCameraDescent::CheckRecord(r.Pos(), r.Left(), &why);
        if (!cameraBytes) Damaged(fileName, why);
        file.camera.assign(r.Pos(), r.Pos() + cameraBytes);
        r.Skip(cameraBytes, "camera");

        const uint32_t lightCount = r.U32("light count");
        // With more than kZoneMaxLights lights, for example 9, the count is kept and the file
        // returns with no lights, materials or mesh.
        if (lightCount > kZoneMaxLights) {
            file.refusedLightCount = lightCount;
            return file;
        }
        for (uint32_t i = 0; i < lightCount; ++i) {
            const uint32_t lightBytes = CLight::CheckRecord(r.Pos(), r.Left(), &why);
            if (!lightBytes) Damaged(fileName, "light " + std::to_string(i) + ": " + why);
            file.lights.emplace_back(r.Pos(), r.Pos() + lightBytes);
            r.Skip(lightBytes, "light");
        }

        // The per-item sizes given to Count are the bytes each item takes below: 12 per vertex, 6
        // index bytes plus 1 material byte per face, and 4 per edge.
        const uint32_t materialCount = r.Count(1, "material count");
        file.materials.reserve(materialCount);
        for (uint32_t i = 0; i < materialCount; ++i) file.materials.push_back(r.CString("material name"));

        const uint32_t vertexCount = r.Count(12, "vertex count");
        file.vertices.resize(vertexCount);
        for (auto& v : file.vertices) {
            v.x = r.F32("vertex");
            v.y = r.F32("vertex");
            v.z = r.F32("vertex");
        }
        const uint32_t faceCount = r.Count(7, "face count");
        file.faces.resize(faceCount);
        for (uint32_t i = 0; i < faceCount; ++i) {
            r.Bytes(file.faces[i].data(), 6, "face");
            // Every index is checked against vertexCount, so later vertex lookups by face stay in
            // range.
            for (uint16_t index : file.faces[i])
                if (index >= vertexCount)
                    Damaged(fileName, "face " + std::to_string(i) + " points to vertex " + std::to_string(index) +
                                          " of " + std::to_string(vertexCount));
        }
        // The face materials are one separate block of one byte per face, placed after all faces,
        // with no count of their own.
        file.faceMaterials.resize(faceCount);
        r.Bytes(file.faceMaterials.data(), faceCount, "face materials");
        // Each material index must be below materialCount, so GetFaceMaterial's lookup stays in
        // range.
        for (uint32_t i = 0; i < faceCount; ++i)
            if (file.faceMaterials[i] >= materialCount)
                Damaged(fileName, "face " + std::to_string(i) + " has material " +
                                      std::to_string(file.faceMaterials[i]) + " of " + std::to_string(materialCount));
        const uint32_t edgeCount = r.Count(4, "edge count");
        file.edges.resize(edgeCount);
        for (uint32_t i = 0; i < edgeCount; ++i) {
            r.Bytes(file.edges[i].data(), 4, "edge");
            for (uint16_t index : file.edges[i])
                if (index >= vertexCount)
                    Damaged(fileName, "edge " + std::to_string(i) + " points to vertex " + std::to_string(index) +
                                          " of " + std::to_string(vertexCount));
        }
    } catch (const CRuntimeError& e) {
        // An error that already names the file is rethrown unchanged; any other reader error is
        // wrapped once with the file name.
        if (e.Message().rfind("chyba subor ", 0) == 0) throw;
        Damaged(fileName, e.Message());
    }
    return file;
}

// Writes the sections in the reader's order. Header and transform are padded with zeros or cut to
// their fixed sizes. The camera and light records go out as the bytes they were kept as.
std::vector<char> WriteZoneCamFile(const TZoneCamFile& file) {
    CRecordWriter w;
    std::vector<char> header = file.header;
    header.resize(kZoneCamHeaderBytes, 0);
    w.Raw(header.data(), header.size());
    w.CString(file.nodeName);
    std::vector<char> transform = file.transform;
    transform.resize(kZoneCamTransformBytes, 0);
    w.Raw(transform.data(), transform.size());
    w.Raw(file.camera.data(), file.camera.size());
    // This mirrors the reader: after a refused light count the file ends.
    if (file.refusedLightCount) {
        w.U32(file.refusedLightCount);
        return w.data;
    }
    w.U32(static_cast<uint32_t>(file.lights.size()));
    for (const auto& light : file.lights) w.Raw(light.data(), light.size());
    w.U32(static_cast<uint32_t>(file.materials.size()));
    for (const auto& name : file.materials) w.CString(name);
    w.U32(static_cast<uint32_t>(file.vertices.size()));
    for (const auto& v : file.vertices) {
        w.F32(v.x);
        w.F32(v.y);
        w.F32(v.z);
    }
    w.U32(static_cast<uint32_t>(file.faces.size()));
    for (const auto& f : file.faces) w.Raw(f.data(), 6);
    // A face with no entry in faceMaterials is written with material 0, so the block always holds
    // one byte per face.
    for (size_t i = 0; i < file.faces.size(); ++i) w.U8(i < file.faceMaterials.size() ? file.faceMaterials[i] : 0);
    w.U32(static_cast<uint32_t>(file.edges.size()));
    for (const auto& e : file.edges) w.Raw(e.data(), 4);
    return w.data;
}

CDornvalezoneNode::CDornvalezoneNode()
    : camera(std::make_unique<CCameraDescent>()), renderLayer(std::make_unique<CZoneLayer>()) {
    SetName("DornvaleZoneNode");
    renderingLayer = -10;
}

// The engine's current camera is cleared if it is this node's camera, since that camera dies with
// the node.
CDornvalezoneNode::~CDornvalezoneNode() {
    ReleaseObstacles();
    if (ei.camera == camera.get()) ei.camera = nullptr;
}

void CDornvalezoneNode::ClearWalkMesh() {
    vertices.clear();
    faces.clear();
    faceMaterials.clear();
    neighbours.clear();
    inverse.clear();
    degenerate.clear();
    edges.clear();
    boundaryEdges.clear();
}

void CDornvalezoneNode::LoadCam(Handle fh) {
    if (!fh.Valid()) return;
    const std::string fileName = fh.loader->Entry(fh).name + "." + fh.loader->Entry(fh).extension;
    std::unique_ptr<char[]> data;
    // A length of 0 or less is treated as unreadable.
    const int length = LoadFileIntoMemory(fh, data, false);
    if (length <= 0) throw CRuntimeError("chyba subor " + fileName);
    LoadCamFromMemory(data.get(), static_cast<size_t>(length), fileName);
}

void CDornvalezoneNode::LoadCamFromMemory(const char* data, size_t size, const std::string& fileName) {
    if (!size) throw CRuntimeError("chyba subor " + fileName);
    // Parsing comes before any member is cleared, so a damaged file throws and leaves the
    // previously loaded zone intact.
    TZoneCamFile file = ReadZoneCamFile(data, size, fileName);
    SetName(fileName);
    lights.clear();
    materialNames.clear();
    noWalk = -1;
    ClearWalkMesh();

    if (gLog) {
        gLog->Log("Loading DZN node %s:\n", GetName().c_str());
        gLog->IncIndent(3);
        gLog->Log("camera:");
    }
    // This undoes the first 3-step log indent on every exit, including the refused-lights return
    // and exceptions thrown by camera->Load.
    struct TUnindent {
        int n = 3;
        ~TUnindent() {
            if (gLog) gLog->DecIndent(n);
        }
    } unindent;

    camera->Load(file.camera.data(), file.camera.data() + file.camera.size());
    camera->Go();
    D3DXVECTOR3 f, r;
    camera->GetF(&f);
    camera->GetR(&r);
    // groundU is the right vector's ground projection turned by a quarter, flipped to agree with
    // forward. For r = (1,0) it is (0,1), or (0,-1) if f.y < 0. groundL is the negated projection
    // of r. A zero-length axis is left unnormalised.
    groundU = {-r.y, r.x};
    if (groundU.x * f.x + groundU.y * f.y < 0) groundU = -groundU;
    groundL = {-r.x, -r.y};
    for (D3DXVECTOR2* axis : {&groundU, &groundL}) {
        const float len = std::hypot(axis->x, axis->y);
        if (len > 0) *axis /= len;
    }

    if (gLog) {
        gLog->Log("lights:\n");
        gLog->IncIndent(3);
    }
    // The node is left with the camera loaded, no lights, no materials, no walk mesh and noWalk at
    // -1.
    if (file.refusedLightCount) {
        if (gLog) {
            gLog->LogError("too many lights: %i\n", static_cast<int>(file.refusedLightCount));
            gLog->DecIndent(3);
        }
        return;
    }
    for (auto& record : file.lights) {
        auto light = std::make_unique<CLight>();
        light->Load(record.data(), record.data() + record.size());
        // Lights of type 0 are dropped, so there can be fewer lights than records.
        if (light->GetLightData()->Type == 0) {
            DV_RCHECK(kReport, false, "Warning: Ignoring light ", light->GetName(), " (unknown type)");
            continue;
        }
        lights.push_back(std::move(light));
    }
    if (gLog) {
        gLog->DecIndent(3);
        gLog->Log("materialNames:\n");
        gLog->IncIndent(3);
    }
    materialNames = file.materials;
    for (size_t i = 0; i < materialNames.size(); ++i) {
        // If several materials are named "noWalk", the last one wins; the value stays -1 if none
        // is.
        if (materialNames[i] == "noWalk") noWalk = static_cast<int32_t>(i);
        if (gLog) gLog->Log("mat%i: %s\n", static_cast<int>(i), materialNames[i].c_str());
    }
    if (gLog) gLog->DecIndent(3);

    vertices.reserve(file.vertices.size());
    for (const auto& v : file.vertices) vertices.push_back({v.x, v.y, v.z, kWalkColour});
    faces = std::move(file.faces);
    faceMaterials = std::move(file.faceMaterials);
    if (gLog) {
        gLog->Log("# verts: %i", static_cast<int>(vertices.size()));
        gLog->LogRaw(", faces: %i", static_cast<int>(faces.size()));
    }
    // ComputeNeighbours needs vertices and faces already set; it does not use the edges.
    ComputeNeighbours();
    edges = std::move(file.edges);
    if (gLog) gLog->LogRaw(", edges: %i\n", static_cast<int>(edges.size()));

    // Each face gets the inverse of the 2x2 matrix with columns p1-p0 and p2-p0 on the ground.
    // GetHeight reads t from entries 0 and 2 and s from entries 1 and 3. Example: p0=(0,0),
    // p1=(2,0), p2=(0,2) gives det 4 and {0.5,0,0,0.5}.
    inverse.resize(faces.size());
    degenerate.assign(faces.size(), false);
    for (size_t i = 0; i < faces.size(); ++i) {
        const TWalkVertex& p0 = vertices[faces[i][0]];
        const TWalkVertex& p1 = vertices[faces[i][1]];
        const TWalkVertex& p2 = vertices[faces[i][2]];
        const float a = p1.x - p0.x, b = p1.y - p0.y, c = p2.x - p0.x, d = p2.y - p0.y;
        const float det = a * d - b * c;
        // A face of no area on the ground holds no point: it is skipped, never inverted.
        if (det == 0 || !std::isfinite(det) || !std::isfinite(1.0f / det)) {
            degenerate[i] = true;
            inverse[i] = {0, 0, 0, 0};
            continue;
        }
        inverse[i] = {d / det, -b / det, -c / det, a / det};
    }

    // Boundary edges for the characters, each normal pointing into the face it borders.
    boundaryEdges.reserve(edges.size());
    // The normal starts as the left perpendicular of a to b and is flipped toward the third vertex
    // of the first face holding both ends. Example: a=(0,0), b=(1,0), third at (0.5,-1) gives
    // (0,-1). A zero-length edge keeps TWalkEdge's default normal.
    for (const auto& e : edges) {
        TWalkEdge edge;
        edge.a = {vertices[e[0]].x, vertices[e[0]].y};
        edge.b = {vertices[e[1]].x, vertices[e[1]].y};
        const D3DXVECTOR2 ab = edge.b - edge.a;
        const float len = std::hypot(ab.x, ab.y);
        if (len > 0) {
            edge.normal = D3DXVECTOR2(-ab.y, ab.x) / len;
            for (const auto& face : faces) {
                const bool has0 = std::find(face.begin(), face.end(), e[0]) != face.end();
                const bool has1 = std::find(face.begin(), face.end(), e[1]) != face.end();
                if (!has0 || !has1) continue;
                for (uint16_t k : face) {
                    if (k == e[0] || k == e[1]) continue;
                    const D3DXVECTOR2 toThird(vertices[k].x - edge.a.x, vertices[k].y - edge.a.y);
                    if (toThird.x * edge.normal.x + toThird.y * edge.normal.y < 0) edge.normal = -edge.normal;
                }
                break;
            }
        }
        boundaryEdges.push_back(edge);
    }
}

void CDornvalezoneNode::ComputeNeighbours() {
    // Faces by vertex, in face order: the neighbour across an edge is the last
    // other face that holds both of its ends.
    std::vector<std::vector<int32_t>> facesOf(vertices.size());
    // Faces are visited in ascending order, so each vertex's list is ascending.
    for (size_t i = 0; i < faces.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            auto& list = facesOf[faces[i][k]];
            // A face that names a vertex twice is listed only once for it.
            if (list.empty() || list.back() != static_cast<int32_t>(i)) list.push_back(static_cast<int32_t>(i));
        }
    // An edge with no other face sharing both ends keeps -1.
    neighbours.assign(faces.size(), {-1, -1, -1});
    for (size_t i = 0; i < faces.size(); ++i) {
        // Edge e runs from corner e to corner (e+1)%3.
        for (int e = 0; e < 3; ++e) {
            const auto& a = facesOf[faces[i][e]];
            const auto& b = facesOf[faces[i][(e + 1) % 3]];
            auto ia = a.rbegin();
            auto ib = b.rbegin();
            // The two sorted lists are merged from their ends. The first common face other than i
            // is the highest-numbered face sharing the edge.
            while (ia != a.rend() && ib != b.rend()) {
                if (*ia > *ib) {
                    ++ia;
                } else if (*ib > *ia) {
                    ++ib;
                } else {
                    if (*ia != static_cast<int32_t>(i)) {
                        neighbours[i][e] = *ia;
                        break;
                    }
                    ++ia;
                    ++ib;
                }
            }
        }
    }
}

// This is a linear scan over every face. The first walkable face containing the point wins. A
// noWalk face is returned only when no walkable face contains the point, and then it is the last
// such face. With no hit at all, face is -1 and lastHeight from an earlier call or SetHeightField
// is returned.
float CDornvalezoneNode::GetHeight(float x, float y, int32_t& face) {
    int32_t noWalkFace = -1;
    float noWalkHeight = 0;
    for (size_t i = 0; i < faces.size(); ++i) {
        if (degenerate[i]) continue;
        const TWalkVertex& p0 = vertices[faces[i][0]];
        const float dx = x - p0.x, dy = y - p0.y;
        const auto& m = inverse[i];
        const float t = dx * m[0] + dy * m[2];
        const float s = dx * m[1] + dy * m[3];
        // The test is written negated so that NaN coordinates fail it. Points on an edge count as
        // inside, so a point on a shared edge goes to the earlier face.
        if (!(t >= 0 && s >= 0 && t + s <= 1)) continue;
        // The height blends the corner heights by their weights. For t=0.5, s=0.25 it is 0.25·z0 +
        // 0.5·z1 + 0.25·z2.
        const float h = (1 - t - s) * p0.z + t * vertices[faces[i][1]].z + s * vertices[faces[i][2]].z;
        lastHeight = h;
        // With noWalk at -1, no face material matches, so every face is walkable.
        if (static_cast<int32_t>(faceMaterials[i]) != noWalk) {
            face = static_cast<int32_t>(i);
            return h;
        }
        noWalkFace = static_cast<int32_t>(i);
        noWalkHeight = h;
    }
    face = noWalkFace;
    if (noWalkFace >= 0) lastHeight = noWalkHeight;
    return lastHeight;
}

std::string CDornvalezoneNode::GetFaceMaterial(int32_t face) {
    // An out-of-range face, including the -1 from GetHeight, falls back to the first material
    // name, or to an empty string when there are no materials.
    if (face >= 0 && static_cast<size_t>(face) < faceMaterials.size()) return materialNames[faceMaterials[face]];
    return materialNames.empty() ? std::string() : materialNames.front();
}

D3DXVECTOR2 CDornvalezoneNode::ScreenToWorldDirection(const D3DXVECTOR2& direction) {
    // The screen x component runs along groundU and the y component along groundL; for example,
    // (1,0) maps to groundU.
    return groundU * direction.x + groundL * direction.y;
}

bool CDornvalezoneNode::GetRayIntersection(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir) {
    // Only hits nearer than the distance hit holds on entry are taken.
    float best = hit->distance;
    int32_t bestFace = -1;
    float bestU = 0, bestV = 0;
    for (size_t i = 0; i < faces.size(); ++i) {
        D3DXVECTOR3 p[3];
        for (int k = 0; k < 3; ++k) p[k] = {vertices[faces[i][k]].x, vertices[faces[i][k]].y, vertices[faces[i][k]].z};
        TIntersection local;
        if (!RayTriangleIntersection(&local, origin, dir, &p[0], &p[1], &p[2])) continue;
        if (local.distance < best) {
            best = local.distance;
            bestFace = static_cast<int32_t>(i);
            bestU = local.u;
            bestV = local.v;
        }
    }
    if (bestFace < 0) return false;
    hit->node = this;
    const auto& f = faces[bestFace];
    const float w = 1 - bestU - bestV;
    // The point is rebuilt from the barycentric weights, with u weighting vertex 1 and v weighting
    // vertex 2.
    hit->point = {w * vertices[f[0]].x + bestU * vertices[f[1]].x + bestV * vertices[f[2]].x,
                  w * vertices[f[0]].y + bestU * vertices[f[1]].y + bestV * vertices[f[2]].y,
                  w * vertices[f[0]].z + bestU * vertices[f[1]].z + bestV * vertices[f[2]].z};
    hit->u = bestU;
    hit->v = bestV;
    return true;
}

void CDornvalezoneNode::SetFollowNode(CSceneNode* node) {
    // A null node is ignored, so the node followed before stays followed.
    if (node) follow = node->GetHandle();
}

void CDornvalezoneNode::UpdateZoom() {
    // Zoom is the layer size over 1024 by 768; a 2048 by 768 layer gives zoomX 2 and zoomY 1.
    zoomX = static_cast<float>(renderLayer->Width()) / 1024.0f;
    zoomY = static_cast<float>(renderLayer->Height()) / 768.0f;
}

void CDornvalezoneNode::UpdateScroll() {
    if (CSceneNode* node = follow.Get()) {
        // The zoom is reset first so that the projection gives the node's unscrolled screen
        // position.
        camera->SetZoom(0, 0, 1, 1);
        camera->CalcMatrices();
        D3DXVECTOR3 pos = node->Pos();
        if (node->GetType() == BONE_ROOT_NODE && !PlaysLocatedAnimation(node)) {
            const D3DXVECTOR3 own = static_cast<CBoneRootNode*>(node)->GetPos();
            // A bone root that is not playing a located animation uses its own position, unless
            // that position is the origin.
            if (own.x != 0 || own.y != 0 || own.z != 0) pos = own;
        }
        D3DXVECTOR3 projected;
        camera->GetTransformedPoint(&projected, &pos);
        offsetX = projected.x * zoomX;
        offsetY = -projected.y * zoomY;
    }
    // The offset is clamped to ±(zoom-1) and mapped to a 0..1 fraction. With zoomX 2 and projected
    // x -0.2, the offset is -0.4 and scrollX is 0.3; at projected x 0.8 the offset 1.6 clamps to
    // 1, giving scrollX 1.
    const float a = zoomX - 1;
    offsetX = std::min(std::max(offsetX, -a), a);
    scrollX = 2 * a != 0 ? (offsetX + a) / (2 * a) : 0;
    // A layer no taller than the screen does not scroll vertically.
    if (zoomY > 1) {
        const float b = zoomY - 1;
        offsetY = std::min(std::max(offsetY, -b), b);
        scrollY = (offsetY + b) / (2 * b);
    } else {
        scrollY = 0;
        offsetY = 0;
    }
    if (!std::isfinite(scrollX)) scrollX = 0;
    if (!std::isfinite(scrollY)) scrollY = 0;
    camera->SetZoom(offsetX, offsetY, zoomX, zoomY);
    camera->Go();
}

HRESULT CDornvalezoneNode::Preprocess() {
    Update();
    if (!enabled) return 0;
    transparent = true;
    // The node is queued while transparent is true, and a second time with renderingLayer at 10
    // when there are foreground layers. renderingLayer is restored to -10 afterwards.
    ei.AddNodeToRenderQueue(this, FLT_MIN);
    if (!foreLayers.empty()) {
        renderingLayer = 10;
        ei.AddNodeToRenderQueue(this, FLT_MAX);
        renderingLayer = -10;
    }
    transparent = false;
    return 0;
}

HRESULT CDornvalezoneNode::Render(int) {
    // At the end the device is left with clockwise culling, linear filtering, wrap addressing and
    // modulate colour.
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return 0;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    // The second call of a frame draws the foreground; told apart by a flag
    // that the first call sets for this frame.
    if (secondPass && frameMark == ei.frameNumber) {
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        for (auto& layer : foreLayers) layer->Draw(scrollX, scrollY);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        secondPass = false;
    } else {
        DrawBackground();
        // The next call in the same frame draws the foreground only when there are foreground
        // layers.
        secondPass = !foreLayers.empty();
    }
    frameMark = ei.frameNumber;

    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    return 0;
}

void CDornvalezoneNode::DrawBackground() {
    IDirect3DDevice9* device = ei.pd3dDevice;
    // The node is drawn among the transparent nodes, for which the engine
    // turns depth writes off; the ground and the obstacles must leave their
    // depth for the characters drawn after them.
    DWORD depthWrites = TRUE;
    // The previous depth-write state is saved and restored after the mesh and the obstacles are
    // drawn.
    device->GetRenderState(D3DRS_ZWRITEENABLE, &depthWrites);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    if (!faces.empty()) {
        device->SetFVF(walkVertexFvf);
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size()),
                                       static_cast<UINT>(faces.size()), faces.data(), D3DFMT_INDEX16, vertices.data(),
                                       sizeof(TWalkVertex));
    }
    DrawObstacles();
    device->SetRenderState(D3DRS_ZWRITEENABLE, depthWrites);

    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    if (!backLayers.empty()) {
        // The last back layer is drawn first, with blending still off, so it replaces everything
        // under it.
        backLayers.back()->Draw(scrollX, scrollY);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // The remaining back layers are drawn from index size-2 down to 0 with premultiplied
        // blending; with only one back layer, this loop draws nothing.
        for (size_t i = backLayers.size() - 1; i-- > 0;) backLayers[i]->Draw(scrollX, scrollY);
    }
    renderLayer->Draw(scrollX, scrollY);
    // Videos are shifted by the layer's pixel scroll: a 2048-wide layer at scrollX 0.5 gives -512.
    if (videoLayers)
        DrawZoneVideos(*videoLayers, device, (1024.0f - static_cast<float>(renderLayer->Width())) * scrollX,
                       (768.0f - static_cast<float>(renderLayer->Height())) * scrollY);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);

    if (!lights.empty()) {
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        for (size_t i = 0; i < lights.size(); ++i) lights[i]->Set(static_cast<unsigned long>(i));
        // Light slots above the zone's lights, up to kZoneMaxLights, are switched off so that
        // slots left enabled earlier do not light the scene.
        for (size_t i = lights.size(); i < kZoneMaxLights; ++i) device->LightEnable(static_cast<DWORD>(i), FALSE);
    } else {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
}

bool CDornvalezoneNode::BackgroundHidesSolidPass() const {
    // The first layer drawn is the last back layer, or the render layer when there are no back
    // layers.
    const CZoneLayer& first = backLayers.empty() ? *renderLayer : *backLayers.back();
    return enabled && first.CoversScreen();
}

CZoneLayer& CDornvalezoneNode::AddBackLayer(int32_t width, int32_t height, bool mirrored) {
    backLayers.push_back(std::make_unique<CZoneLayer>(width, height, mirrored));
    return *backLayers.back();
}

CZoneLayer& CDornvalezoneNode::AddForeLayer(int32_t width, int32_t height, bool mirrored) {
    foreLayers.push_back(std::make_unique<CZoneLayer>(width, height, mirrored));
    return *foreLayers.back();
}
