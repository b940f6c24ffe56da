#pragma once
// Writes the uncompressed header of a shown key frame of one tile at the sequence's maximum size,
// the frames read_av1_frame_header takes, from the same description: for an encoder that codes
// the tiles and leaves the header to its caller.

#include <cstdint>
#include <vector>

#include "codec/av1/av1_frame_header.hpp"

namespace tavrinel::codec::av1 {

// The header's bits, padded with zero bits to a whole byte, as a Frame OBU's header ends before
// its tile group. Written as the reader reads: no frame size override, render size equal to the
// frame size, one tile of uniform spacing, no segmentation data unless enabled, no loop
// restoration, no presentation or removal times. Fields the reader derives (sizes, CodedLossless)
// are derived again from `seq` and the quantiser.
std::vector<std::uint8_t> write_av1_frame_header(const Av1FrameHeader& h, const Av1SequenceHeader& seq);

}  // namespace tavrinel::codec::av1
