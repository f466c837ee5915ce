#pragma once

// The scene of Scene.h in plain OpenGL 3.3 core, written as one would by hand:
// one vertex array, one program, the world matrix as the only uniform set per
// draw, glDrawElements. It renders into a 1024 x 768 framebuffer and shows it
// in a hidden window of its own, as the device does. Streamed, each draw
// maps the next free range of a vertex and an index buffer without waiting
// (nothing queued reads it), and the buffers get fresh storage each frame.

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Scene.h"
#include "bench/PlainTarget.h"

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
    void Begin();

    Mesh mesh_;
    std::string error_;
    plaingl::PlainTarget target_;
    GLuint program_ = 0, vertexArray_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0, texture_ = 0;
    GLuint streamArray_ = 0, streamVertices_ = 0, streamIndices_ = 0;
    GLint worldLocation_ = -1;
};

}  // namespace glbench
