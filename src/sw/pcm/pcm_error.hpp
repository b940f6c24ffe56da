#pragma once
// The error of the PCM passthrough sessions.

#include <cstdint>
#include <string_view>

namespace tavrinel::sw::pcm {

enum class PcmError : std::uint8_t {
    FormatMismatch = 0,
    RateMismatch = 1,
    ChannelMismatch = 2,
    Closed = 3,
};

std::string_view pcm_error_message(PcmError error);

}  // namespace tavrinel::sw::pcm
