#pragma once

// Reference counting and IUnknown for small objects that answer only IUnknown.

#include "platform/d3d/d3d9.h"

#include <atomic>

namespace dv::d3d {

template <class I>
class TUnknown : public I {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        // The returned value is left, not refs_, because after delete the object is gone.
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~TUnknown() = default;

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace dv::d3d
