#pragma once

#include <gtest/gtest.h>

#include "framework/LogFile.h"
#include "framework/MessageDispatcher.h"
#include "framework/SubtractiveRandom.h"

// What every deliverable's own framework objects hold when its code first runs.
// Each test runs in a process of its own, so nothing has drawn or posted yet.
inline void ExpectFreshRandom() {
    CSubtractiveRandom expected(-1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(gRandom.Rand(1000000), expected.Rand(1000000)) << "draw " << i;
}

inline void ExpectEmptyDispatcher() {
    struct Counter : CHandler {
        int seen = 0;
        void HandleMessage(CMessage*) override { ++seen; }
    } counter;
    gMessageDispatcher.Register(&counter);
    gMessageDispatcher.Dispatch();
    gMessageDispatcher.Unregister(&counter);
    EXPECT_EQ(counter.seen, 0);
}

inline void ExpectLogOn(const char* name) {
    ASSERT_NE(gLog, nullptr);
    EXPECT_EQ(gLog->GetFileName(), name);
    EXPECT_EQ(gLog->GetIndent(), 0);
}
