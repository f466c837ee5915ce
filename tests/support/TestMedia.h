#pragma once

// Sound and video services of a test's own, for tests of sound and video
// without an application: the files of a loader the test names, a clock it
// sets, a device, and a count of the default-state resets. While it lives it
// is the current environment's sound and video (an environment of its own
// when there is none); the environment is as before after it.
#include <functional>

#include "Game/media/MediaServices.h"
#include "framework/PrecisionTimer.h"
#include "tests/support/ServiceDouble.h"

class CTestMedia : public ISoundService, public IVideoService {
public:
    CTestMedia() = default;
    CTestMedia(const CTestMedia&) = delete;
    // The current environment's sound service, which a test's CTestMedia is.
    static CTestMedia& Current() { return dynamic_cast<CTestMedia&>(SoundService()); }
    CTestMedia& operator=(const CTestMedia&) = delete;

    CDirLoader* SoundFiles() override { return files; }
    double SoundClock() override { return clock ? clock() : ownClock.GetElapsed(); }
    IDirect3DDevice9* VideoDevice() override { return device; }
    CDirLoader* VideoFiles() override { return files; }
    void SetDefaultRenderStates() override { ++defaultStates; }

    CDirLoader* files = nullptr;
    IDirect3DDevice9* device = nullptr;
    // Null: a timer of its own.
    std::function<double()> clock;
    int defaultStates = 0;

private:
    CPrecisionTimer ownClock;
    CServiceDouble<ISoundService> soundSlot{&TGameEnvironment::sound, this};
    CServiceDouble<IVideoService> videoSlot{&TGameEnvironment::video, this};
};
