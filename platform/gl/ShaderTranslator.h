#pragma once

// Translation of shader tokens (ps_1_1 - ps_1_4, ps_2_0, vs_1_1, vs_2_0) into a
// GLSL stage of the interface in ShaderStage.h. The device registers it as its
// translator when it is linked.

#include "platform/gl/ShaderStage.h"

#include <string>

namespace dv::gl {

// Answers true with the stage's code in `out`, or false with the reason in `error`
// for a stream that does not decode, does not match input.pixel, or uses what this
// translation cannot express (calls of missing labels, recursion).
bool TranslateShader(const ShaderTranslationInput& input, ShaderTranslation& out, std::string& error);

}  // namespace dv::gl
