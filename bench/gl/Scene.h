#pragma once

// The scene both sides of the draw benchmarks show: N textured, lit spheres on
// a grid at 1024 x 768, one draw each, lit by a sun and a point lamp. The
// OpenGL device and the plain OpenGL program take every number from here.

#include <cmath>
#include <cstdint>
#include <vector>

namespace glbench {

constexpr int kWidth = 1024, kHeight = 768;
constexpr uint32_t kClearColour = 0xFF203040;  // 0xAARRGGBB
constexpr int kTextureSize = 64;

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    int triangles = 0;
};

// A sphere of grid x grid quads: (grid + 1)^2 vertices, 2 grid^2 triangles,
// clockwise as seen from outside.
inline Mesh Sphere(int grid, float radius) {
    Mesh m;
    for (int i = 0; i <= grid; ++i)
        for (int j = 0; j <= grid; ++j) {
            float theta = 3.14159265f * float(i) / float(grid), phi = 2 * 3.14159265f * float(j) / float(grid);
            float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            m.vertices.push_back(
                {x * radius, y * radius, z * radius, x, y, z, float(j) / float(grid), float(i) / float(grid)});
        }
    for (int i = 0; i < grid; ++i)
        for (int j = 0; j < grid; ++j) {
            auto a = uint16_t(i * (grid + 1) + j), b = uint16_t(a + 1), c = uint16_t(a + grid + 1), d = uint16_t(c + 1);
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
    m.triangles = 2 * grid * grid;
    return m;
}

// A checker of two colours, 0xAARRGGBB, top row first.
inline std::vector<uint32_t> Checker() {
    std::vector<uint32_t> pixels(size_t(kTextureSize) * kTextureSize);
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
            pixels[size_t(y) * kTextureSize + size_t(x)] = ((x ^ y) & 8) ? 0xFFE0C080 : 0xFF406080;
    return pixels;
}

// Where draw i puts its sphere: 20 x 20 per layer, layers further back.
inline void Place(int i, float& x, float& y, float& z) {
    x = float(i % 20) * 2.5f - 24.f;
    y = float(i / 20 % 20) * 2.f - 19.f;
    z = float(i / 400) * 3.f;
}

// Row-vector 4 x 4 matrices, as the device takes them.
struct Matrix {
    float m[4][4];
};

inline Matrix Translation(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

inline Matrix View() { return Translation(0, 0, 30); }

// Left-handed perspective, depth 0..1.
inline Matrix Projection() {
    float f = 1.f / std::tan(0.5f), n = 1.f, far = 100.f;
    return {{{f * 0.75f, 0, 0, 0}, {0, f, 0, 0}, {0, 0, far / (far - n), 1}, {0, 0, -n * far / (far - n), 0}}};
}

inline Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Lighting: a white material, a global ambient, a sun and a point lamp (no specular).
struct Colour {
    float r, g, b;
};
constexpr Colour kMaterialDiffuse = {1, 1, 1}, kMaterialAmbient = {0.2f, 0.2f, 0.2f};
constexpr uint32_t kAmbient = 0xFF404040;
constexpr Colour kSunColour = {1, 0.9f, 0.8f};
constexpr float kSunDirection[3] = {0.3f, -0.8f, 0.5f};
constexpr Colour kLampColour = {0.5f, 0.5f, 1};
constexpr float kLampPosition[3] = {0, 2, 0};
constexpr float kLampRange = 50, kLampAttenuation[3] = {0, 0.2f, 0};

}  // namespace glbench
