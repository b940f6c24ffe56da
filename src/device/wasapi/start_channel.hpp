#pragma once
// The one-shot channel a worker answers its start through: the description of its stream, or the
// error that ended it. The first answer counts; later ones are dropped.

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "device/wasapi/bounded_wait.hpp"
#include "platform/clock.hpp"

namespace tavrinel::device::wasapi {

template <class Error>
class StartChannel {
public:
    void send(Result<StreamInfo, Error> answer) {
        std::lock_guard lock(mutex_);
        if (sent_.load()) return;
        answer_ = std::move(answer);
        sent_.store(true);
    }
    // Whether the answer is there to take.
    const std::atomic<bool>& sent() const { return sent_; }
    // Only once sent() is set.
    Result<StreamInfo, Error> take() {
        std::lock_guard lock(mutex_);
        return std::move(*answer_);
    }

private:
    std::mutex mutex_;
    std::optional<Result<StreamInfo, Error>> answer_;
    std::atomic<bool> sent_{false};
};

// A worker that answered its start with a description, and its thread.
struct StartedWorker {
    StreamInfo description;
    std::thread thread;
};

// Runs `body` on a new thread and waits on the calling thread for the start answer it sends
// through `channel`. A thread that cannot be made: BackendFailure. No answer within `limit`:
// TimedOut, with `stop` set so the worker ends by itself once it gets that far. A worker that
// answered an error is left to end by itself too.
template <class Error, class Body>
Result<StartedWorker, Error> start_worker(StartChannel<Error>& channel, std::atomic<bool>& stop,
                                          platform::Clock& clock, std::chrono::nanoseconds limit, Body body) {
    std::thread worker;
    try {
        worker = std::thread(std::move(body));
    } catch (const std::system_error&) {
        return Err(Error::backend_failure());
    }
    if (!wait_for_flag(channel.sent(), clock, limit)) {
        stop.store(true);
        worker.detach();
        return Err(Error::timed_out());
    }
    auto answer = channel.take();
    if (!answer.ok()) {
        worker.detach();
        return Err(answer.error());
    }
    return StartedWorker{std::move(answer).value(), std::move(worker)};
}

}  // namespace tavrinel::device::wasapi
