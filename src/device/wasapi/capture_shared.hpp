#pragma once
// What a capture session and its worker share: the block queue and the failed flag. The stop
// flag and the start answer are the worker's own (platform::Worker).

#include <atomic>
#include <deque>
#include <mutex>

#include "core/audio_frame.hpp"

namespace tavrinel::device::wasapi {

struct CaptureShared {
    std::mutex mutex;  // guards queue
    std::deque<AudioFrame> queue;
    std::atomic<bool> failed{false};
};

}  // namespace tavrinel::device::wasapi
