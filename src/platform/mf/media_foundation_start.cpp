#include "platform/mf/media_foundation_start.hpp"

#include <utility>

#include "platform/mf_transform.hpp"

namespace tavrinel::platform::mf {

Result<MediaFoundationStart, StartFailure> MediaFoundationStart::start() {
    const HRESULT started = MFStartup(MF_VERSION, MFSTARTUP_FULL);
    if (FAILED(started)) return Err(StartFailure{started, "MFStartup"});
    return MediaFoundationStart(true);
}

MediaFoundationStart& MediaFoundationStart::operator=(MediaFoundationStart&& other) noexcept {
    if (this != &other) {
        release();
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

void MediaFoundationStart::release() {
    if (!held_) return;
    held_ = false;
    (void)MFShutdown();
}

Result<MediaFoundationOpen, StartFailure> open_media_foundation() {
    std::int32_t entered = 0;
    std::optional<ComInitGuard> com = ComInitGuard::enter_multithreaded_or_keep(&entered);
    if (!com) return Err(StartFailure{entered, "CoInitializeEx"});
    auto started = MediaFoundationStart::start();
    if (!started.ok()) return Err(started.error());
    return MediaFoundationOpen{std::move(*com), std::move(started).value()};
}

}  // namespace tavrinel::platform::mf
