#pragma once
// The screen captures subscribed to one shared duplication worker, in order of subscription.

#include <cstdint>
#include <mutex>
#include <vector>

#include "device/dxgi/shared_frame_slot.hpp"

namespace tavrinel::device::dxgi {

struct SharedSubscriber {
    std::uint64_t id = 0;
    std::uint64_t last_stamp = 0;  // the stamp of the frame taken last; 0 before the first
    SlotRef held;                  // the frame handed out and not yet released
};

struct SubscriberList {
    std::mutex mutex;
    std::vector<SharedSubscriber> entries;

    // The entry with the id, or null; call with the mutex held.
    SharedSubscriber* find(std::uint64_t id) {
        for (SharedSubscriber& entry : entries) {
            if (entry.id == id) return &entry;
        }
        return nullptr;
    }
};

}  // namespace tavrinel::device::dxgi
