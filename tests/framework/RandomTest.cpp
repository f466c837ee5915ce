/*
 * Tests CSubtractiveRandom against fixed draws for several seeds, along with its reseeding and its
 * scaling of raw draws into an integer range or [0, 1). It also checks the first draw of the
 * global gRandom, the sequences and per-thread state of crt::rand, and the restart and hold
 * behaviour of CPrecisionTimer. Draws collects the first 60 values of a freshly seeded generator,
 * so sequences can be compared by position or as a whole.
 */
#include <gtest/gtest.h>

#include <climits>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/CrtRand.h"
#include "framework/PrecisionTimer.h"
#include "framework/SubtractiveRandom.h"

namespace {

// Draws 1..60 of a freshly seeded generator.
std::vector<int> Draws(int seed) {
    CSubtractiveRandom r(seed);
    std::vector<int> v;
    for (int i = 0; i < 60; ++i) v.push_back(r.Step());
    return v;
}

// A draw made while globals are still being built.
const int firstGlobalDraw = gRandom.Step();

}  // namespace

// Expected values come from a separate implementation written from the
// algorithm's description. Draws 24/25 and 55/56 are where the two table
// indices wrap around.
TEST(SubtractiveRandom, KnownSequences) {
    struct Case {
        int seed;
        int expected[8];  // draws 1, 2, 3, 24, 25, 55, 56, 60
    };
    const Case cases[] = {
        {-1, {298227348, 715119168, 33021107, 533933478, 761188271, 492852909, 777229147, 718272582}},
        {7, {884048336, 67781358, 824523881, 914243734, 161409705, 958243419, 120276481, 895185224}},
        {0, {533923850, 323008803, 401103978, 637215102, 27818032, 915287824, 386721258, 22120475}},
        // mj is 0 at the start of seeding.
        {161803398, {613610054, 771029073, 127708320, 923056750, 690090154, 234446654, 772728080, 459580061}},
        // |INT_MIN| wraps: mj = 985,680,250, the same as for the seed 1,147,483,648.
        {INT_MIN, {629095554, 170237823, 435706070, 887782750, 170010404, 860375404, 116235830, 593793311}},
        {INT_MAX, {393399052, 562348188, 67623199, 784501126, 903380643, 437940489, 506743719, 289945418}},
    };
    // Draw numbers for the expected values; v is zero-based, so draw k sits at v[k - 1].
    const int at[8] = {1, 2, 3, 24, 25, 55, 56, 60};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::vector<int> v = Draws(c.seed);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(v[at[k] - 1], c.expected[k]) << "draw " << at[k];
    }
}

TEST(SubtractiveRandom, SeedsWithTheSameMagnitudeOrMjAgree) {
    // A negative seed draws as its magnitude does, and INT_MIN is paired with the seed whose mj it
    // shares.
    const std::pair<int, int> same[] = {{-1, 1}, {-7, 7}, {INT_MIN, 1147483648}, {-161803398, 161803398}};
    for (auto [a, b] : same) EXPECT_EQ(Draws(a), Draws(b)) << a << " " << b;
    // Different seeds must give different sequences.
    EXPECT_NE(Draws(1), Draws(2));
}

TEST(SubtractiveRandom, ReseedingRestartsTheSequence) {
    CSubtractiveRandom r(5);
    for (int i = 0; i < 100; ++i) r.Step();
    // Seed resets all state: after 100 draws, the next draw equals draw 1 of a fresh generator
    // seeded with 7.
    r.Seed(7);
    EXPECT_EQ(r.Step(), Draws(7)[0]);
}

TEST(SubtractiveRandom, ScaledDraws) {
    // The largest raw value stays below 1 and below n.
    const std::pair<int, int> largest[] = {
        {1, 0}, {2, 1}, {32767, 32766}, {1 << 30, 1073741792}, {INT_MAX, 2147483584}};
    // ToRange maps a raw draw below n for positive n. For example, n = 2 gives 1 and n = INT_MAX
    // gives 2147483584.
    for (auto [n, expected] : largest) EXPECT_EQ(CSubtractiveRandom::ToRange(999999999, n), expected) << n;
    EXPECT_LT(CSubtractiveRandom::ToUnit(999999999), 1.0);
    // A non-positive n is not rejected: 0 gives 0 and -10 gives -9.
    EXPECT_EQ(CSubtractiveRandom::ToRange(999999999, 0), 0);
    EXPECT_EQ(CSubtractiveRandom::ToRange(999999999, -10), -9);

    CSubtractiveRandom r(-1);
    // This RandFloat consumes draw 1, so the Rand(10) calls that follow take draws 2 to 11.
    EXPECT_DOUBLE_EQ(r.RandFloat(), 0.29822733956555458);
    const int tens[] = {7, 0, 8, 5, 6, 8, 2, 9, 2, 7};  // draws 2..11 of seed -1, scaled to [0, 10)
    for (int expected : tens) EXPECT_EQ(r.Rand(10), expected);
    for (int i = 0; i < 1000; ++i) {
        // Rand(1) and Rand(0) both give 0, and every iteration also checks that Rand(3) and
        // RandFloat stay in range.
        EXPECT_EQ(r.Rand(1), 0);
        EXPECT_EQ(r.Rand(0), 0);
        int v = r.Rand(3);
        EXPECT_TRUE(v >= 0 && v < 3) << v;
        double f = r.RandFloat();
        EXPECT_TRUE(f >= 0 && f < 1) << f;
    }
}

// firstGlobalDraw is set during static initialization. It must equal draw 1 of seed -1, so gRandom
// already holds that state at that point.
TEST(SubtractiveRandom, GlobalStartsWithSeedMinusOneBeforeMainRuns) { EXPECT_EQ(firstGlobalDraw, 298227348); }

TEST(CrtRand, KnownSequences) {
    struct Case {
        unsigned int seed;
        int expected[6];
    };
    const Case cases[] = {
        {1, {41, 18467, 6334, 26500, 19169, 15724}},
        {0, {38, 7719, 21238, 2437, 8855, 11797}},
        {12345, {7584, 19164, 25795, 22125, 5828, 23405}},
        {0xFFFFFFFFu, {35, 29739, 3374, 11141, 31308, 7870}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        // srand restarts the sequence, so each case checks the first six values for its seed.
        crt::srand(c.seed);
        for (int expected : c.expected) EXPECT_EQ(crt::rand(), expected);
    }
    crt::srand(77);
    // After the known cases, 100,000 draws must all lie within 0 to crt::randMax.
    for (int i = 0; i < 100000; ++i) {
        int v = crt::rand();
        ASSERT_TRUE(v >= 0 && v <= crt::randMax) << v;
    }
}

TEST(CrtRand, EveryThreadStartsAsSeededWithOne) {
    crt::srand(12345);
    int first = 0;
    // A new thread draws as if seeded with 1, giving 41, seed 1's first value above. Its draw does
    // not advance the caller's state.
    std::thread([&] { first = crt::rand(); }).join();
    EXPECT_EQ(first, 41);
    EXPECT_EQ(crt::rand(), 7584);  // this thread's state is untouched
}

TEST(PrecisionTimer, RestartSetsTheReading) {
    CPrecisionTimer t;
    // Restart(x) sets the reading to x, which then counts up from there.
    t.Restart(2.5);
    double a = t.GetElapsed();
    EXPECT_GE(a, 2.5);
    EXPECT_LT(a, 3.5);
    double b = t.GetElapsed();
    EXPECT_GE(b, a);  // reading does not restart it

    t.Restart(0);
    EXPECT_GE(t.GetElapsed(), 0.0);
    EXPECT_LT(t.GetElapsed(), 1.0);
    // A negative start gives a negative reading until that much time has passed.
    t.Restart(-1.0);
    EXPECT_LT(t.GetElapsed(), 0.0);
}

TEST(PrecisionTimer, AHeldTimerStandsAtItsRestartsAndRunsOnWhenLetGo) {
    CPrecisionTimer t;
    t.Restart(4.0);
    // While held, the reading stays fixed. A Restart during the hold sets the value returned,
    // exactly 7.25, and letting go resumes counting from it.
    t.Hold(true);
    const double held = t.GetElapsed();
    EXPECT_GE(held, 4.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(t.GetElapsed(), held);
    t.Restart(7.25);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(t.GetElapsed(), 7.25);
    t.Hold(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double ran = t.GetElapsed();
    // After release the reading grows from 7.25 again, by well under a second here.
    EXPECT_GT(ran, 7.25);
    EXPECT_LT(ran, 8.25);
}
