#pragma once

#include <cstdint>

#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"

// Trades the material reference a node holds in `held` (0: none) for one on
// id; an id the store does not hold becomes 0.
inline void ExchangeMaterialReference(uint32_t& held, uint32_t id) {
    if (!ei.mats) {
        held = 0;
        return;
    }
    if (id != 0 && !ei.mats->Get(id)) id = 0;  // Get takes the new reference
    if (held != 0) ei.mats->Release(held);
    held = id;
}
