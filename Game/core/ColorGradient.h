#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/Checks.h"
#include "libs/ombric/NativeBinding.h"

// Blends two packed ARGB8888 colours channel by channel.
struct CInterpolatorARGB8888 {
    // a = the whole part of fraction x 256, kept within 0..256; each channel is
    // floor(from x (256 - a) / 256) + floor(to x a / 256), two channels per
    // multiplication without carries between them.
    static uint32_t Interpolate(float fraction, uint32_t from, uint32_t to) {
        uint32_t a = 0;
        if (fraction >= 1.0f)
            a = 256;
        else if (fraction > 0.0f)
            a = static_cast<uint32_t>(fraction * 256.0f);
        const uint32_t b = 256 - a;
        const uint32_t redBlue =
            ((((from & 0x00FF00FFu) * b) >> 8) & 0x00FF00FFu) + ((((to & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu);
        const uint32_t alphaGreen =
            ((((from >> 8) & 0x00FF00FFu) * b) & 0xFF00FF00u) + ((((to >> 8) & 0x00FF00FFu) * a) & 0xFF00FF00u);
        return alphaGreen + redBlue;
    }
};

// Keys (position, value) kept in ascending position, no two at one position;
// values between keys come from the interpolator.
template <class V, class I>
class CGradientT {
public:
    struct TKey {
        float position;
        V value;
    };

    // Replaces the value of a key at the same position, else inserts a key.
    void Add(float position, V value) {
        if (!DV_RCHECK(1, !std::isnan(position), "Gradient: a key at a position that is not a number is ignored."))
            return;
        auto it = keys.begin();
        while (it != keys.end() && it->position < position) ++it;
        if (it != keys.end() && it->position == position)
            it->value = value;
        else
            keys.insert(it, TKey{position, value});
    }

    // 0 without keys; the first or last value outside the keys (and the first
    // for a position that is not a number); interpolated between them.
    V Get(float position) const {
        if (keys.empty()) return V();
        if (position >= keys.back().position) return keys.back().value;
        if (position <= keys.front().position || std::isnan(position)) return keys.front().value;
        auto k = keys.begin() + 1;
        while (k->position < position) ++k;
        const TKey& p = *(k - 1);
        const float fraction = (position - p.position) / (k->position - p.position);
        return I::Interpolate(fraction, p.value, k->value);
    }

    const std::vector<TKey>& GetKeys() const { return keys; }

private:
    std::vector<TKey> keys;
};

// The script-visible colour gradient ("CDVColorGradient"). A new one has no keys.
class CDVColorGradient : public ombric::CExportedObject<CDVColorGradient>,
                         private CGradientT<uint32_t, CInterpolatorARGB8888> {
    using TGradient = CGradientT<uint32_t, CInterpolatorARGB8888>;

public:
    // Returns the gradient itself, so that calls can be chained.
    CDVColorGradient* Add(float t, uint32_t color) {
        TGradient::Add(t, color);
        return this;
    }
    uint32_t Get(float t) const { return TGradient::Get(t); }
    using TGradient::GetKeys;
};

// The script class's members and documentation (the script host runs it).
void RegisterCDVColorGradient();
