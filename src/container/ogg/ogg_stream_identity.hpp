#pragma once
// Which codec an Ogg logical stream carries, from its identification header.

#include <optional>
#include <span>

#include "core/stream_info.hpp"

namespace tavrinel::container::ogg {

// An "OpusHead" header (at least 19 bytes): Opus at 48000 Hz. A Vorbis identification header
// (at least 30 bytes, 0x01 "vorbis", a non-zero sample rate): Vorbis. Either way an audio stream
// with id 0, time base 1/sample rate and the header as its codec configuration; none for
// anything else.
std::optional<StreamInfo> identify_ogg_stream(std::span<const std::uint8_t> packet);

}  // namespace tavrinel::container::ogg
