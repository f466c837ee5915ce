#include "Game/core/LoadingBar.h"

#include <chrono>
#include <thread>

#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"

std::recursive_mutex& DeviceFrameMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void CProgressBarMainGameLoad::Init(float secondsToFill, float framesPerSecond,
                                    std::atomic<CProgressBarMainGameLoad*>* publishSlot) {
    publish = publishSlot;
    stop.store(false);
    progress = 0.0f;
    lastTime = 0.0f;
    speed = 1.0f / secondsToFill;
    stepPause = 1000.0f / framesPerSecond;
}

void CProgressBarMainGameLoad::Setup(float secondsToFill, float framesPerSecond,
                                     std::atomic<CProgressBarMainGameLoad*>* publishSlot, CDirLoader* loader,
                                     int32_t expected, uint32_t pictureMaterial) {
    Init(secondsToFill, framesPerSecond, publishSlot);
    startBytes = gLoadedBytes.load();
    expectedBytes = static_cast<float>(expected);
    dirLoader = loader;
    picture = pictureMaterial;
}

void CProgressBarMainGameLoad::Step(float t) {
    progress += (t - lastTime) * speed;
    if (progress > 1.0f) progress = 1.0f;
    lastTime = t;
}

void CProgressBarMainGameLoad::ThreadMain() {
    if (publish) publish->store(this);
    clock.Restart(0.0);
    while (!stop.load()) {
        Step(static_cast<float>(clock.GetElapsed()));
        Render();
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(stepPause)));
    }
    progress = 1.0f;
    Render();
}

void CProgressBarMainGameLoad::Render() {
    const float atStart = progress;
    if (IDirect3DDevice9* device = ei.pd3dDevice) {
        std::lock_guard lock(DeviceFrameMutex());
        device->BeginScene();
        Render2DTexturedRectangle(picture, -0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 0.75f, true);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        Render2DColoredRectangleAtPos(0x30000000u, -0.5f, 740.0f, atStart * 1024.0f, 15.0f);
        Render2DColoredRectangleAtPos(BarColour(atStart), 1.5f, 742.0f, atStart * 1024.0f - 4.0f, 11.0f);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // With no expected total the fraction means nothing: the bar keeps its speed.
    if (expectedBytes > 0.0f) SetProgressFraction(static_cast<float>(gLoadedBytes.load() - startBytes) / expectedBytes);
}

void CProgressBarMainGameLoad::SetProgressFraction(float fraction) {
    if (fraction >= 1.0f) {
        progress = 1.0f;
        return;
    }
    if (fraction <= 0.0f) return;
    const float t = static_cast<float>(clock.GetElapsed());
    const float total = t / fraction;
    if (total > t) speed = (1.0f - progress) / (total - t);
}

CLoadingBarThread::CLoadingBarThread(CProgressBarMainGameLoad& loaderBar, CDirLoader* loader, int32_t expectedBytes,
                                     uint32_t picture)
    : bar(loaderBar) {
    bar.Setup(3.0f, 40.0f, &published, loader, expectedBytes, picture);
    // Held while the engine's clock is (a fixed clock): the bar stands at its
    // start until loading ends.
    bar.clock.Hold(ei.timer.IsHeld());
    thread = boost::thread([this] { bar.ThreadMain(); });
    while (!published.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CLoadingBarThread::~CLoadingBarThread() { Finish(); }

void CLoadingBarThread::Finish() {
    if (!thread.joinable()) return;
    published.load()->Stop();
    thread.join();
}
