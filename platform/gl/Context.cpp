#include "platform/gl/Device.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace dv::gl {

namespace {

// Each distinct warning goes to the standard error stream once.
void Warn(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard lock(mutex);
    if (said.insert(text).second) std::fprintf(stderr, "OpenGL device: %s\n", text.c_str());
}

void SetContextAttributes(bool share) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
}

}  // namespace

bool CheckGL(const char* where) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    char text[160];
    std::snprintf(text, sizeof text, "error 0x%04X in %s", error, where);
    Warn(text);
    return true;
}

void LogWarning(const std::string& text) { Warn(text); }

bool CGLDevice::CreateContexts() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Warn(std::string("SDL video: ") + SDL_GetError());
        return false;
    }
    sdlStarted_ = true;
    if (parameters.hDeviceWindow) {
        window_ = reinterpret_cast<SDL_Window*>(parameters.hDeviceWindow);
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)) {
            Warn("the device window was not made for OpenGL");
            return false;
        }
    }
    SetContextAttributes(false);
    // Work happens on a hidden window of the device's own; the device window is
    // current only while a frame is shown, so it may go before the device does.
    keeper_ = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!keeper_) {
        Warn(std::string("hidden window: ") + SDL_GetError());
        return false;
    }
    if (!window_) window_ = keeper_;
    windowId_ = SDL_GetWindowID(window_);
    if (window_ != keeper_) SDL_AddEventWatch(WindowWatch, this);
    main_.context = SDL_GL_CreateContext(keeper_);
    if (!main_.context) {
        Warn(std::string("OpenGL 3.3 core context: ") + SDL_GetError());
        return false;
    }
    // A second context sharing the objects serves calls from other threads.
    SetContextAttributes(true);
    worker_.context = SDL_GL_CreateContext(keeper_);
    SetContextAttributes(false);
    if (!worker_.context || SDL_GL_MakeCurrent(keeper_, main_.context) != 0) {
        Warn(std::string("second context: ") + SDL_GetError());
        return false;
    }
    owner_ = std::this_thread::get_id();
    s3tc_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);
    glGenSamplers(16, samplers_.data());
    PrepareContext(main_);
    ApplyWindowMode();
    return !CheckGL("context creation");
}

void CGLDevice::PrepareContext(ContextState& c) {
    if (c.ready) return;
    c.ready = true;
    glGenVertexArrays(1, &c.vertexArray);
    glBindVertexArray(c.vertexArray);
    glGenFramebuffers(1, &c.drawFramebuffer);
    glGenFramebuffers(1, &c.readFramebuffer);
    glGenBuffers(1, &c.userVertices);
    glGenBuffers(1, &c.userIndices);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int unit = 0; unit < 16; ++unit) glBindSampler(unit, samplers_[unit]);
}

void CGLDevice::DestroyContexts() {
    if (main_.context) {
        SDL_GL_MakeCurrent(keeper_, main_.context);
        for (auto& [key, program] : programs_) glDeleteProgram(program->name);
        programs_.clear();
        lastProgram_ = keyProgram_ = nullptr;
        for (GLImageStore* s : stores_) {
            if (s->target == GL_RENDERBUFFER)
                glDeleteRenderbuffers(1, &s->name);
            else
                glDeleteTextures(1, &s->name);
            delete s;
        }
        stores_.clear();
        for (GLBufferStore* b : buffers_) {
            glDeleteBuffers(1, &b->name);
            delete b;
        }
        buffers_.clear();
        glDeleteSamplers(16, samplers_.data());
        SDL_GL_MakeCurrent(keeper_, nullptr);
    }
    for (ContextState* c : {&worker_, &main_})
        if (c->context) {
            SDL_GL_DeleteContext(c->context);
            c->context = nullptr;
        }
    if (window_ && window_ != keeper_) SDL_DelEventWatch(WindowWatch, this);
    if (keeper_) SDL_DestroyWindow(keeper_);
    keeper_ = window_ = nullptr;
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdlStarted_ = false;
}

// ---- Threads ----

CGLDevice::Scope::Scope(CGLDevice& device) : device_(device), lock_(device.mutex) { device_.Enter(); }

CGLDevice::Scope::~Scope() { device_.Leave(); }

void CGLDevice::Enter() {
    if (depth_++ > 0) return;
    if (std::this_thread::get_id() == owner_) {
        current_ = &main_;
        if (SDL_GL_GetCurrentContext() != main_.context) SDL_GL_MakeCurrent(keeper_, main_.context);
    } else {
        // Calls are serialised, so one context serves every other thread in turn.
        current_ = &worker_;
        if (SDL_GL_MakeCurrent(keeper_, worker_.context) != 0)
            Warn(std::string("second thread's context: ") + SDL_GetError());
        PrepareContext(worker_);
        workerActive_ = workerSincePresent_ = true;
    }
}

void CGLDevice::Leave() {
    if (--depth_ > 0) return;
    if (current_ == &worker_) {
        // Letting go of the context hands its commands to the GPU.
        SDL_GL_MakeCurrent(keeper_, nullptr);
    } else if (workerActive_ || !sceneOpen_) {
        // Another thread may come next: its context sees only what this one handed on.
        glFlush();
    }
    current_ = nullptr;
}

// ---- The window ----

bool CGLDevice::WindowAlive() const {
    return window_ && SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetWindowFromID(windowId_) == window_;
}

void CGLDevice::ApplyWindowMode() {
    fullScreen_ = !parameters.Windowed;
    if (window_ == keeper_ || !WindowAlive()) return;
    if (parameters.Windowed) {
        if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP))
            SDL_SetWindowFullscreen(window_, 0);
        return;
    }
    SDL_DisplayMode want{SDL_PIXELFORMAT_RGB888, int(parameters.BackBufferWidth), int(parameters.BackBufferHeight),
                         int(parameters.FullScreen_RefreshRateInHz), nullptr};
    SDL_DisplayMode mode;
    int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    bool exact = SDL_GetClosestDisplayMode(display, &want, &mode) && mode.w == want.w && mode.h == want.h;
    if (exact && SDL_SetWindowDisplayMode(window_, &mode) == 0 &&
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0)
        return;
    // No such mode: a borderless window over the whole display at the
    // desktop's mode, the picture scaled into it (BackendPresent). Placed and
    // sized here: asked of a window manager, there may be none to do it.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) != 0) return;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
}

// A full-screen device is lost once its window has lost the focus or been
// minimised (as seen by the event watch), and asks for a reset once it is back.
int CGLDevice::WindowWatch(void* self, SDL_Event* event) {
    auto* device = static_cast<CGLDevice*>(self);
    if (event->type != SDL_WINDOWEVENT || event->window.windowID != device->windowId_) return 0;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
        device->away_ = true;
        if (device->fullScreen_) device->awaySeen_ = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED: device->away_ = false; break;
    default: break;
    }
    return 0;
}

void CGLDevice::UpdateLoss() {
    if (awaySeen_.exchange(false)) lostByWindow_ = true;
    if (!lostByWindow_) return;
    if (away_) {
        SetCooperativeLevel(D3DERR_DEVICELOST);
    } else {
        lostByWindow_ = false;
        SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    }
}

}  // namespace dv::gl
