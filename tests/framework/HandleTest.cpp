#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "framework/Handle.h"

namespace {

struct TBase : CHandleTarget {
    virtual ~TBase() = default;
    int value = 1;
};

// A second base before the target, so a derived pointer and its base pointer differ.
struct TOther {
    virtual ~TOther() = default;
    int pad = 0;
};

struct TDerived : TOther, TBase {
    TDerived() { value = 2; }
};

// Ends its handles first, as a destructor that calls out does.
struct TEarly : CHandleTarget {
    THandle<TEarly>* seen = nullptr;
    bool* readNull = nullptr;
    ~TEarly() {
        EndHandles();
        if (seen && readNull) *readNull = seen->Get() == nullptr;
    }
};

// Two bases that give out handles, in one object.
struct TLeft : virtual CHandleTarget {
    virtual ~TLeft() = default;
};
struct TRight : virtual CHandleTarget {
    virtual ~TRight() = default;
};
struct TBoth : TLeft, TRight {};

}  // namespace

TEST(Handle, ReadsNullOnceItsObjectIsGoneWhateverTheCopyOrConversion) {
    auto object = std::make_unique<TDerived>();
    THandle<TDerived> own(object.get());
    THandle<TBase> base = own;  // a base part at another address
    THandle<TBase> copy = base;
    const THandle<TBase> assignedLater = [&] {
        THandle<TBase> h;
        h = copy;
        return h;
    }();
    ASSERT_EQ(base.Get(), static_cast<TBase*>(object.get()));
    EXPECT_EQ(base->value, 2);
    EXPECT_TRUE(own == object.get());
    EXPECT_TRUE(copy == base);

    object.reset();
    for (const THandle<TBase>* h : std::initializer_list<const THandle<TBase>*>{&base, &copy, &assignedLater}) {
        EXPECT_TRUE(h->Get() == nullptr);
        EXPECT_FALSE(*h);
    }
    EXPECT_TRUE(own.Get() == nullptr);
    // A conversion of a dead handle is dead too.
    EXPECT_TRUE(THandle<TBase>(own).Get() == nullptr);
    EXPECT_TRUE(own == THandle<TDerived>());
}

TEST(Handle, EmptyAndNullHandlesReadNull) {
    EXPECT_EQ(THandle<TBase>().Get(), nullptr);
    EXPECT_EQ(THandle<TBase>(nullptr).Get(), nullptr);
    EXPECT_EQ(THandle<TBase>(static_cast<TBase*>(nullptr)).Get(), nullptr);
    THandle<TBase> h;
    EXPECT_FALSE(h);
}

// A copy of an object is another object: the original's handles do not follow
// it, and the original's end does not end the copy's handles.
TEST(Handle, CopiesAndAssignedObjectsKeepTheirOwnHandles) {
    auto original = std::make_unique<TBase>();
    THandle<TBase> ofOriginal(original.get());
    auto copy = std::make_unique<TBase>(*original);
    THandle<TBase> ofCopy(copy.get());
    TBase assigned;
    THandle<TBase> ofAssigned(&assigned);
    assigned = *original;

    original.reset();
    EXPECT_TRUE(ofOriginal.Get() == nullptr);
    EXPECT_EQ(ofCopy.Get(), copy.get());
    EXPECT_EQ(ofAssigned.Get(), &assigned);
}

// An object freed and another made at the same address: the old handle stays null.
TEST(Handle, ANewObjectAtTheSameAddressIsNotTheOldOne) {
    alignas(TBase) unsigned char storage[sizeof(TBase)];
    auto* first = new (storage) TBase;
    THandle<TBase> old(first);
    first->~TBase();
    auto* second = new (storage) TBase;
    THandle<TBase> fresh(second);
    EXPECT_TRUE(old.Get() == nullptr);
    EXPECT_EQ(fresh.Get(), second);
    second->~TBase();
}

TEST(Handle, EndHandlesMakesHandlesNullBeforeTheObjectIsDestroyed) {
    bool readNull = false;
    auto object = std::make_unique<TEarly>();
    THandle<TEarly> h(object.get());
    object->seen = &h;
    object->readNull = &readNull;
    object.reset();
    EXPECT_TRUE(readNull);
}

TEST(Handle, AnObjectWithTwoHandleBasesHasOneLife) {
    auto both = std::make_unique<TBoth>();
    THandle<TLeft> left(both.get());
    THandle<TRight> right(both.get());
    THandle<TBoth> whole(both.get());
    EXPECT_EQ(right.Get(), static_cast<TRight*>(both.get()));
    both.reset();
    EXPECT_FALSE(left);
    EXPECT_FALSE(right);
    EXPECT_FALSE(whole);
}
