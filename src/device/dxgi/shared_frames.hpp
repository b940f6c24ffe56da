#pragma once
// The frames one shared duplication worker publishes: a pool of three slots, the latest frame,
// and whether the output's duplication was lost for good.

#include <array>
#include <mutex>
#include <optional>

#include "device/capture_error.hpp"
#include "device/dxgi/shared_frame_slot.hpp"

namespace tavrinel::device::dxgi {

class SharedFrames {
public:
    static constexpr std::size_t kPoolSize = 3;

    // Latest refers to the first slot at start (stamp 0: no frame yet).
    explicit SharedFrames(std::array<SlotRef, kPoolSize> pool) : pool_(std::move(pool)), latest_(pool_[0]) {}

    const std::array<SlotRef, kPoolSize>& pool() const { return pool_; }

    SlotRef latest() const {
        std::lock_guard lock(latest_mutex_);
        return latest_;
    }
    void publish(SlotRef slot) {
        std::lock_guard lock(latest_mutex_);
        latest_ = std::move(slot);
    }

    // Set by the worker when access was lost and the output could not be duplicated again: a
    // DeviceLost error with the native code and step of the call that ended it, where one did.
    void mark_lost(CaptureError cause) {
        std::lock_guard lock(lost_mutex_);
        if (!lost_) lost_ = std::move(cause);
    }
    std::optional<CaptureError> lost() const {
        std::lock_guard lock(lost_mutex_);
        return lost_;
    }

private:
    const std::array<SlotRef, kPoolSize> pool_;
    mutable std::mutex latest_mutex_;
    SlotRef latest_;
    mutable std::mutex lost_mutex_;
    std::optional<CaptureError> lost_;
};

}  // namespace tavrinel::device::dxgi
