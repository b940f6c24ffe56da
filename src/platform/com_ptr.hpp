#pragma once
// A COM interface pointer that owns one reference: released when the holder goes, added when it
// is copied.

#include <utility>

#include "platform/com.hpp"

namespace tavrinel::platform {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_ != nullptr) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller owns (what a creating or out-parameter call gave).
    static ComPtr adopt(T* p) {
        ComPtr out;
        out.p_ = p;
        return out;
    }
    // Adds a reference of its own to a borrowed pointer.
    static ComPtr retain(T* p) {
        if (p != nullptr) p->AddRef();
        return adopt(p);
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // The address an out-parameter call writes a new reference to; the old one is released.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    void reset() {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }
    // Gives the reference up to the caller.
    T* detach() { return std::exchange(p_, nullptr); }

    // The same object through another of its interfaces; empty when it has no such interface.
    template <class U>
    ComPtr<U> query(REFIID iid) const {
        ComPtr<U> out;
        if (p_ != nullptr && FAILED(p_->QueryInterface(iid, out.put_void()))) out.reset();
        return out;
    }

private:
    T* p_ = nullptr;
};

}  // namespace tavrinel::platform
