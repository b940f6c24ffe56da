#pragma once
// The error of every H.264 routine: the bit reader, the NAL unit readers, the header readers and
// the software intra decoder. One byte, copied freely.

#include <cstdint>
#include <string_view>

namespace tavrinel::codec::h264 {

enum class H264Error : std::uint8_t {
    Truncated = 0,
    NoStartCode = 1,
    AvccLengthOverrun = 2,
    InvalidAvccLengthSize = 3,
    ExpGolombOutOfRange = 4,
    FieldOverflow = 5,
    InvalidChromaFormatIdc = 6,
    UnsupportedSliceGroups = 7,
    UnsupportedCabac = 8,
    UnsupportedSliceType = 9,
    UnsupportedPocType = 10,
    UnsupportedFieldCoding = 11,
    UnsupportedChromaFormat = 12,
    UnsupportedMultiSlice = 13,
    InvalidMbType = 14,
    UnsupportedINxN = 15,
    InvalidCavlcCodeword = 16,
    UnavailableNeighbour = 17,
    // Samples other than 8 bits and scaling matrices: the software decoder has neither.
    UnsupportedBitDepth = 18,
    UnsupportedScalingMatrix = 19,
    // The software decoder has no loop filter.
    UnsupportedDeblocking = 20,
};

std::string_view message(H264Error error);

}  // namespace tavrinel::codec::h264
