#pragma once

// The fixed-function pipeline as generated GLSL: the key that holds every state
// a generated program depends on, and the code made from it.

#include "platform/gl/ShaderStage.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace dv::gl {

constexpr int kStageCount = 8;
constexpr int kLightCount = 8;

enum class TexGen : uint8_t { PassThru, CameraNormal, CameraPosition, CameraReflection, SphereMap };

// Compared and hashed as bytes: always start from a zeroed key.
struct FixedKey {
    // Vertex stage.
    uint8_t pretransformed = 0;  // XYZRHW positions
    uint8_t hasNormal = 0, hasDiffuse = 0, hasSpecular = 0, hasPointSize = 0;
    uint8_t texSize[8] = {};  // components of each texture-coordinate set, 0 when absent
    uint8_t lighting = 0, normalize = 0, localViewer = 0, specular = 0;
    uint8_t lightType[kLightCount] = {};  // D3DLIGHTTYPE of each enabled light, 0 past the last
    uint8_t diffuseSource = 0, ambientSource = 0, specularSource = 0,
            emissiveSource = 0;  // 0 material, 1 diffuse, 2 specular
    uint8_t vertexFog = 0;       // D3DFOGMODE computed per vertex, 0 when not
    uint8_t rangeFog = 0;
    uint8_t pointScale = 0;

    // Texture stages, up to the first whose colour operation is disabled.
    struct Stage {
        uint8_t colorOp = 0, colorArg[3] = {}, alphaOp = 0, alphaArg[3] = {}, result = 0;
        uint8_t texture = 0;     // SamplerKind of the bound texture
        uint8_t coordIndex = 0;  // texture-coordinate set
        uint8_t texGen = 0;      // TexGen
        uint8_t transform = 0;   // D3DTTFF_COUNT1-4, 0 without a transform
        uint8_t projected = 0;
    } stages[kStageCount];
    uint8_t stageCount = 0;

    // Fragment stage and output.
    uint8_t alphaFunc = 0;  // D3DCMPFUNC, 0 when the alpha test is off
    uint8_t fog = 0;        // fog enabled
    uint8_t tableFog = 0;   // D3DFOGMODE computed per pixel
    uint8_t specularAdd = 0;
    uint8_t points = 0;  // drawn as points: the program gives a point size
    uint8_t pointSprite = 0;
    uint8_t flat = 0;

    // Programmable stages: serial numbers of the shaders, 0 for fixed function.
    uint32_t vertexShader = 0, pixelShader = 0;
    SamplerKind samplers[16] = {};  // with a pixel shader
};
static_assert(std::is_trivially_copyable_v<FixedKey>);

struct StageSource {
    std::string declarations;
    std::string body;
};

// The fixed-function code of each stage, in the interface of ShaderStage.h.
StageSource FixedVertexStage(const FixedKey& key);
StageSource FixedFragmentStage(const FixedKey& key);

// Whole programs: the stage code wrapped in the shared interface.
std::string VertexProgram(const FixedKey& key, const StageSource& stage);
std::string FragmentProgram(const FixedKey& key, const StageSource& stage);

}  // namespace dv::gl
