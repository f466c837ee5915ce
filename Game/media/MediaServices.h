#pragma once

struct IDirect3DDevice9;
class CDirLoader;

// What sound and video take from the application (the game environment's
// "sound" and "video" services).

// Where sound files are found and the clock that times sound starts and fades.
class ISoundService {
public:
    virtual ~ISoundService() = default;
    // The directory loader of the sound files; null while there is none (no
    // sound file is found then).
    virtual CDirLoader* SoundFiles() = 0;
    // The engine clock in seconds.
    virtual double SoundClock() = 0;
};

// The device that video frames are made on and shown with, where videos are
// found, and the engine's reset of the device to its default render states.
class IVideoService {
public:
    virtual ~IVideoService() = default;
    // Null while there is none.
    virtual IDirect3DDevice9* VideoDevice() = 0;
    // Null while there is none (no video is found then).
    virtual CDirLoader* VideoFiles() = 0;
    virtual void SetDefaultRenderStates() = 0;
};

// The video service's device; throws CInternalError while there is none.
IDirect3DDevice9* VideoDevice();
