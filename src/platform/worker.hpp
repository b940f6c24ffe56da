#pragma once
// The one place the library's threads start and end. A worker is a named thread, in the
// multithreaded COM apartment, that answers its start exactly once (what it started, or why it
// could not), then runs until it is asked to stop. The opener waits for that answer; a worker
// that answers an error, ends without answering, or does not answer in time is stopped and joined
// before the start returns, so no thread outlives the open that made it and none is left to end
// by itself. The thread owns what it uses: its body and the answer slot it shares with the opener
// live until the thread has ended.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/result.hpp"
#include "platform/clock.hpp"
#include "platform/com_init_guard.hpp"
#include "platform/signal.hpp"
#include "platform/thread_name.hpp"

namespace tavrinel::platform {

// Whether the body may run when the thread cannot enter the multithreaded apartment: Required
// answers the start with the error's backend failure instead.
enum class Apartment { Required, Optional };

// How long an opener waits for the start answer: without a limit, or `limit` on `clock`.
struct StartLimit {
    Clock* clock = &system_clock();
    std::chrono::nanoseconds limit{};
};

// What the thread and its opener share: the stop flag and the one start answer.
template <class T, class E>
class WorkerStart {
public:
    // The first answer counts; later ones, and any after the body ended, are dropped.
    void answer(Result<T, E> result) {
        std::lock_guard lock(mutex_);
        if (answer_ || ended_) return;
        answer_.emplace(std::move(result));
        answered_.set();
    }
    bool stop_requested() const { return stop_.load(); }
    const std::atomic<bool>& stop_flag() const { return stop_; }

private:
    friend class Worker;
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        answered_.set();
    }
    std::optional<Result<T, E>> take() {
        std::lock_guard lock(mutex_);
        return std::move(answer_);
    }

    std::mutex mutex_;
    std::optional<Result<T, E>> answer_;
    bool ended_ = false;
    Signal answered_;
    std::atomic<bool> stop_{false};
};

class Worker {
public:
    template <class T>
    struct Started {
        std::unique_ptr<Worker> worker;
        T value;
    };

    // Starts `body` (called once with its WorkerStart<T, E>&) on a thread named `name` and waits
    // for its answer. No thread: E::backend_failure(); the body ended (or faulted) without
    // answering: E::backend_failure(); no answer within the limit: E::timed_out(); an error
    // answer: that error. In each case the thread has ended when this returns.
    template <class T, class E, class Body>
    static Result<Started<T>, E> start(std::string name, Apartment apartment, Body body,
                                       std::optional<StartLimit> limit = std::nullopt) {
        auto shared = std::make_shared<WorkerStart<T, E>>();
        std::unique_ptr<Worker> worker(new Worker(std::shared_ptr<std::atomic<bool>>(shared, &shared->stop_)));
        try {
            worker->thread_ = std::thread([shared, name = std::move(name), apartment, body = std::move(body)]() mutable {
                run<T, E>(*shared, name, apartment, std::move(body));
            });
        } catch (const std::system_error&) {
            return Err(E::backend_failure());
        }
        const bool answered =
            limit ? shared->answered_.wait_for(limit->limit, *limit->clock) : (shared->answered_.wait(), true);
        if (!answered) {
            worker->stop_and_join();
            return Err(E::timed_out());
        }
        std::optional<Result<T, E>> answer = shared->take();
        if (!answer || !answer->ok()) {
            worker->stop_and_join();
            return Err(answer ? answer->error() : E::backend_failure());
        }
        return Started<T>{std::move(worker), std::move(*answer).value()};
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { stop_and_join(); }

    // The body sees it through its WorkerStart.
    void request_stop() { stop_->store(true); }
    // Asks the body to stop and returns once the thread has ended. Two threads may ask at once:
    // one joins, the other waits until it has.
    void stop_and_join();

private:
    explicit Worker(std::shared_ptr<std::atomic<bool>> stop) : stop_(std::move(stop)) {}

    template <class T, class E, class Body>
    static void run(WorkerStart<T, E>& shared, const std::string& name, Apartment apartment, Body body) {
        set_current_thread_name(name);
        {
            std::optional<ComInitGuard> com = ComInitGuard::enter_multithreaded();
            if (!com && apartment == Apartment::Required) {
                shared.answer(Err(E::backend_failure()));
            } else {
                // A fault ends the thread here: before the answer the opener sees none, after it
                // the body has already said what its end means to its session. What the body
                // holds goes before the apartment does.
                try {
                    Body owned = std::move(body);
                    owned(shared);
                } catch (...) {
                }
            }
        }
        shared.end();
    }

    std::shared_ptr<std::atomic<bool>> stop_;
    std::mutex join_mutex_;
    std::thread thread_;
};

}  // namespace tavrinel::platform
