#pragma once

#include <concepts>
#include <cstddef>
#include <memory>

// Base of objects that others may refer to by THandle. Its life token exists
// from the first handle on; the object's end (or EndHandles) drops it, and
// every handle then reads null. A copy is another object: handles of the
// original do not see it. Classes derive from it virtually, so an object with
// several such bases (a scriptable item) has one token.
class CHandleTarget {
public:
    CHandleTarget() = default;
    CHandleTarget(const CHandleTarget&) noexcept {}
    CHandleTarget& operator=(const CHandleTarget&) noexcept { return *this; }
    ~CHandleTarget() = default;

protected:
    // Handles read null from now on (a destructor that must not be seen
    // half-destroyed calls it first); a later handle starts a new token.
    void EndHandles() noexcept { life.reset(); }

private:
    template <class T>
    friend class THandle;
    std::weak_ptr<const void> Token() const {
        if (!life) life = std::make_shared<char>();
        return life;
    }

    mutable std::shared_ptr<char> life;
};

// A weak reference checked on use: Get() is the object while it lives and
// null once it is gone. It never keeps the object. What is kept between
// frames without being owned is kept so.
template <class T>
class THandle {
public:
    THandle() = default;
    THandle(std::nullptr_t) {}
    explicit THandle(T* object) : object(object) {
        if (object) life = static_cast<const CHandleTarget&>(*object).Token();
    }
    // A handle of a derived class as one of its base.
    template <class U>
    requires(std::convertible_to<U*, T*> && !std::same_as<U, T>) THandle(const THandle<U>& other)
        : life(other.life), object(other.Get()) {}

    T* Get() const { return life.expired() ? nullptr : object; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() { *this = THandle(); }

    // Both refer to the same living object, or both to none.
    friend bool operator==(const THandle& a, const THandle& b) { return a.Get() == b.Get(); }
    friend bool operator==(const THandle& a, const T* b) { return a.Get() == b; }

private:
    template <class U>
    friend class THandle;
    std::weak_ptr<const void> life;
    T* object = nullptr;
};

// The handle of an object, of the object's own type.
template <class T>
THandle<T> MakeHandle(T* object) {
    return THandle<T>(object);
}
