#include "device/video_capture_source.hpp"

#include <limits>

#include "core/fault.hpp"
#include "core/wide.hpp"

namespace tavrinel::device {

namespace {

std::chrono::nanoseconds deadline_after(std::chrono::nanoseconds now, std::uint64_t seconds,
                                        std::uint32_t nanoseconds) {
    const Int128 deadline = static_cast<Int128>(now.count()) +
                            static_cast<Int128>(seconds) * 1'000'000'000 + nanoseconds;
    if (deadline > std::numeric_limits<std::int64_t>::max()) {
        raise_fault("capture poll timeout beyond the clock's range");
    }
    return std::chrono::nanoseconds(static_cast<std::int64_t>(deadline));
}

}  // namespace

Result<VideoFrame, CaptureError> VideoCaptureSource::poll_frame_blocking(
    std::uint64_t timeout_seconds, std::uint32_t timeout_nanoseconds, platform::Clock& clock) {
    const auto deadline = deadline_after(clock.now(), timeout_seconds, timeout_nanoseconds);
    for (;;) {
        auto polled = poll_frame();
        if (!polled.ok()) return Err(polled.error());
        if (polled.value().has_value()) return std::move(*polled.value());
        const auto now = clock.now();
        if (now >= deadline) return Err(CaptureError::timed_out());
        clock.sleep_for(std::min(deadline - now, kPollStep));
    }
}

}  // namespace tavrinel::device
