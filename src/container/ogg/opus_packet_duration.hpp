#pragma once
// How long an Opus packet plays, read from its TOC byte and frame count (RFC 6716, section 3.1).

#include <cstdint>
#include <span>

namespace tavrinel::container::ogg {

// The packet's duration in 48 kHz samples: the frame size of its configuration times its frame
// count (code 0: one frame, codes 1 and 2: two, code 3: the count M in the byte after the TOC).
// Empty frames count like any other. A packet too short to say its frame count (empty, or code 2
// or 3 without the byte after the TOC) lasts 0.
std::int64_t opus_packet_duration(std::span<const std::uint8_t> packet);

}  // namespace tavrinel::container::ogg
