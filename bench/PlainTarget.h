#pragma once

// What the plain-OpenGL baselines draw on: a hidden window with an OpenGL 3.3
// core context of its own and a 1024 x 768 framebuffer (a colour texture and a
// depth buffer), shown in the window as the device shows its back buffer.

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plaingl {

// A program of the two shaders, made current; 0 with the reason in `error`
// when a shader does not compile or the program does not link.
GLuint Program(const char* vertexShader, const char* fragmentShader, std::string& error);

class PlainTarget {
public:
    static constexpr int kWidth = 1024, kHeight = 768;

    PlainTarget() = default;
    ~PlainTarget();
    PlainTarget(const PlainTarget&) = delete;
    PlainTarget& operator=(const PlainTarget&) = delete;

    // Empty when ready, else why not; the context is left current. The owner
    // deletes its own objects (with the context current) before this goes.
    std::string Open(GLenum depthFormat);
    bool IsOpen() const { return context_ != nullptr; }
    void MakeCurrent();
    // Makes the context current and binds the framebuffer over its whole size.
    void Bind();
    // The framebuffer into the window; `flip` turns it upside down.
    void Show(bool flip);
    // The framebuffer as 0xAARRGGBB with the alpha set, bottom row first.
    std::vector<uint32_t> Read();

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool sdlStarted_ = false;
    GLuint framebuffer_ = 0, colour_ = 0, depth_ = 0;
};

}  // namespace plaingl
