#pragma once

// Small 3D scenes for the demo data: meshes of boxes, cylinders, cones,
// roofs, blobs and rings with their normals and texture coordinates,
// materials with procedural pictures, and their scene files. The zones'
// pictures are rendered from such scenes (ZoneRender), the world map's
// blocks, the fight's arena and the items lying in the zones are written
// from them.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine3D/nodes/GroupMeshNode.h"
#include "platform/d3d/d3dx9math.h"
#include "engine3D/core/NodeLoader.h"

namespace scenekit {

// 0xAARRGGBB from 0..255 values (clamped).
uint32_t Argb(int a, int r, int g, int b);
// A colour scaled by f (alpha kept).
uint32_t Shade(uint32_t argb, float f);
// The channels of a and b mixed by t (0: a, 1: b).
uint32_t Mix(uint32_t a, uint32_t b, float t);

// A small integer hash and value noise that repeats every `period` lattice
// cells (the pictures tile).
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed);
float Noise(float x, float y, int period, uint32_t seed);
// Octaves of Noise, each twice as fine and half as strong; 0..1.
float Fractal(float x, float y, int period, int octaves, uint32_t seed);

// A picture of width x height pixels, rows from the top.
struct TPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};
TPicture Picture(int width, int height, const std::function<uint32_t(int, int)>& colour);
// A 32-bit top-down TGA file of the picture.
std::vector<char> Tga(const TPicture& picture);

// The demo's tiling pictures by name ("kamen", "dlazba" ...): each a square
// of `side` pixels that repeats seamlessly.
TPicture Texture(const std::string& name, int side);
// The names Texture knows.
const std::vector<std::string>& TextureNames();

struct TVertex {
    D3DXVECTOR3 pos{0, 0, 0};
    D3DXVECTOR3 normal{0, 0, 1};
    float u = 0, v = 0;
};

// A material: its name in scene files, the engine script it names, its
// colour and its picture (a Texture name, or empty).
struct TMaterial {
    std::string name;
    std::string script = "diffuse";
    D3DXVECTOR3 diffuse{1, 1, 1};
    std::string texture;
};

// What a part of a zone's scene does besides being seen.
enum EPart : uint8_t {
    kGround = 0,  // walked on; hides nobody
    kSolid = 1,   // stands up: hides what is behind it and casts a shadow
    kFlat = 2,    // lies on the ground: casts no shadow, hides nobody
};

struct TMesh {
    std::string name;
    uint32_t material = 0;
    std::vector<TVertex> verts;
    std::vector<TFace> faces;
    EPart part = kSolid;
    // Parts of one thing (a house, a tree) share an object number, which
    // groups them into obstacles; 0 for none.
    int object = 0;
};

// Geometry appended to a mesh; texture coordinates run over the world with
// one repeat every `tile` inches (u along the surface, v downwards).
// Faces are clockwise seen from outside, as the engine culls.
void AddTriangle(TMesh& mesh, const TVertex& a, const TVertex& b, const TVertex& c);
// A flat quad a-b-c-d (in order round it), its normal facing `outward`.
void AddQuad(TMesh& mesh, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXVECTOR3& d,
             float tile);
// An axis-aligned box between two corners; without the bottom face.
void AddBox(TMesh& mesh, const D3DXVECTOR3& low, const D3DXVECTOR3& high, float tile, bool bottom = false);
// A box turned about z by `angle` around its base's middle at `base`.
void AddTurnedBox(TMesh& mesh, const D3DXVECTOR3& base, float sx, float sy, float sz, float angle, float tile);
// An upright cylinder (or a cone frustum with two radii) of `sides` faces,
// smooth, with its top capped when asked.
void AddCylinder(TMesh& mesh, const D3DXVECTOR3& base, float radius, float topRadius, float height, int sides,
                 float tile, bool cap = true);
// A cylinder along a segment (a beam, a branch, a log).
void AddTube(TMesh& mesh, const D3DXVECTOR3& from, const D3DXVECTOR3& to, float radius, int sides, float tile);
// A blob: a sphere of `radius` squashed by `squash` in z, its surface
// pushed in and out by noise of that strength (0..1).
void AddBlob(TMesh& mesh, const D3DXVECTOR3& centre, float radius, float squash, float roughness, uint32_t seed,
             float tile, int rings = 9, int segments = 14);
// A gable roof over x0..x1 by y0..y1 at height z with its ridge along x
// (alongX) or y, `rise` above z; the gable ends closed.
void AddGableRoof(TMesh& mesh, float x0, float y0, float x1, float y1, float z, float rise, bool alongX, float tile);
// A four-sided pyramid roof over the rectangle.
void AddPyramid(TMesh& mesh, float x0, float y0, float x1, float y1, float z, float rise, float tile);
// A ring lying on the ground (a torus) of the two radii.
void AddTorus(TMesh& mesh, const D3DXVECTOR3& centre, float radius, float thickness, int sides, int rings);
// A flat disc facing up.
void AddDisc(TMesh& mesh, const D3DXVECTOR3& centre, float radius, int sides, float tile);

// Every vertex through the matrix (normals turned with it).
void Transform(TMesh& mesh, const D3DXMATRIX& m);

struct TScene {
    std::vector<TMaterial> materials;
    // A deque: a mesh made stays where it is while more are made.
    std::deque<TMesh> meshes;
    // A material's index, added when new (by name).
    uint32_t Material(const std::string& name, const std::string& texture, const D3DXVECTOR3& diffuse = {1, 1, 1},
                      const std::string& script = "diffuse");
    // A new empty mesh of that material, part and object.
    TMesh& Mesh(const std::string& name, uint32_t material, EPart part = kSolid, int object = 0);
    int NextObject() { return ++objects; }

private:
    int objects = 0;
};

// The scene as a scene file's records: the materials named "name (mtl=script)"
// with their pictures as "<texture>.tga", a root node of that name holding
// one mesh node per mesh (meshes of one name and material merged).
scenefile::TScene SceneRecords(const TScene& scene, const std::string& rootName);
// The pictures the scene's materials name, as file name -> TGA bytes, each
// `side` pixels square.
std::map<std::string, std::vector<char>> TextureFiles(const TScene& scene, int side);
// A mesh's type data for a scene file's mesh node.
std::vector<char> MeshRecord(const TMesh& mesh, uint32_t material);

}  // namespace scenekit
