#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/CharacterWorld.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/lights.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/DirLoader.h"

class CZoneLayer;
struct IDirect3DTexture9;
struct TZoneVideoLayer;

constexpr int kZoneNodeType = 50;
constexpr uint32_t kZoneCamHeaderBytes = 34;
constexpr uint32_t kZoneCamTransformBytes = 56;
constexpr uint32_t kZoneMaxLights = 8;

// The zone node file (".cam") as it lies on disk. The camera and the lights
// are the engine's own records, kept as bytes.
struct TZoneCamFile {
    std::vector<char> header = std::vector<char>(kZoneCamHeaderBytes, 0);
    std::string nodeName;
    std::vector<char> transform = std::vector<char>(kZoneCamTransformBytes, 0);
    std::vector<char> camera;
    // A light count of 9 or more (unsigned) ends the file's useful part: it is
    // kept here and nothing after it is read or written.
    uint32_t refusedLightCount = 0;
    std::vector<std::vector<char>> lights;
    std::vector<std::string> materials;
    struct TVertex {
        float x = 0, y = 0, z = 0;
    };
    std::vector<TVertex> vertices;
    std::vector<std::array<uint16_t, 3>> faces;
    std::vector<uint8_t> faceMaterials;  // one per face
    std::vector<std::array<uint16_t, 2>> edges;
};

// Reads a zone node file; a damaged one (a count, record or index that does
// not fit the data) throws CRuntimeError naming the file.
TZoneCamFile ReadZoneCamFile(const char* data, size_t size, const std::string& fileName);
std::vector<char> WriteZoneCamFile(const TZoneCamFile& file);

// The scene node of a loaded zone: the zone camera and lights, the walk mesh
// and its queries, scrolling of the images larger than the screen and the
// two drawing passes around the rest of the scene.
class CDornvalezoneNode : public CSceneNode, public ICharacterZoneNode {
public:
    struct TWalkVertex {
        float x, y, z;
        uint32_t colour;
    };
    static constexpr uint32_t walkVertexFvf = 0x002 | 0x040;  // XYZ | DIFFUSE

    CDornvalezoneNode();
    ~CDornvalezoneNode() override;

    CSceneNode* CreateNew() override { return new CDornvalezoneNode; }
    int GetType() override { return kZoneNodeType; }
    std::string GetTypeInString() override { return "DORNVALEZONE_NODE"; }
    bool GetRayIntersection(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir) override;
    HRESULT Preprocess() override;
    HRESULT Render(int mode) override;

    // A missing file (invalid handle) is ignored; an unreadable or damaged
    // one throws CRuntimeError.
    void LoadCam(Handle fh);
    // The same from bytes already in memory.
    void LoadCamFromMemory(const char* data, size_t size, const std::string& fileName);

    // ICharacterZoneNode
    float GetHeight(float x, float y, int32_t& face) override;
    std::string GetFaceMaterial(int32_t face) override;
    void SetHeightField(float z) override { lastHeight = z; }
    D3DXVECTOR2 ScreenToWorldDirection(const D3DXVECTOR2& direction) override;
    const std::vector<TWalkEdge>& GetBoundaryEdges() override { return boundaryEdges; }

    void SetFollowNode(CSceneNode* node);
    void UpdateScroll();
    void UpdateZoom();

    // Image layers and obstacles (ZoneLayers.cpp).
    CZoneLayer& RenderLayer() { return *renderLayer; }
    CZoneLayer& AddBackLayer(int32_t width, int32_t height, bool mirrored);
    CZoneLayer& AddForeLayer(int32_t width, int32_t height, bool mirrored);
    const std::vector<std::unique_ptr<CZoneLayer>>& BackLayers() const { return backLayers; }
    const std::vector<std::unique_ptr<CZoneLayer>>& ForeLayers() const { return foreLayers; }
    // The background pass starts with a layer that covers the screen, drawn
    // without blending (the engine's transparent pass starts with it off):
    // nothing the solid pass drew before it shows.
    bool BackgroundHidesSolidPass() const;
    HRESULT LoadObstacles(Handle fh);
    HRESULT LoadObstaclesFromMemory(const char* data, size_t size, const std::string& fileName);
    void DrawObstacles();
    // Pieces of mask m, four pre-transformed vertices each.
    size_t ObstacleMaskCount() const { return obstacleMasks.size(); }
    size_t ObstaclePieceCount(size_t m) const { return obstacleMasks[m].quads.size() / 24; }

    // The zone's video layers, whose playing ones the background pass draws
    // over the render layer; null for none. The zone keeps them.
    void SetVideoLayers(std::vector<TZoneVideoLayer>* layers) { videoLayers = layers; }

    CCameraDescent& Camera() { return *camera; }
    float ZoomX() const { return zoomX; }
    float ZoomY() const { return zoomY; }
    float ScrollX() const { return scrollX; }
    float ScrollY() const { return scrollY; }
    float ScrollOffsetX() const { return offsetX; }
    float ScrollOffsetY() const { return offsetY; }
    size_t LightCount() const { return lights.size(); }
    CLight& Light(size_t i) { return *lights[i]; }
    const std::vector<std::string>& MaterialNames() const { return materialNames; }
    int32_t NoWalkMaterial() const { return noWalk; }
    const std::vector<TWalkVertex>& Vertices() const { return vertices; }
    size_t FaceCount() const { return faces.size(); }
    const std::array<uint16_t, 3>& Face(size_t face) const { return faces[face]; }
    const std::array<int32_t, 3>& Neighbours(size_t face) const { return neighbours[face]; }
    D3DXVECTOR2 GroundForward() const { return groundU; }
    D3DXVECTOR2 GroundLeft() const { return groundL; }

private:
    void ClearWalkMesh();
    void ComputeNeighbours();
    void DrawBackground();
    void ReleaseObstacles();

    struct TObstacleMask {
        IDirect3DTexture9* texture = nullptr;
        std::vector<float> quads;  // 6 floats per vertex, 4 vertices per piece
    };

    std::unique_ptr<CCameraDescent> camera;
    CSceneNodeHandle follow;
    float zoomX = 1, zoomY = 1;
    float offsetX = 0, offsetY = 0;
    float scrollX = 0, scrollY = 0;
    D3DXVECTOR2 groundU{0, 1};
    D3DXVECTOR2 groundL{-1, 0};
    std::vector<std::unique_ptr<CLight>> lights;
    std::vector<std::string> materialNames;
    int32_t noWalk = -1;
    std::vector<TWalkVertex> vertices;
    std::vector<std::array<uint16_t, 3>> faces;
    std::vector<uint8_t> faceMaterials;
    std::vector<std::array<int32_t, 3>> neighbours;
    std::vector<std::array<float, 4>> inverse;  // m11 m12 m21 m22
    std::vector<bool> degenerate;
    std::vector<std::array<uint16_t, 2>> edges;
    std::vector<TWalkEdge> boundaryEdges;
    float lastHeight = 0;
    uint32_t frameMark = UINT32_MAX;
    bool secondPass = false;

    std::unique_ptr<CZoneLayer> renderLayer;
    std::vector<std::unique_ptr<CZoneLayer>> foreLayers;
    std::vector<std::unique_ptr<CZoneLayer>> backLayers;
    std::vector<TObstacleMask> obstacleMasks;
    std::vector<float> obstacleBatch;  // a mask's pieces on screen, as one triangle list
    std::vector<TZoneVideoLayer>* videoLayers = nullptr;
};
