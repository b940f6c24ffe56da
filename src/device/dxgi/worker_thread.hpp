#pragma once
// The thread of a shared duplication worker with its stop flag. Stopping and joining may be asked
// from two threads at once (the last close, and an open of the same output that must not start a
// second duplication while the first is still held): one joins, the other waits until it has.

#include <atomic>
#include <mutex>
#include <thread>

namespace tavrinel::device::dxgi {

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { stop_and_join(); }

    const std::atomic<bool>& stop_flag() const { return stop_; }

    void start(std::thread thread) {
        std::lock_guard lock(join_mutex_);
        thread_ = std::move(thread);
    }

    // Sets the stop flag and returns once the thread has ended.
    void stop_and_join() {
        stop_.store(true);
        std::lock_guard lock(join_mutex_);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex join_mutex_;
    std::thread thread_;
};

}  // namespace tavrinel::device::dxgi
