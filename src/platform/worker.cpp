#include "platform/worker.hpp"

namespace tavrinel::platform {

void Worker::stop_and_join() {
    request_stop();
    std::lock_guard lock(join_mutex_);
    if (thread_.joinable()) thread_.join();
}

}  // namespace tavrinel::platform
