#include "platform/thread_name.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tavrinel::platform {
namespace {

TEST(ThreadName, NamesTheCallingThread) {
    std::string seen;
    std::thread worker([&] {
        set_current_thread_name("tavrinel-device-hotplug-bridge");
        seen = current_thread_name();
    });
    worker.join();
#ifdef _WIN32
    // The description setter exists on every system wine and current Windows provide.
    EXPECT_EQ(seen, "tavrinel-device-hotplug-bridge");
#else
    // The kernel keeps 15 bytes.
    EXPECT_EQ(seen, "tavrinel-device");
#endif
}

}  // namespace
}  // namespace tavrinel::platform
