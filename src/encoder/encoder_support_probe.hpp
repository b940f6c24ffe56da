#pragma once
// Which encoder backends work on this machine for a codec at a frame size: each is opened through
// the automatic encoder's own open, its outcome recorded, and dropped at once. Loads and releases
// the vendor runtimes and makes and destroys devices; may start the software AV1 encoder's
// process-wide worker pool.

#include <cstdint>
#include <vector>

#include "core/codec.hpp"
#include "encoder/encode_backend.hpp"
#include "platform/clock.hpp"

namespace tavrinel::encoder {

struct BackendSupport {
    bool is_error = false;
    // Opened: the EncodePath taken. Failed: 1 when the error was BackendFailure (or DeviceLost),
    // else 0.
    std::uint8_t detail = 0;
    EncodeBackend backend = EncodeBackend::Os;

    friend bool operator==(const BackendSupport&, const BackendSupport&) = default;
};

// Opus: one entry, the Opus encoder (48000 Hz stereo, 32-bit float). Any other codec:
// probe_video_backends.
std::vector<BackendSupport> probe_encoder_support(Codec codec, std::uint32_t width, std::uint32_t height,
                                                  platform::Clock& clock = platform::system_clock());

// Six entries, in the order Os, Nvenc, QuickSync, Vulkan, Software, Amf (never available): each
// preference opened from memory (CpuUpload at most) for NV12 frames at 1/30 s, bitrate 0.
std::vector<BackendSupport> probe_video_backends(Codec codec, std::uint32_t width, std::uint32_t height,
                                                 platform::Clock& clock = platform::system_clock());

// probe_encoder_support and probe_video_backends at 256 x 256. No export calls them.
inline constexpr std::uint32_t kDefaultProbeSize = 256;
std::vector<BackendSupport> probe_encoder_support_default_size(Codec codec,
                                                               platform::Clock& clock = platform::system_clock());
std::vector<BackendSupport> probe_video_backends_default_size(Codec codec,
                                                              platform::Clock& clock = platform::system_clock());

// The same six entries for a codec value that names no codec: every backend refuses a codec it
// does not take before anything else, so each is unavailable.
std::vector<BackendSupport> unknown_codec_support();

}  // namespace tavrinel::encoder
