#pragma once
// Whether an encoded picture's bytes start a new decodable point, read from the bytes alone.

#include <cstdint>
#include <span>

#include "core/codec.hpp"

namespace tavrinel::encoder::nvenc {

// H.264: a 4-byte start code 00 00 00 01 followed by an IDR slice (NAL type 5) anywhere in the
// bytes; HEVC: the same with NAL type 19 or 20 (IDR_W_RADL, IDR_N_LP). A NAL unit after a 3-byte
// start code is not looked at. AV1: a walk over OBUs that all carry their size, true at the first
// sequence header; an OBU without a size field, a forbidden bit set, or a size longer than 8 bytes
// or running past the data ends the walk with false. Any other codec: false.
//
// The encoder does not flag its packets with this scan but with the picture type the runtime
// reports: the scan misses IDR slices behind 3-byte start codes, and for AV1 it answers whether a
// sequence header came along, not whether the frame is a key frame.
bool nvenc_scan_keyframe(Codec codec, std::span<const std::uint8_t> bytes);

}  // namespace tavrinel::encoder::nvenc
