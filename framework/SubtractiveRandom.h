#pragma once

#include <cstdint>

// Knuth's subtractive random generator (55-entry table, modulus 1,000,000,000,
// seed constant 161803398). A draw depends only on the seed and the number of
// draws before it.
class CSubtractiveRandom {
public:
    static constexpr int32_t modulus = 1000000000;
    static constexpr int32_t seedConstant = 161803398;

    constexpr explicit CSubtractiveRandom(int seed) { Seed(seed); }

    constexpr void Seed(int seed) {
        // 32-bit arithmetic with wrap-around: |INT_MIN| stays INT_MIN.
        uint32_t s = seed < 0 ? 0u - static_cast<uint32_t>(seed) : static_cast<uint32_t>(seed);
        int32_t d = static_cast<int32_t>(static_cast<uint32_t>(seedConstant) - s);
        uint32_t magnitude = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
        int32_t mj = static_cast<int32_t>(magnitude % static_cast<uint32_t>(modulus));
        table[55] = mj;
        int32_t mk = 1;
        for (int i = 1; i <= 54; ++i) {
            int ii = (21 * i) % 55;
            table[ii] = mk;
            mk = mj - mk;
            if (mk < 0) mk += modulus;
            mj = table[ii];
        }
        for (int round = 0; round < 4; ++round)
            for (int i = 1; i <= 55; ++i) {
                table[i] -= table[1 + (i + 30) % 55];
                if (table[i] < 0) table[i] += modulus;
            }
        inext = 0;
        inextp = 31;
    }

    // The next raw value, 0 to 999,999,999.
    constexpr int Step() {
        if (++inext == 56) inext = 1;
        if (++inextp == 56) inextp = 1;
        int32_t mj = table[inext] - table[inextp];
        if (mj < 0) mj += modulus;
        table[inext] = mj;
        return mj;
    }

    // A draw in [0, 1).
    constexpr double RandFloat() { return ToUnit(Step()); }
    // A draw in [0, n) for n > 0 (0 for n 0, (n, 0] for n < 0).
    constexpr int Rand(int n) { return ToRange(Step(), n); }

    // The scaling of a raw value: by the float nearest to 1e-9, which keeps the
    // largest raw value below 1.
    static constexpr double ToUnit(int raw) { return raw * static_cast<double>(1e-9f); }
    static constexpr int ToRange(int raw, int n) { return static_cast<int>(ToUnit(raw) * n); }

private:
    int32_t inext = 0;
    int32_t inextp = 31;
    int32_t table[56] = {};
};

// The program's one generator; each deliverable holding the framework has its own,
// seeded with -1 before anything else runs.
extern CSubtractiveRandom gRandom;
