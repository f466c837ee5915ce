#pragma once

// The OpenGL device. A program that offers it registers it with the runtime
// (RegisterDevice) and puts Backend::OpenGL in its list of device kinds
// (dv::d3d::SelectBackends); DV_D3D_DEVICE=opengl asks for it alone.
//
// The device draws into the window given as the device window (an SDL window
// made with SDL_WINDOW_OPENGL, see platform/input/InputPump.h for the handle),
// or, without one, into a hidden window of its own. It renders into a fixed
// back buffer of the presentation parameters' size (1024 x 768 by default)
// and scales it to the window at Present.

namespace dv::gl {

// Registers the device's factory and display-mode source; repeated calls do nothing more.
void RegisterDevice();

// Whether DXT textures reach the GPU compressed (when the driver can take them)
// or decoded to 32-bit colour. On by default; read when a texture is uploaded.
void SetCompressedUpload(bool enabled);
bool CompressedUpload();

}  // namespace dv::gl
