// Any text either assembles or fails with "file(line): error: " texts and no tokens.
// What assembles decodes, and its disassembly assembles to the same tokens. An input
// that starts with a version token is taken as a token stream instead: it decodes or
// fails with a reason, and what decodes survives the same round through text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shaderasm/ShaderAssembler.h"
#include "platform/shaderasm/ShaderProgram.h"

using namespace shaderasm;

namespace {

void RoundTrip(const Program& program) {
    AssembleResult again = AssembleShader(DisassembleShader(program), "again");
    if (FAILED(again.result)) std::abort();
    Program q;
    if (FAILED(DecodeShader(again.tokens.data(), again.tokens.size(), q))) std::abort();
    if (q.constants.size() != program.constants.size()) std::abort();
    if (q.declarations != program.declarations || q.instructions != program.instructions) std::abort();
}

void Tokens(const uint8_t* data, size_t size) {
    std::vector<uint32_t> tokens(size / 4);
    std::memcpy(tokens.data(), data, tokens.size() * 4);
    Program program;
    std::string error;
    if (FAILED(DecodeShader(tokens.data(), tokens.size(), program, &error))) {
        if (error.empty()) std::abort();
        return;
    }
    if (program.tokenCount > tokens.size()) std::abort();
    RoundTrip(program);
}

void Text(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    AssembleResult r = AssembleShader(text, "fuzz.sh");
    if (FAILED(r.result)) {
        if (!r.tokens.empty() || r.errors.rfind("fuzz.sh(", 0) != 0) std::abort();
        return;
    }
    Program program;
    if (FAILED(DecodeShader(r.tokens.data(), r.tokens.size(), program))) std::abort();
    if (program.tokenCount != r.tokens.size()) std::abort();
    AssembleResult again = AssembleShader(DisassembleShader(program), "again");
    if (again.tokens != r.tokens) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 4 && data[3] == 0xFF && (data[2] == 0xFF || data[2] == 0xFE))
        Tokens(data, size);
    else
        Text(data, size);
    return 0;
}
