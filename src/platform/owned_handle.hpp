#pragma once
// A Windows handle (an NT shared-resource handle, an event) owned until someone takes it: closed
// when it goes unless it is NULL or INVALID_HANDLE_VALUE, a failure to close changing nothing.

#include <utility>

#include "platform/d3d12.hpp"

namespace tavrinel::platform {

inline bool closable_handle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&&) = delete;
    OwnedHandle(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    HANDLE* put() { return &handle_; }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset() {
        if (closable_handle(handle_)) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace tavrinel::platform
