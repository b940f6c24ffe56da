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

namespace tavrinel::device::wasapi {

struct CaptureShared {
    std::mutex mutex;  // guards queue and start
    std::deque<AudioFrame> queue;
    std::optional<Result<StreamInfo, CaptureError>> start;
    std::atomic<bool> started{false};  // start holds the worker's answer
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};

    // The first answer counts; later ones are dropped.
    void send_start(Result<StreamInfo, CaptureError> answer) {
        std::lock_guard lock(mutex);
        if (started.load()) return;
        start = std::move(answer);
        started.store(true);
    }
    Result<StreamInfo, CaptureError> take_start() {
        std::lock_guard lock(mutex);
        return std::move(*start);
    }
};

}  // namespace tavrinel::device::wasapi
