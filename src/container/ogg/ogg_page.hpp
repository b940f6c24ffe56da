#pragma once
// The layout of an Ogg page, shared by the writer and the reader. Multi-byte fields are
// little-endian.
//
//   0  "OggS"           14  stream serial number (4)
//   4  version, 0       18  page sequence number (4)
//   5  header type      22  CRC (4)
//   6  granule (8)      26  segment count, then that many lacing values, then the packet data

#include <cstddef>
#include <cstdint>

namespace tavrinel::container::ogg {

inline constexpr std::size_t kPageHeaderSize = 27;
inline constexpr std::size_t kMaxSegments = 255;
inline constexpr std::uint8_t kSegmentMax = 255;  // a lacing value below this ends a packet
// The largest page: a full segment table of full segments.
inline constexpr std::size_t kMaxPageSize = kPageHeaderSize + kMaxSegments * 256;
// A packet of L bytes needs L / 255 + 1 segments, so 254 full segments and one short one.
inline constexpr std::size_t kMaxPacketInOnePage = (kMaxSegments - 1) * 255 + 254;

inline constexpr std::size_t kVersionOffset = 4;
inline constexpr std::size_t kHeaderTypeOffset = 5;
inline constexpr std::size_t kGranuleOffset = 6;
inline constexpr std::size_t kSerialOffset = 14;
inline constexpr std::size_t kSequenceOffset = 18;
inline constexpr std::size_t kCrcOffset = 22;
inline constexpr std::size_t kSegmentCountOffset = 26;

inline constexpr std::uint8_t kContinuedPacket = 0x01;
inline constexpr std::uint8_t kBeginningOfStream = 0x02;
inline constexpr std::uint8_t kEndOfStream = 0x04;

}  // namespace tavrinel::container::ogg
