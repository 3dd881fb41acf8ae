// Owning VARIANT holder, cleared on destruction.
#pragma once

#include <utility>

#include "platform/windows_api.h"

namespace kit {

class UniqueVariant {
public:
    UniqueVariant() noexcept { VariantInit(&v_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    UniqueVariant(UniqueVariant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
    UniqueVariant& operator=(UniqueVariant&& o) noexcept {
        if (this != &o) {
            VariantClear(&v_);
            v_ = o.v_;
            VariantInit(&o.v_);
        }
        return *this;
    }
    ~UniqueVariant() { VariantClear(&v_); }

    VARIANT* get() noexcept { return &v_; }
    const VARIANT* get() const noexcept { return &v_; }
    VARIANT* operator->() noexcept { return &v_; }
    const VARIANT* operator->() const noexcept { return &v_; }
    // Clears and gives the address for an out parameter.
    VARIANT* put() noexcept {
        VariantClear(&v_);
        return &v_;
    }
    void reset() noexcept { VariantClear(&v_); }
    HRESULT copy_from(const VARIANT* src) noexcept { return VariantCopy(&v_, const_cast<VARIANT*>(src)); }
    // Moves the content out into `dest` (treated as empty).
    void detach_to(VARIANT* dest) noexcept {
        *dest = v_;
        VariantInit(&v_);
    }

private:
    VARIANT v_;
};

}  // namespace kit
