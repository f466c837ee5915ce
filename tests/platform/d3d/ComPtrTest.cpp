/*
 * Checks ComPtr reference counting against Counted, whose refs starts at 1 for the creator's
 * reference. One test covers adopt, copy, move, self-assignment, Reset and scope exit. The other
 * covers the out-slot and Detach.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/d3d/ComPtr.h"

namespace {

struct Counted {
    int refs = 1;
    int AddRef() { return ++refs; }
    int Release() { return --refs; }
};

}  // namespace

TEST(ComPtr, EachHolderReleasesItsOwnReferenceOnce) {
    Counted object;
    {
        ComPtr<Counted> adopted = ComPtr<Counted>::Adopt(&object);  // takes the creator's reference
        EXPECT_EQ(object.refs, 1);
        ComPtr<Counted> copy = adopted;
        EXPECT_EQ(object.refs, 2);
        ComPtr<Counted> moved = std::move(copy);
        EXPECT_EQ(object.refs, 2);
        EXPECT_FALSE(copy);
        copy = moved;  // assigned over an empty holder
        EXPECT_EQ(object.refs, 3);
        copy = copy;  // self-assignment keeps one reference
        EXPECT_EQ(object.refs, 3);
        moved.Reset();
        EXPECT_EQ(object.refs, 2);
    }
    // Two holders remained at scope exit, and each released once: 2 becomes 0.
    EXPECT_EQ(object.refs, 0);
}

TEST(ComPtr, OutSlotReleasesTheOldObjectAndDetachHandsOver) {
    Counted first, second;
    ComPtr<Counted> holder(&first);  // a new reference: 2
    EXPECT_EQ(first.refs, 2);
    Counted** slot = holder.ReleaseAndGetAddressOf();
    EXPECT_EQ(first.refs, 1);
    *slot = &second;  // what a Create... call writes
    EXPECT_EQ(holder.Get(), &second);
    Counted* raw = holder.Detach();
    EXPECT_FALSE(holder);
    // Detach hands the pointer over without a Release, so second keeps its 1.
    EXPECT_EQ(raw->refs, 1);
}
