#pragma once

// The seam between the device and a translator of shader tokens to GLSL.
//
// A program is made of a vertex stage and a fragment stage. Each is either the
// device's fixed-function code or a translated shader; the device wraps either
// in the same interface:
//
// Vertex stage, inputs: the vertex attributes, at AttributeLocation(usage, index).
//   Outputs it writes (all vec4 unless said):
//     dvPosition   position in Direct3D clip space (x, y, z in -w..w, -w..w, 0..w)
//     dvColor0     diffuse colour, dvColor1 specular colour (0..1)
//     dvTex[8]     texture coordinates
//     dvFog        float, the vertex fog factor (1 = no fog)
//     dvPointSize  float, point size in pixels
//   The device then maps dvPosition to OpenGL (pixel centres, y and depth range).
//   uniform vec4 dvVSConst[256] receives the vertex shader constants when declared.
//
// Fragment stage, inputs: dvColor0, dvColor1, dvTex[8] as above; samplers
//   dvSampler0 ... dvSampler15 (sampler2D, samplerCube or sampler3D as the
//   translation input says), declared by the translation.
//   Output it writes: vec4 dvOut, the colour before alpha test and fog.
//   uniform vec4 dvPSConst[32] receives the pixel shader constants when declared;
//   uniform vec4 uBumpMatrix[8] (00, 01, 10, 11) and uBumpLuminance[8] (scale,
//   offset) receive each stage's bump-mapping states when declared.
//
// The translation's `declarations` go at global scope, its `body` inside main().

#include "platform/d3d/d3d9types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dv::gl {

enum class SamplerKind : uint8_t { None, Texture2D, Cube, Volume };

struct ShaderTranslationInput {
    bool pixel = true;
    const std::vector<DWORD>* tokens = nullptr;  // from the version token to the end token
    std::array<SamplerKind, 16> samplers{};      // what is bound to each sampler at the draw
    // Per texture stage: 0, or the component (1 = x ... 4 = w) that divides the
    // stage's coordinates (D3DTTFF_PROJECTED), for the versions that honour it.
    std::array<uint8_t, 8> projected{};
};

struct ShaderTranslation {
    std::string declarations;
    std::string body;
};

// Fills `out` and answers true, or answers false with a reason in `error`; the
// device then draws that stage with its fixed-function code and logs the reason once.
using ShaderTranslator = bool (*)(const ShaderTranslationInput& input, ShaderTranslation& out, std::string& error);

// One translator for every device; null removes it (shaders then draw as fixed function).
void SetShaderTranslator(ShaderTranslator translator);
ShaderTranslator GetShaderTranslator();

// The attribute location of a vertex element (D3DDECLUSAGE_*, usage index), or -1
// when the device has no slot for it.
int AttributeLocation(BYTE usage, BYTE usageIndex);

}  // namespace dv::gl
