/*
 * Enters the multithreaded apartment before asking for the activation factories, which need one;
 * failing to enter answers false.
 */
#include "device/window_capture_support.hpp"

#include "device/wgc/winrt_activation.hpp"
#include "platform/com_init_guard.hpp"

namespace tavrinel::device {

bool window_capture_supported() {
    auto com = platform::ComInitGuard::enter_multithreaded();
    return com && wgc::graphics_capture_supported();
}

}  // namespace tavrinel::device
