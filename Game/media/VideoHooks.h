#pragma once

struct IDirect3DDevice9;
class CDirLoader;

// What video playback takes from the engine: the device the surfaces are made
// on and frames are shown with, the directory loader through which videos are
// found, and the engine's reset of the device to its default render states.
// The game points them at the engine's when it creates the engine.
struct TVideoHooks {
    IDirect3DDevice9* device = nullptr;
    CDirLoader* dirLoader = nullptr;
    void (*setDefaultRenderStates)() = nullptr;
};
extern TVideoHooks gVideoHooks;

// The hooks' device; throws CInternalError while there is none.
IDirect3DDevice9* VideoDevice();
