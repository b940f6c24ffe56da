#pragma once
// What a playback session and its worker share: the block queue with the read position in its
// oldest block, the underrun counter, what the endpoint holds, and the failed flag. The stop flag and the start answer are
// the worker's own (platform::Worker).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/audio_frame.hpp"

namespace tavrinel::device::wasapi {

struct PlaybackShared {
    std::mutex mutex;  // guards queue and offset
    std::deque<AudioFrame> queue;
    std::size_t offset = 0;  // bytes of the oldest block already played
    std::atomic<std::uint64_t> underruns{0};
    // Frames written to the endpoint and not yet played, as of the worker's last write, and the
    // endpoint's device period (set before the start is answered).
    std::atomic<std::uint32_t> endpoint_frames{0};
    std::atomic<std::uint32_t> period_frames{0};
    std::atomic<bool> failed{false};
};

}  // namespace tavrinel::device::wasapi
