#pragma once
// Fills a command table through vkGetInstanceProcAddr or vkGetDeviceProcAddr, keeping the name of
// the first command that resolved to NULL (such a command is never called).

namespace tavrinel::vulkan {

template <class GetProcAddr, class Handle>
class CommandLookup {
public:
    CommandLookup(GetProcAddr get, Handle handle) : get_(get), handle_(handle) {}

    template <class Fn>
    void operator()(Fn& slot, const char* name) {
        slot = reinterpret_cast<Fn>(get_(handle_, name));
        if (slot == nullptr && missing_ == nullptr) missing_ = name;
    }

    // The first command the look-up lacked, or null.
    const char* missing() const { return missing_; }

private:
    GetProcAddr get_;
    Handle handle_;
    const char* missing_ = nullptr;
};

}  // namespace tavrinel::vulkan
