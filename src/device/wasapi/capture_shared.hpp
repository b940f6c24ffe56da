#pragma once
// What a capture session and its worker share: the block queue, the stop and failed flags, and
// the one-shot start channel.

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

#include "core/audio_frame.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "device/capture_error.hpp"
#include "device/wasapi/start_channel.hpp"

namespace tavrinel::device::wasapi {

struct CaptureShared {
    std::mutex mutex;  // guards queue
    std::deque<AudioFrame> queue;
    StartChannel<CaptureError> start;
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
};

}  // namespace tavrinel::device::wasapi
