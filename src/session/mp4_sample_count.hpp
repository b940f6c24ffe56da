#pragma once
// How many samples an MP4 byte stream holds, such as an encode session's output, read back with
// the MP4 reader.

#include <cstdint>
#include <span>

namespace tavrinel::session {

// Every sample the reader finds in the bytes; what it cannot read ends the count there. Counts
// above the 32-bit range are held at its largest value.
std::uint32_t count_mp4_samples(std::span<const std::uint8_t> bytes);

}  // namespace tavrinel::session
