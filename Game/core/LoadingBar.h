#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include <boost/thread/thread.hpp>

#include "engine3D/materials/Materials.h"
#include "framework/PrecisionTimer.h"
#include "platform/d3d/ComPtr.h"
#include "platform/d3d/d3d9.h"

class CDirLoader;

// Device work of the loading bar's thread and of the main thread is taken in
// whole frames (BeginScene to Present) under this lock.
std::recursive_mutex& DeviceFrameMutex();

// What the bar's frames draw with, taken from the engine on the main thread
// before the bar's thread starts: that thread reads neither ei nor the
// material store, which the loader changes meanwhile.
struct TLoadingPicture {
    // From ei's device and the picture's material (none: no picture, only the bar).
    static TLoadingPicture Resolve(uint32_t pictureMaterial);

    ComPtr<IDirect3DDevice9> device;  // null: the frames draw nothing
    bool hasPicture = false;
    D3DMATERIAL9 material{};
    std::array<ComPtr<IDirect3DBaseTexture9>, CMaterial::maxTextures> textures;
    // The device states of the material script's first pass, its textures by
    // slot; a material without a script binds its first texture to stage 0.
    TMaterialsStateChangesData pass;
    uint32_t stages = 0;  // texture stages the coloured parts turn off
};

// The loading picture with a bar growing to the right, drawn from a second
// thread while the game loads. The bar runs on its own clock and re-estimates
// its speed from the share of the expected bytes read so far, so that it
// reaches its end when loading is expected to end.
class CProgressBarMainGameLoad {
public:
    CProgressBarMainGameLoad() = default;
    CProgressBarMainGameLoad(const CProgressBarMainGameLoad&) = delete;
    CProgressBarMainGameLoad& operator=(const CProgressBarMainGameLoad&) = delete;
    virtual ~CProgressBarMainGameLoad() = default;

    virtual void Init(float secondsToFill, float framesPerSecond, std::atomic<CProgressBarMainGameLoad*>* publish);
    // One frame: picture, bar, present; then the speed from the bytes read.
    // The frame leaves the device's states as it found them.
    virtual void Render();

    // Init, and the byte count to start from, the bytes expected (0 or less:
    // the bar keeps its first speed), the loader and the picture's material,
    // resolved on the calling thread.
    void Setup(float secondsToFill, float framesPerSecond, std::atomic<CProgressBarMainGameLoad*>* publish,
               CDirLoader* loader, int32_t expected, uint32_t picture);
    // The second thread's body: publishes the bar, then draws until stopped,
    // and once more full.
    void ThreadMain();
    void SetProgressFraction(float fraction);
    // Advances the progress to the clock reading t.
    void Step(float t);
    void Stop() { stop.store(true); }

    // The bar's colour for a frame that began at this progress.
    static uint32_t BarColour(float progress) { return progress == 1.0f ? 0x80609060u : 0x8090D090u; }

    float lastTime = 0.0f;
    float stepPause = 25.0f;  // milliseconds between frames
    CPrecisionTimer clock;
    float progress = 0.0f;
    float speed = 1.0f / 3.0f;
    std::atomic<bool> stop{false};
    std::atomic<CProgressBarMainGameLoad*>* publish = nullptr;
    int32_t startBytes = 0;
    float expectedBytes = 0.0f;
    CDirLoader* dirLoader = nullptr;
    uint32_t picture = 0;
    TLoadingPicture drawing;
};

// The thread of a bar on the loader's stack for the life of a scope: the bar is
// set up, its thread started and waited for (until it has published the bar,
// with no time limit) on construction; stopped and joined on destruction,
// however the scope is left. After the join the material store forgets which
// material it set last.
class CLoadingBarThread {
public:
    CLoadingBarThread(CProgressBarMainGameLoad& bar, CDirLoader* loader, int32_t expectedBytes, uint32_t picture);
    ~CLoadingBarThread();
    CLoadingBarThread(const CLoadingBarThread&) = delete;
    CLoadingBarThread& operator=(const CLoadingBarThread&) = delete;

    // Stops and joins now (the destructor then does nothing).
    void Finish();

private:
    CProgressBarMainGameLoad& bar;
    std::atomic<CProgressBarMainGameLoad*> published{nullptr};
    boost::thread thread;
};
