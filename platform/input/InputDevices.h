#pragma once

// What the input pump and the devices tell each other.

#include <SDL2/SDL_events.h>

#include <cstdint>

namespace dvinput::detail {

class CDeviceBase {
public:
    virtual void OnEvent(const SDL_Event& event) = 0;
    // The window lost the focus: a device of that window in the foreground loses its input.
    virtual void OnFocusLost(uint32_t windowId) = 0;

protected:
    ~CDeviceBase() = default;
};

void RegisterDevice(CDeviceBase* device);
void UnregisterDevice(CDeviceBase* device);

// Whether the window has the focus: as its last focus event said, else
// whether it is shown and not minimised.
bool IsForeground(uint32_t windowId);

// The mouse buttons held, bit i for button i (0 left, 1 right, 2 middle, 3 and 4 the side buttons).
uint32_t ButtonsDown();

}  // namespace dvinput::detail
