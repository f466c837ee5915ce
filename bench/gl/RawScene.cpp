/*
 * Draws Scene.h's spheres in OpenGL 3.3 core, lit per vertex in a shader, to match what the device
 * makes of the same Direct3D fixed-function settings. Open builds everything once: the program
 * with every uniform but the world matrix, a vertex array over static buffers, a second vertex
 * array for streamed draws, the mipmapped checker texture, and depth and cull state. Frame and
 * FrameStreamed each start with Begin, which binds the target, clears it and binds program and
 * texture. They then set only the world matrix per draw, and Read hands back the target's pixels.
 */
#include "RawScene.h"

#include <cstring>

namespace glbench {

namespace {

// Matrices arrive as Scene.h's row-vector arrays, untransposed; GLSL reads them column-major,
// which turns them over, so uWorld * v here equals v * World on the device. Normals go through
// mat3(uWorld) without renormalising, which keeps them unit length for the translation-only world
// matrices drawn here. The lamp factor drops to 0 past the range held in w; at d = 10 it is 1 /
// (0.2 * 10) = 0.5.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform mat4 uWorld;
uniform mat4 uViewProjection;
uniform vec3 uAmbient;
uniform vec3 uSunDirection, uSunColour;
uniform vec3 uLampPosition, uLampColour;
uniform vec4 uLampAttenuation;  // constant, linear, quadratic, range
out vec3 vColour;
out vec2 vUV;
void main() {
    vec4 p = uWorld * vec4(aPosition, 1.0);
    vec3 n = mat3(uWorld) * aNormal;
    vec3 light = vec3(0.0);
    float sun = dot(n, -uSunDirection);
    if (sun > 0.0) light += sun * uSunColour;
    vec3 toLamp = uLampPosition - p.xyz;
    float d = length(toLamp);
    float att = d > uLampAttenuation.w ? 0.0 : 1.0 / (uLampAttenuation.x + uLampAttenuation.y * d + uLampAttenuation.z * d * d);
    float lamp = dot(n, toLamp / d);
    if (lamp > 0.0) light += att * lamp * uLampColour;
    vColour = clamp(uAmbient + light, 0.0, 1.0);
    vUV = aUV;
    gl_Position = uViewProjection * p;
}
)";

const char* const kFragmentShader = R"(#version 330 core
in vec3 vColour;
in vec2 vUV;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColour;
void main() {
    vec4 t = texture(uTexture, vUV);
    fragColour = vec4(t.rgb * vColour, t.a);
}
)";

// Direct3D's conventions as one matrix after the projection: pixel centres half
// a pixel over, y turned over (images are kept top row first), depth 0..w to -w..w.
Matrix ClipFromDirect3D() {
    // As a row-vector product this gives x' = x + w / kWidth, y' = -y + w / kHeight, z' = 2z - w
    // and w' = w. One pixel spans 2 / kWidth of clip x, so w / kWidth is half of one; z = 0 gives
    // -w and z = w gives w.
    return {{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 2, 0}, {1.f / kWidth, 1.f / kHeight, -1, 1}}};
}

}  // namespace

RawScene::RawScene(int grid, float radius) : mesh_(Sphere(grid, radius)) {}

RawScene::~RawScene() {
    if (!target_.IsOpen()) return;
    target_.MakeCurrent();
    glDeleteProgram(program_);
    glDeleteVertexArrays(1, &vertexArray_);
    GLuint buffers[] = {vertexBuffer_, indexBuffer_, streamVertices_, streamIndices_};
    glDeleteBuffers(4, buffers);
    glDeleteVertexArrays(1, &streamArray_);
    glDeleteTextures(1, &texture_);
}

bool RawScene::Open() {
    error_ = target_.Open(GL_DEPTH_COMPONENT16);
    if (!error_.empty()) return false;

    program_ = plaingl::Program(kVertexShader, kFragmentShader, error_);
    if (!program_) return false;
    worldLocation_ = glGetUniformLocation(program_, "uWorld");
    // Row vectors apply left to right: view, then projection, then the Direct3D conversion.
    Matrix viewProjection = View() * Projection() * ClipFromDirect3D();
    glUniformMatrix4fv(glGetUniformLocation(program_, "uViewProjection"), 1, GL_FALSE, &viewProjection.m[0][0]);
    // Only the red byte is read: 0x40 = 64, and 64 / 255 ≈ 0.251, which times the material's 0.2
    // gives ≈ 0.05 per channel. This matches the device because kAmbient's three colour bytes are
    // equal.
    float ambient = float((kAmbient >> 16) & 0xFF) / 255.f;
    glUniform3f(glGetUniformLocation(program_, "uAmbient"), kMaterialAmbient.r * ambient, kMaterialAmbient.g * ambient,
                kMaterialAmbient.b * ambient);
    // The sun direction is normalised here because the shader uses it as given; its length is
    // sqrt(0.98) ≈ 0.99.
    float length = std::sqrt(kSunDirection[0] * kSunDirection[0] + kSunDirection[1] * kSunDirection[1] +
                             kSunDirection[2] * kSunDirection[2]);
    glUniform3f(glGetUniformLocation(program_, "uSunDirection"), kSunDirection[0] / length, kSunDirection[1] / length,
                kSunDirection[2] / length);
    glUniform3f(glGetUniformLocation(program_, "uSunColour"), kSunColour.r * kMaterialDiffuse.r,
                kSunColour.g * kMaterialDiffuse.g, kSunColour.b * kMaterialDiffuse.b);
    glUniform3fv(glGetUniformLocation(program_, "uLampPosition"), 1, kLampPosition);
    glUniform3f(glGetUniformLocation(program_, "uLampColour"), kLampColour.r * kMaterialDiffuse.r,
                kLampColour.g * kMaterialDiffuse.g, kLampColour.b * kMaterialDiffuse.b);
    glUniform4f(glGetUniformLocation(program_, "uLampAttenuation"), kLampAttenuation[0], kLampAttenuation[1],
                kLampAttenuation[2], kLampRange);
    glUniform1i(glGetUniformLocation(program_, "uTexture"), 0);

    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh_.vertices.size() * sizeof(Vertex)), mesh_.vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &indexBuffer_);
    // The element buffer binding is stored in the bound vertex array, so vertexArray_ carries
    // indexBuffer_ with it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh_.indices.size() * 2), mesh_.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Offsets 0, 12 and 24 bytes are the position, normal and uv within Vertex's eight floats,
    // with a stride of 32.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(24));

    // The streamed draws' vertex array: the same layout over the stream buffer.
    glGenVertexArrays(1, &streamArray_);
    glBindVertexArray(streamArray_);
    glGenBuffers(1, &streamVertices_);
    // No storage is given here, because FrameStreamed gives it each frame. Each attribute pointer
    // records the array buffer bound when it is set, which is why streamVertices_ is bound before
    // them.
    glBindBuffer(GL_ARRAY_BUFFER, streamVertices_);
    glGenBuffers(1, &streamIndices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(24));

    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    std::vector<uint32_t> checker = Checker();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV reads each 0xAARRGGBB word as B, G, R, A from the
    // low byte up, whatever the machine's byte order.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 checker.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The y turn-over in ClipFromDirect3D reverses winding on screen, so Sphere's clockwise
    // triangles reach OpenGL as counter-clockwise, its default front faces.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // A GL error raised during set-up makes Open false; error_ then holds only what target_.Open
    // and plaingl::Program left in it.
    return glGetError() == GL_NO_ERROR;
}

void RawScene::Begin() {
    target_.Bind();
    // Each byte of kClearColour is divided by 255: red (0xFF203040 >> 16) & 0xFF = 32 gives ≈
    // 0.125. Alpha is 1, so cleared pixels read back as kClearColour with a full alpha byte, the
    // value SamePicture counts as uncovered.
    glClearColor(float((kClearColour >> 16) & 0xFF) / 255.f, float((kClearColour >> 8) & 0xFF) / 255.f,
                 float(kClearColour & 0xFF) / 255.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
}

void RawScene::Frame(int draws, bool present) {
    Begin();
    glBindVertexArray(vertexArray_);
    const auto count = GLsizei(mesh_.indices.size());
    for (int i = 0; i < draws; ++i) {
        float x, y, z;
        Place(i, x, y, z);
        Matrix world = Translation(x, y, z);
        glUniformMatrix4fv(worldLocation_, 1, GL_FALSE, &world.m[0][0]);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
    }
    // SamePicture passes false so the frame is read from the target without Show being called.
    if (present) target_.Show(true);
}

void RawScene::FrameStreamed(int draws, bool present) {
    Begin();
    // glBufferData on GL_ARRAY_BUFFER below reaches streamVertices_ only because Open bound it to
    // that target last; the element target follows streamArray_.
    glBindVertexArray(streamArray_);
    const size_t vertexBytes = mesh_.vertices.size() * sizeof(Vertex), indexBytes = mesh_.indices.size() * 2;
    // For grid 4, each draw needs 25 vertices × 32 = 800 bytes and 96 indices × 2 = 192 bytes, so
    // 1000 draws need 800 000 and 192 000 bytes. Passing null gives fresh storage and drops the
    // last frame's.
    const size_t vertexRoom = vertexBytes * size_t(draws), indexRoom = indexBytes * size_t(draws);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexRoom), nullptr, GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexRoom), nullptr, GL_STREAM_DRAW);
    // Draws write disjoint ranges of storage new this frame, so mapping need not wait on queued
    // draws.
    const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
    const auto count = GLsizei(mesh_.indices.size());
    for (int i = 0; i < draws; ++i) {
        const size_t vertexAt = vertexBytes * size_t(i), indexAt = indexBytes * size_t(i);
        std::memcpy(glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(vertexAt), GLsizeiptr(vertexBytes), access),
                    mesh_.vertices.data(), vertexBytes);
        glUnmapBuffer(GL_ARRAY_BUFFER);
        std::memcpy(glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, GLintptr(indexAt), GLsizeiptr(indexBytes), access),
                    mesh_.indices.data(), indexBytes);
        glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
        float x, y, z;
        Place(i, x, y, z);
        Matrix world = Translation(x, y, z);
        glUniformMatrix4fv(worldLocation_, 1, GL_FALSE, &world.m[0][0]);
        // The offset points at this draw's copy of the indices, and the base vertex 25 × i is
        // added to each index so the unchanged 16-bit indices reach this draw's vertices; for i =
        // 2 that is 384 bytes and base 50.
        glDrawElementsBaseVertex(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(indexAt),
                                 GLint(mesh_.vertices.size()) * i);
    }
    if (present) target_.Show(true);
}

std::vector<uint32_t> RawScene::Read() { return target_.Read(); }

}  // namespace glbench
