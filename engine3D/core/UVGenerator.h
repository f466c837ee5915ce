#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

struct TFace;
struct TMatGroup;

// Lays a mesh out in one texture: every face is projected along one of five
// directions (up, down, three horizontal ones 120 degrees apart), faces grow
// into charts over shared vertices without overlapping within a chart, and
// the charts of each direction are stacked in one of five columns with gaps
// of two texels. Vertices that need different coordinates are split.
class DV_EXPORT CUVGenerator {
public:
    struct LayerInfo {
        D3DXVECTOR3 direction;
        D3DXVECTOR3 refAxis;
        D3DXVECTOR3 secondAxis;  // direction x refAxis
        int chartCount = 0;
        std::vector<D3DXVECTOR2> chartMin;
        std::vector<D3DXVECTOR2> chartMax;
    };
    struct FaceInfo {
        std::vector<int> edgeNeighbours;    // faces sharing two or three welded vertices
        std::vector<int> cornerNeighbours;  // faces sharing exactly one
        uint8_t layer = 0;
        uint8_t processed = 0;
        int chart = 0;
        float uv[3][2] = {};
    };
    struct TPosition {
        float x, y, z;
        uint32_t value;  // the layer colour of a face corner
    };

    static constexpr int layerCount = 5;
    static const uint32_t layerColours[layerCount];

    // The whole run. vertices: vertexCount records of vertexSize bytes, the
    // position first; faces and groups as mesh nodes keep them. *outVertices
    // becomes a new array (freed by the caller with delete[]) of outCount
    // records of vertexSize + 8 bytes: the input bytes and the new u, v. The
    // faces are rewritten to output indices and the groups' ranges updated.
    // Bad input (an index past the vertices, no group, a group past the faces,
    // more than 65536 output vertices) is reported and gives no output.
    void GenerateUV(char** outVertices, int& outCount, const char* vertices, int vertexCount, int vertexSize,
                    TFace* faces, int faceCount, TMatGroup* groups, int groupCount, int textureWidth,
                    int textureHeight);

    // Draws the layout for inspection; 0.
    long Render();
    // One layer's chart rectangles.
    void RenderBoundaries(LayerInfo& layer, float scale, float z);

    const std::vector<FaceInfo>& Faces() const { return faceInfo; }
    const LayerInfo& Layer(int i) const { return layers[i]; }

protected:
    void RemoveVertices(const char* vertices, int count, int size, const TFace* faces, int nFaces);
    void GenerateFaceNeighbours();
    void GenerateFaceVertices(float angle);
    int ProcessTriangles(unsigned char layer, LayerInfo& info);
    void ProcessGroup(int layer, int textureWidth, int textureHeight);
    void CreateNewVertices(char** outVertices, int& outCount, const char* vertices, int vertexCount, int vertexSize,
                           TFace* faces, TMatGroup* groups, int groupCount);
    // The projected faces f and g overlap (a tolerance of 0.1 counts as apart).
    bool Test2dTriangleIntersection(int f, int g);
    int AddVertex(int vertex, float u, float v, unsigned long group);

    std::vector<FaceInfo> faceInfo;
    LayerInfo layers[layerCount];
    int vertexCount = 0;
    int faceCount = 0;
    std::vector<TPosition> positions;
    std::vector<uint32_t> indices;  // three per face
    std::vector<TPosition> layoutVertices;

    // Per output vertex: whether it holds coordinates, its split copy (0 none)
    // and the group of the last face corner that took it.
    struct TVertexRecord {
        uint8_t used = 0;
        int next = 0;
        int group = -1;
    };
    std::vector<TVertexRecord> records;
    int vertexCounter = 0;
    int outStride = 0;
    std::vector<char> work;
    int uvOffset = 0;
};
