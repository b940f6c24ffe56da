#pragma once
// What a playback session and its worker share: the block queue with the read position in its
// oldest block, the underrun counter and the failed flag. The stop flag and the start answer are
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
    std::atomic<bool> failed{false};
};

}  // namespace tavrinel::device::wasapi
