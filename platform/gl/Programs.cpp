/*
 * Builds and caches the GL program for each FixedKey. ProgramFor first checks the last key it
 * used, then the map of built programs, and only on a miss makes new ones. For a new program it
 * takes each stage's code from the registered shader translator (Translate) or from the
 * fixed-function generator, wraps it with VertexProgram/FragmentProgram, and compiles and links it
 * with LinkProgram. It then looks up every uniform location and ties each sampler to its unit. The
 * translator is global state behind a mutex, and any shader whose translation or build fails is
 * recorded in translationFailed_.
 */
#include "platform/gl/Device.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace dv::gl {

namespace {

// Indexed by the Uniform enum, so the order must match it. The static_assert checks only the
// count.
const char* const kUniformNames[] = {
    "uViewport",      "uWorldView",      "uProjection",       "uNormalMatrix", "uTexMatrix",     "uFog",
    "uFogColor",      "uPoint",          "uPointScale",       "uMatDiffuse",   "uMatAmbient",    "uMatSpecular",
    "uMatEmissive",   "uMatPower",       "uAmbient",          "uLightDiffuse", "uLightSpecular", "uLightAmbient",
    "uLightPosition", "uLightDirection", "uLightAttenuation", "uLightSpot",    "uTFactor",       "uStageConstant",
    "uBumpMatrix",    "uBumpLuminance",  "uAlphaRef",         "dvVSConst",     "dvPSConst",
};
static_assert(std::size(kUniformNames) == size_t(Uniform::Count));

// Guards gTranslator. The serial starts at 1 and is bumped on each SetShaderTranslator, so a
// caller that kept an older serial can tell the translator was replaced. ShaderTranslatorSerial
// reads it without the lock.
std::mutex gTranslatorMutex;
ShaderTranslator gTranslator = nullptr;
std::atomic<uint64_t> gTranslatorSerial{1};

}  // namespace

namespace {

// Returns 0 on failure, after deleting the shader and copying at most 2047 characters of its log
// into `log`. The buffer is zeroed, so the copy is always terminated.
GLuint Compile(GLenum type, const std::string& source, std::string& log) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
        log = buffer;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

// The fragment stage is compiled only once the vertex stage compiles, so `log` and `fault`
// describe the first stage that failed. The shaders are deleted right after linking, since the
// program keeps what it needs.
GLuint LinkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string& log,
                   ProgramFault& fault) {
    fault = ProgramFault::None;
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragmentSource, log) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        fault = vs ? ProgramFault::Fragment : ProgramFault::Vertex;
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        glGetProgramInfoLog(program, sizeof buffer - 1, nullptr, buffer);
        log = buffer;
        glDeleteProgram(program);
        fault = ProgramFault::Link;
        return 0;
    }
    return program;
}

// Every byte is hashed, padding included, which is why a key must start zeroed. KeyEqual compares
// the same bytes, so equal keys always hash alike.
size_t KeyHash::operator()(const FixedKey& key) const {
    // FNV-1a over the key's bytes.
    const auto* p = reinterpret_cast<const unsigned char*>(&key);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof key; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return size_t(h);
}

bool KeyEqual::operator()(const FixedKey& a, const FixedKey& b) const { return std::memcmp(&a, &b, sizeof a) == 0; }

void SetShaderTranslator(ShaderTranslator translator) {
    std::lock_guard lock(gTranslatorMutex);
    gTranslator = translator;
    ++gTranslatorSerial;
}

uint64_t ShaderTranslatorSerial() { return gTranslatorSerial; }

ShaderTranslator GetShaderTranslator() {
    std::lock_guard lock(gTranslatorMutex);
    return gTranslator;
}

bool CGLDevice::Translate(const d3d::CResource& shader, bool pixel, const std::vector<DWORD>& tokens,
                          const FixedKey& key, StageSource& out) {
    ShaderTranslator translator = GetShaderTranslator();
    ShaderTranslationInput input;
    input.pixel = pixel;
    input.tokens = &tokens;
    std::copy(std::begin(key.samplers), std::end(key.samplers), input.samplers.begin());
    for (int i = 0; i < kStageCount; ++i) {
        const FixedKey::Stage& st = key.stages[i];
        // A projected stage passes its transform's count (D3DTTFF_COUNT3 gives 3), or 4 when it
        // has no transform. A stage that is not projected passes 0.
        input.projected[i] = st.projected ? uint8_t(st.transform ? st.transform : 4) : 0;
    }
    ShaderTranslation translation;
    std::string error;
    if (translator && translator(input, translation, error)) {
        out = {std::move(translation.declarations), std::move(translation.body)};
        return true;
    }
    LogWarning(std::string(pixel ? "pixel" : "vertex") + " shader drawn as fixed function: " + error);
    // Keyed by the shader's serial. ProgramFor returns nullptr for this key, and nothing is cached
    // for it.
    translationFailed_[ShaderSerial(&shader)] = true;
    return false;
}

GLProgram* CGLDevice::ProgramFor(const FixedKey& key) {
    // Consecutive draws with the same key skip the map lookup altogether.
    if (lastProgram_ && KeyEqual()(key, lastKey_)) return lastProgram_;
    auto it = programs_.find(key);
    if (it != programs_.end()) {
        lastKey_ = key;
        return lastProgram_ = it->second.get();
    }
    StageSource vertex, fragment;
    if (key.vertexShader && !Translate(*vertexShader, false, vertexShader->tokens, key, vertex)) return nullptr;
    if (key.pixelShader && !Translate(*pixelShader, true, pixelShader->tokens, key, fragment)) return nullptr;
    // A stage without a shader falls back to generated fixed-function code.
    if (!key.vertexShader) vertex = FixedVertexStage(key);
    if (!key.pixelShader) fragment = FixedFragmentStage(key);
    std::string vertexSource = VertexProgram(key, vertex), fragmentSource = FragmentProgram(key, fragment);
    std::string log;
    ProgramFault fault;
    GLuint name = LinkProgram(vertexSource, fragmentSource, log, fault);
    if (!name) {
        if (fault == ProgramFault::Link)
            LogWarning("generated program does not link: " + log);
        else
            LogWarning("generated shader does not compile: " + log + "\n" +
                       (fault == ProgramFault::Vertex ? vertexSource : fragmentSource));
        // A translated stage that does not build draws as fixed function from now on.
        if (key.vertexShader && fault != ProgramFault::Fragment) translationFailed_[ShaderSerial(vertexShader)] = true;
        // A Vertex fault marks only the vertex shader and a Fragment fault only the pixel shader.
        // A Link fault marks both.
        if (key.pixelShader && fault != ProgramFault::Vertex) translationFailed_[ShaderSerial(pixelShader)] = true;
        return nullptr;
    }
    auto program = std::make_unique<GLProgram>();
    program->name = name;
    // Arrays lose their unused tail: each element is looked up on its own.
    for (size_t i = 0; i < size_t(Uniform::Count); ++i) {
        std::string name = kUniformNames[i];
        auto& slots = program->locations[i];
        for (size_t e = 0; e < slots.size(); ++e)
            slots[e] = glGetUniformLocation(program->name, (name + "[" + std::to_string(e) + "]").c_str());
        // A uniform that is not an array has no "name[0]", so slot 0 falls back to the plain name,
        // for example "uAlphaRef".
        if (slots[0] < 0) slots[0] = glGetUniformLocation(program->name, name.c_str());
    }
    // glUniform1i needs the program bound. Recording it in Current() keeps the context's state
    // tracking in step with GL.
    glUseProgram(program->name);
    Current().program = program->name;
    // Sampler dvSamplerN always reads unit N. Since this is per-program state, it is set once, at
    // build time.
    for (int unit = 0; unit < 16; ++unit) {
        GLint location = glGetUniformLocation(program->name, ("dvSampler" + std::to_string(unit)).c_str());
        if (location >= 0) glUniform1i(location, unit);
    }
    GLProgram* result = program.get();
    programs_.emplace(key, std::move(program));
    lastKey_ = key;
    lastProgram_ = result;
    return result;
}

}  // namespace dv::gl
