#pragma once

// The scene of Scene.h in plain OpenGL 3.3 core, written as one would by hand:
// one vertex array, one program, the world matrix as the only uniform set per
// draw, glDrawElements. It renders into a 1024 x 768 framebuffer and shows it
// in a hidden window of its own, as the device does. Streamed, each draw
// maps the next free range of a vertex and an index buffer without waiting
// (nothing queued reads it), and the buffers get fresh storage each frame.

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Scene.h"

namespace glbench {

class RawScene {
public:
    RawScene(int grid, float radius);
    ~RawScene();
    RawScene(const RawScene&) = delete;
    RawScene& operator=(const RawScene&) = delete;

    // False with the reason in Error() when there is no OpenGL 3.3 core context.
    bool Open();
    const std::string& Error() const { return error_; }

    // One frame of `draws` spheres; `present` shows it in the window.
    void Frame(int draws, bool present = true);
    // The same with each draw's vertices and indices written anew: appended
    // to a vertex and an index buffer that get fresh storage once per frame.
    void FrameStreamed(int draws, bool present = true);
    // The framebuffer as 0xAARRGGBB, top row first (as the device stores its images).
    std::vector<uint32_t> Read();

private:
    void MakeCurrent();
    void Begin();
    void Show();

    Mesh mesh_;
    std::string error_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool sdlStarted_ = false;
    GLuint program_ = 0, vertexArray_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0, texture_ = 0;
    GLuint framebuffer_ = 0, colour_ = 0, depth_ = 0;
    GLuint streamArray_ = 0, streamVertices_ = 0, streamIndices_ = 0;
    GLint worldLocation_ = -1;
};

}  // namespace glbench
