/*
 * Builds a texture layout for a triangle mesh and hands back a copy of its vertex buffer with two
 * UV floats added to each vertex. GenerateUV runs the stages in a fixed order, and each stage
 * reads the members the previous one filled. Positions are welded to find neighbouring faces, and
 * each face is given the projection layer whose direction best matches its normal. The faces of
 * each layer are grown into non-overlapping charts, and the charts are packed into that layer's
 * column of the texture. The output vertices are then split wherever one vertex gets different
 * UVs, and Render draws the last layout and the mesh for inspection.
 */
#include "engine3D/core/UVGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <deque>
#include <numeric>

#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/MeshNode.h"
#include "framework/Checks.h"

// One colour per layer; it tints each face's corners by the layer the face was projected on, both
// in the mesh and in the layout that Render draws.
const uint32_t CUVGenerator::layerColours[layerCount] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF};

namespace {

D3DXVECTOR3 PositionOf(const CUVGenerator::TPosition& p) { return {p.x, p.y, p.z}; }

// The z component of the 2D cross product. It is positive when b turns counterclockwise from a.
float Cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

}  // namespace

void CUVGenerator::GenerateUV(char** outVertices, int& outCount, const char* vertices, int nVertices, int vertexSize,
                              TFace* faces, int nFaces, TMatGroup* groups, int groupCount, int textureWidth,
                              int textureHeight) {
    *outVertices = nullptr;
    outCount = 0;
    layoutVertices.clear();
    // A failed check returns with the outputs still null and zero.
    if (!DV_RCHECK(kTrivialError, vertices && faces && groups && groupCount > 0 && nFaces >= 0 && nVertices >= 0,
                   "UV generator: no mesh to lay out"))
        return;
    if (!DV_RCHECK(kTrivialError, vertexSize >= int(3 * sizeof(float)), "UV generator: vertex size ", vertexSize))
        return;
    if (!DV_RCHECK(kTrivialError, textureWidth > 0 && textureHeight > 0, "UV generator: texture ", textureWidth, " x ",
                   textureHeight))
        return;
    // Every corner is checked here, so the later stages index the vertex buffer without bounds
    // checks.
    for (int i = 0; i < nFaces; ++i)
        for (uint16_t v : faces[i].v)
            if (!DV_RCHECK(kTrivialError, v < nVertices, "UV generator: face ", i, " uses vertex ", v, " of ",
                           nVertices))
                return;
    // The sum is kept in 64 bits so that many large groups cannot wrap past the face count. The
    // groups cover a leading run of the faces, in order.
    uint64_t groupFaces = 0;
    for (int g = 0; g < groupCount; ++g) groupFaces += groups[g].tris;
    if (!DV_RCHECK(kTrivialError, groupFaces <= uint64_t(nFaces), "UV generator: the groups hold ", groupFaces, " of ",
                   nFaces, " faces"))
        return;

    // The stages depend on this order: neighbours are found on welded indices,
    // GenerateFaceVertices then unwelds the corners, and ProcessTriangles and Render rely on the
    // unwelded corners.
    RemoveVertices(vertices, nVertices, vertexSize, faces, nFaces);
    GenerateFaceNeighbours();
    GenerateFaceVertices(0);
    for (int layer = 0; layer < layerCount; ++layer) ProcessTriangles(static_cast<unsigned char>(layer), layers[layer]);
    for (int layer = 0; layer < layerCount; ++layer) ProcessGroup(layer, textureWidth, textureHeight);
    CreateNewVertices(outVertices, outCount, vertices, nVertices, vertexSize, faces, groups, groupCount);
}

void CUVGenerator::RemoveVertices(const char* vertices, int count, int size, const TFace* faces, int nFaces) {
    struct TKeyed {
        D3DXVECTOR3 p;
        int index;
    };
    std::vector<TKeyed> sorted(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The position is taken from the first 12 bytes of each vertex, which the vertex-size
        // check guarantees exist.
        std::memcpy(&sorted[i].p, vertices + size_t(i) * size, sizeof(D3DXVECTOR3));
        sorted[i].index = i;
    }
    // Sorting by x, then y, then z puts exactly equal positions next to each other, so a single
    // pass can merge them.
    std::sort(sorted.begin(), sorted.end(), [](const TKeyed& a, const TKeyed& b) {
        if (a.p.x != b.p.x) return a.p.x < b.p.x;
        if (a.p.y != b.p.y) return a.p.y < b.p.y;
        if (a.p.z != b.p.z) return a.p.z < b.p.z;
        return a.index < b.index;
    });
    std::vector<uint32_t> welded(static_cast<size_t>(count));
    positions.clear();
    for (size_t k = 0; k < sorted.size(); ++k) {
        // E.g. vertices 0 at (0,0,0), 1 at (1,0,0) and 2 at (0,0,0) sort as 0, 2, 1 and weld to 0,
        // 1, 0, leaving two positions. Equality is exact, so nearly equal points stay apart.
        if (k == 0 || sorted[k].p != sorted[k - 1].p)
            positions.push_back({sorted[k].p.x, sorted[k].p.y, sorted[k].p.z, 0});
        welded[sorted[k].index] = uint32_t(positions.size() - 1);
    }
    vertexCount = static_cast<int>(positions.size());
    faceCount = nFaces;
    indices.resize(size_t(nFaces) * 3);
    for (int f = 0; f < nFaces; ++f)
        for (int k = 0; k < 3; ++k) indices[size_t(f) * 3 + k] = welded[faces[f].v[k]];
}

void CUVGenerator::GenerateFaceNeighbours() {
    faceInfo.assign(static_cast<size_t>(faceCount), FaceInfo{});
    std::vector<std::vector<int>> facesOf(static_cast<size_t>(vertexCount));
    for (int f = 0; f < faceCount; ++f)
        for (int k = 0; k < 3; ++k) {
            std::vector<int>& list = facesOf[indices[size_t(f) * 3 + k]];
            // A face whose corners weld to the same vertex would otherwise be listed twice for it.
            // Its corners are visited one after another, so the back of the list catches the
            // repeat.
            if (list.empty() || list.back() != f) list.push_back(f);
        }
    for (uint32_t w = 0; w < facesOf.size(); ++w) {
        const std::vector<int>& list = facesOf[w];
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t j = i + 1; j < list.size(); ++j) {
                const int f = list[i], g = list[j];
                int shared = 0;
                uint32_t lowest = UINT32_MAX;
                for (int a = 0; a < 3; ++a) {
                    const uint32_t v = indices[size_t(f) * 3 + a];
                    for (int b = 0; b < 3; ++b)
                        if (v == indices[size_t(g) * 3 + b]) {
                            ++shared;
                            lowest = std::min(lowest, v);
                            break;
                        }
                }
                // A pair sharing several vertices is met in each of their
                // lists: it is linked once, at its lowest shared vertex.
                if (lowest != w) continue;
                auto& fi = faceInfo[f];
                auto& gi = faceInfo[g];
                // One shared vertex makes two faces corner neighbours and two or more make them
                // edge neighbours. Both kinds let a chart grow later.
                if (shared == 1) {
                    fi.cornerNeighbours.push_back(g);
                    gi.cornerNeighbours.push_back(f);
                } else if (shared >= 2) {
                    fi.edgeNeighbours.push_back(g);
                    gi.edgeNeighbours.push_back(f);
                }
            }
    }
}

void CUVGenerator::GenerateFaceVertices(float angle) {
    // These are the two vertical directions and three horizontal ones a third of a turn apart,
    // starting at angle.
    const float third = 2 * D3DX_PI / 3;
    const D3DXVECTOR3 directions[layerCount] = {
        {0, 0, 1},
        {0, 0, -1},
        {std::cos(angle), std::sin(angle), 0},
        {std::cos(angle + third), std::sin(angle + third), 0},
        {std::cos(angle + 2 * third), std::sin(angle + 2 * third), 0},
    };
    for (int i = 0; i < layerCount; ++i) {
        LayerInfo& l = layers[i];
        D3DXVec3Normalize(&l.direction, &directions[i]);
        // refAxis is perpendicular to each direction, and secondAxis completes the pair that spans
        // the projection plane. For +z, (0,0,1) x (1,0,0) = (0,1,0).
        l.refAxis = i < 2 ? xVector : zVector;
        D3DXVec3Cross(&l.secondAxis, &l.direction, &l.refAxis);
        l.chartCount = 0;
        l.chartMin.clear();
        l.chartMax.clear();
    }
    std::vector<TPosition> corners(size_t(faceCount) * 3);
    for (int f = 0; f < faceCount; ++f) {
        D3DXVECTOR3 p[3];
        for (int k = 0; k < 3; ++k) p[k] = PositionOf(positions[indices[size_t(f) * 3 + k]]);
        D3DXVECTOR3 e1 = p[1] - p[0], e2 = p[2] - p[0], n;
        // The normal follows the corners' winding. Ties between layers go to the lower index
        // because the comparison is strict.
        D3DXVec3Cross(&n, &e1, &e2);
        D3DXVec3Normalize(&n, &n);
        int best = 0;
        for (int i = 1; i < layerCount; ++i)
            if (D3DXVec3Dot(&n, &layers[i].direction) > D3DXVec3Dot(&n, &layers[best].direction)) best = i;
        faceInfo[f].layer = static_cast<uint8_t>(best);
        for (int k = 0; k < 3; ++k) {
            // Each face gets its own three corners, tinted by its layer, so faces that meet no
            // longer share a position and their UVs can differ. The neighbour lists stay valid
            // because they were built on the welded indices.
            corners[size_t(f) * 3 + k] = {p[k].x, p[k].y, p[k].z, layerColours[best]};
            indices[size_t(f) * 3 + k] = uint32_t(f) * 3 + uint32_t(k);
        }
    }
    positions.swap(corners);
    vertexCount = faceCount * 3;
}

bool CUVGenerator::Test2dTriangleIntersection(int f, int g) {
    // The 0.1 tolerance is in projection units and treats points near an edge's line as lying on
    // it.
    auto side = [](const float* a, const float* b, const float* q) {
        const float value = Cross2(b[0] - a[0], b[1] - a[1], q[0] - a[0], q[1] - a[1]);
        return value > 0.1f ? 1 : value < -0.1f ? -1 : 0;
    };
    auto separatedBy = [&side](const FaceInfo& t, const FaceInfo& other) {
        for (int e = 0; e < 3; ++e) {
            const float* a = t.uv[e];
            const float* b = t.uv[(e + 1) % 3];
            const int s = side(a, b, t.uv[(e + 2) % 3]);
            bool apart = true;
            // An edge separates the triangles when every corner of other lies opposite t's third
            // corner or within the tolerance of the line. So triangles that share an edge do not
            // count as overlapping.
            for (int k = 0; k < 3 && apart; ++k) apart = s * side(a, b, other.uv[k]) <= 0;
            if (apart) return true;
        }
        return false;
    };
    // This is a separating-axis test over the six edges. It answers true only when no edge of
    // either triangle separates them, that is, when the projections overlap.
    return !separatedBy(faceInfo[f], faceInfo[g]) && !separatedBy(faceInfo[g], faceInfo[f]);
}

int CUVGenerator::ProcessTriangles(unsigned char layer, LayerInfo& info) {
    std::vector<int> ofLayer;
    for (int f = 0; f < faceCount; ++f) {
        FaceInfo& fi = faceInfo[f];
        if (fi.layer != layer) continue;
        fi.processed = 0;
        for (int k = 0; k < 3; ++k) {
            const D3DXVECTOR3 p = PositionOf(positions[indices[size_t(f) * 3 + k]]);
            // u is the distance along secondAxis and v the distance along refAxis. Both stay in
            // mesh units until ProcessGroup scales them.
            fi.uv[k][0] = D3DXVec3Dot(&p, &info.secondAxis);
            fi.uv[k][1] = D3DXVec3Dot(&p, &info.refAxis);
        }
        ofLayer.push_back(f);
    }

    struct TChart {
        int parent = -1;
        int overflow = -1;
        std::vector<int> faces;
    };
    std::vector<TChart> charts;
    // The face is tested against every face in the chart, so growing a chart costs time quadratic
    // in its size.
    auto accepts = [&](int chart, int f) {
        for (int g : charts[chart].faces)
            if (Test2dTriangleIntersection(f, g)) return false;
        return true;
    };
    std::deque<std::pair<int, int>> queue;  // face, tentative chart
    for (int seed : ofLayer) {
        if (faceInfo[seed].processed) continue;
        faceInfo[seed].processed = 1;
        charts.emplace_back();
        queue.emplace_back(seed, int(charts.size()) - 1);
        while (!queue.empty()) {
            // This is a breadth-first flood from each unprocessed seed over edge and corner
            // neighbours of the same layer. The tentative chart is the one the face's discoverer
            // went into.
            const auto [f, tentative] = queue.front();
            queue.pop_front();
            int chosen = -1;
            int c = tentative;
            // Tries the tentative chart, then its ancestors. If none accepts the face, c is left
            // at the root.
            for (; chosen < 0; c = charts[c].parent) {
                if (accepts(c, f)) chosen = c;
                if (charts[c].parent < 0) break;
            }
            // Follows the root's chain of overflow charts and makes a new one at the end. An empty
            // chart accepts any face, so the loop always ends and no chart stays empty.
            while (chosen < 0) {
                if (charts[c].overflow < 0) {
                    charts.emplace_back();
                    charts.back().parent = c;
                    charts[c].overflow = int(charts.size()) - 1;
                }
                c = charts[c].overflow;
                if (accepts(c, f)) chosen = c;
            }
            charts[chosen].faces.push_back(f);
            faceInfo[f].chart = chosen;
            // Neighbours are marked when they are queued, so each face is placed once, starting
            // from the chart this face went into.
            for (const std::vector<int>* list : {&faceInfo[f].edgeNeighbours, &faceInfo[f].cornerNeighbours})
                for (int g : *list) {
                    FaceInfo& gi = faceInfo[g];
                    if (gi.layer != layer || gi.processed) continue;
                    gi.processed = 1;
                    queue.emplace_back(g, chosen);
                }
        }
    }

    // The count includes overflow charts. Each of them holds a face, so every bound below ends up
    // finite.
    info.chartCount = static_cast<int>(charts.size());
    info.chartMin.assign(charts.size(), D3DXVECTOR2(FLT_MAX, FLT_MAX));
    info.chartMax.assign(charts.size(), D3DXVECTOR2(-FLT_MAX, -FLT_MAX));
    for (int f : ofLayer) {
        const FaceInfo& fi = faceInfo[f];
        for (const float* uv : fi.uv) {
            D3DXVECTOR2& lo = info.chartMin[fi.chart];
            D3DXVECTOR2& hi = info.chartMax[fi.chart];
            lo = D3DXVECTOR2(std::min(lo.x, uv[0]), std::min(lo.y, uv[1]));
            hi = D3DXVECTOR2(std::max(hi.x, uv[0]), std::max(hi.y, uv[1]));
        }
    }
    return info.chartCount;
}

void CUVGenerator::ProcessGroup(int layer, int textureWidth, int textureHeight) {
    LayerInfo& info = layers[layer];
    if (info.chartCount == 0) return;
    const float texelU = 1.0f / float(textureWidth), texelV = 1.0f / float(textureHeight);
    // Splits the width into columns with 2-texel margins. With 256 texels a column is (1 - 12/256)
    // * 0.2 = 0.190625 wide, layer 1 starts at 2/256 + 0.190625 + 2/256 = 0.20625, and layer 4
    // ends at 1 - 2/256.
    const float column = (1 - 12 * texelU) * 0.2f;
    const float x0 = 2 * texelU + (column + 2 * texelU) * float(layer);
    float widest = 0, heights = 0;
    for (int c = 0; c < info.chartCount; ++c) {
        widest = std::max(widest, info.chartMax[c].x - info.chartMin[c].x);
        heights += info.chartMax[c].y - info.chartMin[c].y;
    }
    // Charts without width or height collapse to a line or a point.
    const float sx = widest > 0 ? column / widest : 0;
    // Charts are stacked down the column with a 2-texel gap before the first and after each one.
    // The height left after those n + 1 gaps is shared in proportion to the charts' heights, so
    // the last chart ends 2 texels before 1. x and y are scaled separately, so a chart's aspect
    // ratio is not kept.
    const float sy = heights > 0 ? (1 - float(2 * info.chartCount + 2) * texelV) / heights : 0;

    // Faces are grouped by chart, in face order.
    std::vector<std::vector<int>> facesOf(static_cast<size_t>(info.chartCount));
    for (int f = 0; f < faceCount; ++f)
        if (faceInfo[f].layer == layer) facesOf[faceInfo[f].chart].push_back(f);
    float y = 2 * texelV;
    for (int c = 0; c < info.chartCount; ++c) {
        const D3DXVECTOR2 lo = info.chartMin[c];
        const float width = info.chartMax[c].x - lo.x, height = info.chartMax[c].y - lo.y;
        for (int f : facesOf[c])
            for (float* uv : faceInfo[f].uv) {
                uv[0] = x0 + sx * (uv[0] - lo.x);
                uv[1] = y + sy * (uv[1] - lo.y);
            }
        // The bounds become the chart's rectangle in texture space, which RenderBoundaries draws.
        info.chartMin[c] = D3DXVECTOR2(x0, y);
        info.chartMax[c] = D3DXVECTOR2(x0 + sx * width, y + sy * height);
        y += sy * height + 2 * texelV;
    }
}

// Returns the copy of vertex whose stored UV equals (u, v) exactly. It takes the first unused copy
// in the vertex's chain, or appends a split copy. A next of 0 ends a chain, since splits get
// indices from nVertices upward.
int CUVGenerator::AddVertex(int vertex, float u, float v, unsigned long group) {
    int i = vertex;
    while (records[i].used) {
        float stored[2];
        std::memcpy(stored, work.data() + size_t(i) * outStride + uvOffset, sizeof stored);
        if (stored[0] == u && stored[1] == v) break;
        if (records[i].next == 0) {
            const int split = vertexCounter++;
            records.emplace_back();
            // work may reallocate here, so data() is read again for each copy. The split starts as
            // a full copy of the vertex, and its UV is overwritten below.
            work.resize(size_t(vertexCounter) * outStride);
            std::memcpy(work.data() + size_t(split) * outStride, work.data() + size_t(i) * outStride,
                        size_t(outStride));
            records[i].next = split;
        }
        i = records[i].next;
    }
    if (!records[i].used) {
        const float uv[2] = {u, v};
        std::memcpy(work.data() + size_t(i) * outStride + uvOffset, uv, sizeof uv);
        records[i].used = 1;
    }
    // A vertex shared by faces of several groups keeps the last group that used it.
    records[i].group = static_cast<int>(group);
    return i;
}

void CUVGenerator::CreateNewVertices(char** outVertices, int& outCount, const char* vertices, int nVertices,
                                     int vertexSize, TFace* faces, TMatGroup* groups, int groupCount) {
    uvOffset = vertexSize;
    // Each output vertex is the input vertex followed by two floats of UV.
    outStride = vertexSize + 8;
    work.assign(size_t(nVertices) * outStride, 0);
    for (int i = 0; i < nVertices; ++i)
        std::memcpy(work.data() + size_t(i) * outStride, vertices + size_t(i) * vertexSize, size_t(vertexSize));
    records.assign(static_cast<size_t>(nVertices), TVertexRecord{});
    vertexCounter = nVertices;

    // Faces are visited in group order, so group g owns the run of groups[g].tris faces that
    // follows the earlier groups' runs.
    int face = 0;
    for (int g = 0; g < groupCount; ++g)
        for (uint32_t t = 0; t < groups[g].tris; ++t, ++face)
            for (int k = 0; k < 3; ++k) {
                const float* uv = faceInfo[face].uv[k];
                faces[face].v[k] = static_cast<uint16_t>(AddVertex(faces[face].v[k], uv[0], uv[1], uint32_t(g)));
            }
    // Faces after the groups' runs belong to no group and keep their corners.

    if (!DV_RCHECK(kTrivialError, vertexCounter <= 65536, "UV generator: ", vertexCounter,
                   " vertices do not fit 16-bit indices")) {
        // The outputs keep the null and zero set at the start.
        work.clear();
        records.clear();
        return;
    }

    std::vector<int> order(static_cast<size_t>(vertexCounter));
    std::iota(order.begin(), order.end(), 0);
    // A single group keeps its vertexStart and covers every vertex in creation order.
    if (groupCount == 1) {
        groups[0].vertexCount = uint32_t(vertexCounter);
    } else {
        // By group; vertices no face uses go last.
        auto groupOf = [this](int i) { return records[i].group < 0 ? INT32_MAX : records[i].group; };
        // stable_sort keeps creation order within each group. position below is the inverse map
        // from old to new index, used to renumber the faces.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return groupOf(a) < groupOf(b); });
        std::vector<int> position(order.size());
        for (size_t k = 0; k < order.size(); ++k) position[order[k]] = int(k);
        // Each group's range runs from the lowest to the highest index its
        // faces use (a vertex shared with a later group lies in that group's block).
        face = 0;
        for (int g = 0; g < groupCount; ++g) {
            int lowest = INT32_MAX, highest = -1;
            for (uint32_t t = 0; t < groups[g].tris; ++t, ++face)
                for (uint16_t& v : faces[face].v) {
                    v = static_cast<uint16_t>(position[v]);
                    lowest = std::min(lowest, int(v));
                    highest = std::max(highest, int(v));
                }
            // A group with no faces gets an empty range that starts where the previous group's
            // range ends, or at 0.
            groups[g].vertexStart =
                highest < 0 ? (g ? groups[g - 1].vertexStart + groups[g - 1].vertexCount : 0) : uint32_t(lowest);
            groups[g].vertexCount = highest < 0 ? 0 : uint32_t(highest - lowest + 1);
        }
        for (; face < faceCount; ++face)
            for (uint16_t& v : faces[face].v) v = static_cast<uint16_t>(position[v]);
    }
    // The buffer comes from new[], so the caller frees it with delete[]. The vertices are gathered
    // in the sorted order.
    char* out = new char[size_t(vertexCounter) * outStride];
    for (int k = 0; k < vertexCounter; ++k)
        std::memcpy(out + size_t(k) * outStride, work.data() + size_t(order[k]) * outStride, size_t(outStride));
    *outVertices = out;
    outCount = vertexCounter;
    work.clear();
    records.clear();
}

long CUVGenerator::Render() {
    IDirect3DDevice9* d = ei.pd3dDevice;
    // Needs a device and the corners made by GenerateFaceVertices, one position per face corner.
    if (!d || faceInfo.empty() || positions.size() < faceInfo.size() * 3) return 0;
    // Built once per layout, since GenerateUV clears it. Each corner's UV is scaled by 100, laid
    // flat at z = 0 and tinted by its face's layer.
    if (layoutVertices.empty())
        for (const FaceInfo& f : faceInfo)
            for (const float* uv : f.uv) layoutVertices.push_back({uv[0] * 100, uv[1] * 100, 0, layerColours[f.layer]});
    if (ei.mats) ei.mats->DisableTextures();
    d->SetTransform(D3DTS_WORLD, &identityMatrix);
    d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    const UINT corners = UINT(faceInfo.size() * 3);
    // Both arrays list corners in face order, so the same f*3+k indices draw the flat layout and
    // the mesh.
    for (const std::vector<TPosition>* v : {&layoutVertices, &positions})
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, corners, UINT(faceInfo.size()), indices.data(), D3DFMT_INDEX32,
                                  v->data(), sizeof(TPosition));
    d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    for (LayerInfo& layer : layers) RenderBoundaries(layer, 100, 0);
    const D3DXVECTOR3 square[4] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    // Outlines the unit texture square at the same scale of 100.
    for (int i = 0; i < 4; ++i) Render3DLine(square[i], square[(i + 1) % 4], 0xFFFFFFFF);
    return 0;
}

void CUVGenerator::RenderBoundaries(LayerInfo& layer, float scale, float z) {
    for (int c = 0; c < layer.chartCount; ++c) {
        // Each chart's bounds are rectangles in texture space once ProcessGroup has run.
        const D3DXVECTOR2 lo = layer.chartMin[c] * scale, hi = layer.chartMax[c] * scale;
        const D3DXVECTOR3 r[4] = {{lo.x, lo.y, z}, {hi.x, lo.y, z}, {hi.x, hi.y, z}, {lo.x, hi.y, z}};
        for (int i = 0; i < 4; ++i) Render3DLine(r[i], r[(i + 1) % 4], 0xFF808080);
    }
}
