#pragma once

// Holds one reference to a COM-style object (anything with AddRef and
// Release) and gives it back when it goes out of scope.
//
//   ComPtr<IDirect3DTexture9> texture;
//   device->CreateTexture(..., texture.ReleaseAndGetAddressOf(), nullptr);
//   ComPtr<IDirect3DSurface9> level;
//   texture->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf());  // released at scope exit

#include <cstddef>
#include <utility>

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to p.
    explicit ComPtr(T* p) : ptr(p) {
        if (ptr) ptr->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.ptr) {}
    ComPtr(ComPtr&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }

    // Takes over a reference the caller already owns (a Create... result).
    static ComPtr Adopt(T* p) {
        ComPtr c;
        c.ptr = p;
        return c;
    }
    // Hands the reference over to the caller, who must release it.
    [[nodiscard]] T* Detach() { return std::exchange(ptr, nullptr); }

    void Reset() {
        if (T* p = std::exchange(ptr, nullptr)) p->Release();
    }
    // Releases what is held and gives the slot for a function that writes
    // a new reference into it.
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &ptr;
    }
    void Swap(ComPtr& other) noexcept { std::swap(ptr, other.ptr); }

    T* Get() const { return ptr; }
    T* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.ptr == b.ptr; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.ptr == nullptr; }

private:
    T* ptr = nullptr;
};
