#pragma once
// What a screen capture asks of its output's shared duplication worker, and the channel that
// carries it: unbounded, one receiver (the worker thread), sends fail once the receiver is gone.

#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <variant>

#include "core/gcc_warnings.hpp"

namespace tavrinel::device::dxgi {

struct SubscribeCommand {
    std::promise<std::uint64_t> reply;  // the new subscriber's id
};
struct UnsubscribeCommand {
    std::uint64_t id = 0;
};
using WorkerCommand = std::variant<SubscribeCommand, UnsubscribeCommand>;

class CommandChannel {
public:
    // False when the worker no longer receives; the command is dropped.
    bool send(WorkerCommand command) {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        queue_.push_back(std::move(command));
        return true;
    }
    // The oldest waiting command, without waiting.
    // g++ 12 takes the moved variant's other alternative for uninitialized: a false warning.
    TAVRINEL_GCC_WARNING_OFF("-Wmaybe-uninitialized")
    std::optional<WorkerCommand> try_receive() {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return std::nullopt;
        WorkerCommand command = std::move(queue_.front());
        queue_.pop_front();
        return command;
    }
    TAVRINEL_GCC_WARNING_RESTORE
    // The receiver goes: later sends fail, and waiting subscribers see their reply broken.
    void close_receiver() {
        std::deque<WorkerCommand> dropped;
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
    }

private:
    std::mutex mutex_;
    std::deque<WorkerCommand> queue_;
    bool closed_ = false;
};

}  // namespace tavrinel::device::dxgi
