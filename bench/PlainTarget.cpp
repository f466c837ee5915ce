/*
 * Gives the plain-OpenGL baselines their own off-screen target and a shader-program helper. Open
 * comes first: it starts SDL video and makes a hidden window with a 3.3 core context. It also
 * builds a 1024 x 768 framebuffer of a colour texture and a depth renderbuffer. Bind makes that
 * context current and binds the framebuffer for drawing. Show blits the framebuffer into the
 * window, and Read copies its pixels back. The destructor undoes only what Open managed to create.
 */
#include "bench/PlainTarget.h"

namespace plaingl {

namespace {

GLuint Compile(GLenum type, const char* source, std::string& error) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // Only the first failure's log is kept, so a vertex-shader error wins over a fragment-shader
    // one.
    if (!ok && error.empty()) {
        char log[1024] = {};
        // One byte less than the buffer keeps the terminating zero that the zeroed array gives.
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        error = log;
    }
    return shader;
}

}  // namespace

GLuint Program(const char* vertexShader, const char* fragmentShader, std::string& error) {
    error.clear();
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexShader, error);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentShader, error);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Once attached, the shaders are only flagged for deletion and go when the program does.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        // A compile error already in `error` is kept as the better reason for the failed link.
        if (error.empty()) error = "the program does not link";
        glDeleteProgram(program);
        return 0;
    }
    glUseProgram(program);
    return program;
}

PlainTarget::~PlainTarget() {
    if (context_) {
        // The GL objects belong to this context, so it must be current while they are deleted.
        MakeCurrent();
        glDeleteTextures(1, &colour_);
        glDeleteRenderbuffers(1, &depth_);
        glDeleteFramebuffers(1, &framebuffer_);
        // The context is released from the window before it is deleted.
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string PlainTarget::Open(GLenum depthFormat) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return SDL_GetError();
    // Recorded so the destructor quits the video subsystem only when this init succeeded.
    sdlStarted_ = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // The window is only 16 x 16; drawing goes to the framebuffer, whose size does not depend on
    // it.
    window_ = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    context_ = window_ ? SDL_GL_CreateContext(window_) : nullptr;
    if (!context_) return SDL_GetError();
    MakeCurrent();
    // A swap interval of 0 keeps SDL_GL_SwapWindow in Show from waiting on the display.
    SDL_GL_SetSwapInterval(0);

    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    // No data: the texture's storage is allocated but left undefined until drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, kWidth, kHeight);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // The context stays made on this failure; the destructor still frees it.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return "the framebuffer is incomplete";
    return {};
}

void PlainTarget::MakeCurrent() {
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
}

void PlainTarget::Bind() {
    MakeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, kWidth, kHeight);
}

void PlainTarget::Show(bool flip) {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Flipping swaps the destination's y0 and y1. The sharp nearest filter is used only when the
    // drawable is exactly 1024 x 768, and linear otherwise.
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, flip ? height : 0, width, flip ? 0 : height, GL_COLOR_BUFFER_BIT,
                      width == kWidth && height == kHeight ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window_);
}

std::vector<uint32_t> PlainTarget::Read() {
    MakeCurrent();
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // Rows of 1024 pixels of 4 bytes are already 4-byte aligned, so the rows are packed with no
    // gaps.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // BGRA with 8_8_8_8_REV packs each pixel as one 32-bit value with alpha highest and blue
    // lowest, so each uint32 reads as 0xAARRGGBB.
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    for (uint32_t& p : pixels) p |= 0xFF000000;  // the device's back buffer has no alpha
    return pixels;
}

}  // namespace plaingl
