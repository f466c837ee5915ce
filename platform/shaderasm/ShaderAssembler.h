#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// Assembler for the shader assembly language of ps_1_1 - ps_1_4, ps_2_0, vs_1_1 and
// vs_2_0 into the shader token stream (see ShaderTokens.h, ShaderProgram.h).
namespace shaderasm {

struct AssembleResult {
    HRESULT result = E_FAIL;       // S_OK, or E_FAIL when the source has errors
    std::vector<uint32_t> tokens;  // the token stream, end token included; empty on failure
    std::string errors;            // one "file(line): error: text" line per error
};

// fileName is used in error texts only.
AssembleResult AssembleShader(std::string_view source, std::string_view fileName);

}  // namespace shaderasm
