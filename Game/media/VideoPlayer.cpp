/*
 * Plays one video full screen and blocks until it ends, with its soundtrack streamed from the
 * ".ogg" file beside it. The file is found through the video service's loader and decoded by a
 * CXvidStream into a plain surface. The frame due by the player's timer is stretched onto the back
 * buffer and presented. The soundtrack sets the timer's start, and whenever the decoder must
 * refill its ring, ReSync moves the soundtrack to the frame asked for; a guard stops and closes
 * the soundtrack on every way out.
 */
#include "Game/media/VideoPlayer.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "Common/Keywick/Input.h"
#include "Game/media/FSoundManager.h"
#include "Game/env/GameEnvironment.h"
#include "Game/media/MediaServices.h"
#include "Game/media/XvidStream.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"
#include "platform/d3d/ComPtr.h"
#include "platform/files/ospath.h"
#include "platform/fsound/fsound.h"
#include "platform/input/KeyCodes.h"

namespace {

// The path with the extension of its last part (from its last ".") replaced
// by ".ogg", or ".ogg" appended when that part has none.
std::string SoundtrackPath(const std::string& videoPath) {
    const size_t part = videoPath.find_last_of("/\\");
    const size_t dot = videoPath.rfind('.');
    // "movies/intro.avi" gives "movies/intro.ogg"; in "my.dir/intro" the last dot lies before the
    // last separator, so the result is "my.dir/intro.ogg".
    if (dot == std::string::npos || (part != std::string::npos && dot < part)) return videoPath + ".ogg";
    return videoPath.substr(0, dot) + ".ogg";
}

void ShowFrame(IDirect3DDevice9* device, IDirect3DSurface9* frame) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    {
        ComPtr<IDirect3DSurface9> backBuffer;
        DV_TCHECK(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.ReleaseAndGetAddressOf()),
                  "Could not get back buffer");
        // A stretch with linear filtering may be refused; only the retry with no filtering throws
        // on failure.
        if (FAILED(device->StretchRect(frame, nullptr, backBuffer.Get(), nullptr, D3DTEXF_LINEAR)))
            DV_TCHECK(device->StretchRect(frame, nullptr, backBuffer.Get(), nullptr, D3DTEXF_NONE),
                      "Could not stretch rect.");
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// The frame number becomes milliseconds in integer arithmetic, multiplied first: frame 45 at 30
// fps gives 45000 / 30 = 1500 ms.
void CVideoPlayer::ReSync() { FSOUND_Stream_SetTime(soundtrack, frameIndex * 1000 / fps); }

void CVideoPlayer::PlayFullScreenVideo(const std::string& name, int volume, int fps) {
    this->fps = fps;
    // fps is stored even when it is refused; a rate of 0 or less returns before anything is
    // opened, since every frame time divides by it.
    if (fps <= 0) return;
    IDirect3DDevice9* device = VideoDevice();
    CXvidStream video(true, 0, new CSurfaceAllocatorImpl);
    IVideoService& service = VideoService();
    service.SetDefaultRenderStates();

    CDirLoader* files = service.VideoFiles();
    if (!files) return;
    const Handle found = files->FindFile(name, kPreferredFirst);
    if (!found.Valid()) return;
    const std::string path = LooseFilePath(found);
    if (path.empty()) return;

    // The soundtrack stops and closes however the playback ends.
    struct CloseSoundtrack {
        CVideoPlayer& player;
        ~CloseSoundtrack() {
            if (!player.soundtrack) return;
            FSOUND_Stream_Stop(player.soundtrack);
            FSOUND_Stream_Close(player.soundtrack);
            player.soundtrack = nullptr;
        }
    } closeSoundtrack{*this};
    soundtrack = nullptr;
    std::string soundData;
    if (dvfiles::ReadWholeFile(SoundtrackPath(path), soundData)) {
        soundtrack = FSOUND_Stream_Open(soundData.data(), FSOUND_LOADMEMORY | FSOUND_MPEGACCURATE, 0,
                                        static_cast<int>(soundData.size()));
        gSoundManager.Update(false);
    }

    // Open gives non-zero when the file can't be opened; the guard still closes a soundtrack
    // already opened.
    if (video.Open(path.c_str())) return;

    frameIndex = 0;
    int lastShown = -1;
    channel = -1;
    if (soundtrack) {
        // The stream starts paused so the volume and the refill hooks are set before any sound;
        // with no channel the soundtrack is closed and the video plays silent.
        channel = FSOUND_Stream_PlayEx(FSOUND_FREE, soundtrack, nullptr, true);
        if (channel < 0) {
            FSOUND_Stream_Close(soundtrack);
            soundtrack = nullptr;
        }
    }
    double t0 = 0.0;
    if (soundtrack) {
        FSOUND_SetVolume(channel, volume);
        video.beforeRefill = [] {};
        video.afterRefill = [this] { ReSync(); };
        FSOUND_SetPaused(channel, false);
        // The timer starts at the soundtrack's own position after unpausing, so frame f falls due
        // as the sound reaches f / fps seconds.
        t0 = FSOUND_Stream_GetTime(soundtrack) * 0.001;
    }
    timer.Restart(t0);

    for (;;) {
        // The frame due, a frame's own start time counted in it.
        const int f = static_cast<int>(std::floor(timer.GetElapsed() * fps + 1e-6));
        if (f != lastShown) {
            lastShown = f;
            frameIndex = f;
            ISurfaceAllocator* frame = video.GetFrame(f);
            if (!frame) break;
            ShowFrame(device, frame->GetSurface());
            // One frame is decoded ahead after each one shown, which keeps the ring filled while
            // display keeps pace.
            video.FillOne();
        }
        if (timer.IsHeld()) {
            // A held clock moves on to the next frame's time at once.
            timer.Restart(static_cast<double>(f + 1) / fps);
        } else {
            // At 25 fps, frame 10 with 0.41 s elapsed waits (0.44 - 0.41) * 1000 = 30 ms; a late
            // frame gives a negative wait and no sleep.
            const double wait = (static_cast<double>(f + 1) / fps - timer.GetElapsed()) * 1000.0;
            if (wait >= 0.0) std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(wait)));
        }
        kwick::input.GetInput();
        if (kwick::input.KeyJustPressed(DIK_ESCAPE) || kwick::input.KeyJustPressed(DIK_SPACE)) break;
    }
    video.Close();
}
