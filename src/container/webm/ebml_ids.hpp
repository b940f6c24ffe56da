/*
 * Gives reader and writer one set of element IDs to compare against and to emit. The leading zero
 * bits of an ID's first byte tell its length, so each constant must keep its marker bit and its
 * exact width. read_element_id() returns IDs in this form, and write_element_id() finds the width
 * again from the highest non-zero byte.
 */
#pragma once
// The EBML element IDs the WebM writer and reader use, with their marker bits, as they stand in
// the byte stream.

#include <cstdint>

namespace tavrinel::container::webm::id {

// EBML header
inline constexpr std::uint32_t kEbml = 0x1A45DFA3;
// First byte 42 has one leading zero bit, so the ID takes two bytes.
inline constexpr std::uint32_t kEbmlVersion = 0x4286;
inline constexpr std::uint32_t kEbmlReadVersion = 0x42F7;
inline constexpr std::uint32_t kEbmlMaxIdLength = 0x42F2;
inline constexpr std::uint32_t kEbmlMaxSizeLength = 0x42F3;
inline constexpr std::uint32_t kDocType = 0x4282;
inline constexpr std::uint32_t kDocTypeVersion = 0x4287;
inline constexpr std::uint32_t kDocTypeReadVersion = 0x4285;

// Segment and its top-level children
inline constexpr std::uint32_t kSegment = 0x18538067;
inline constexpr std::uint32_t kSeekHead = 0x114D9B74;
inline constexpr std::uint32_t kSeek = 0x4DBB;
// The element's data is another element's ID, marker bits included.
inline constexpr std::uint32_t kSeekId = 0x53AB;
inline constexpr std::uint32_t kSeekPosition = 0x53AC;
inline constexpr std::uint32_t kInfo = 0x1549A966;
// First byte 2A has two leading zero bits, which makes this a three-byte ID.
inline constexpr std::uint32_t kTimecodeScale = 0x2AD7B1;

// Tracks
inline constexpr std::uint32_t kTracks = 0x1654AE6B;
// First byte AE has its top bit set, so the ID is that one byte.
inline constexpr std::uint32_t kTrackEntry = 0xAE;
// A block's header repeats this number to say which track its frames belong to.
inline constexpr std::uint32_t kTrackNumber = 0xD7;
inline constexpr std::uint32_t kTrackType = 0x83;
inline constexpr std::uint32_t kCodecId = 0x86;
inline constexpr std::uint32_t kCodecPrivate = 0x63A2;
inline constexpr std::uint32_t kVideo = 0xE0;
inline constexpr std::uint32_t kPixelWidth = 0xB0;
inline constexpr std::uint32_t kPixelHeight = 0xBA;
inline constexpr std::uint32_t kAudio = 0xE1;
inline constexpr std::uint32_t kSamplingFrequency = 0xB5;
inline constexpr std::uint32_t kChannels = 0x9F;

// Clusters and blocks
inline constexpr std::uint32_t kCluster = 0x1F43B675;
inline constexpr std::uint32_t kTimecode = 0xE7;
inline constexpr std::uint32_t kSimpleBlock = 0xA3;
inline constexpr std::uint32_t kBlockGroup = 0xA0;
inline constexpr std::uint32_t kBlock = 0xA1;
// Read from inside a BlockGroup; a SimpleBlock has no place for it.
inline constexpr std::uint32_t kBlockDuration = 0x9B;
inline constexpr std::uint32_t kReferenceBlock = 0xFB;

// Cues
inline constexpr std::uint32_t kCues = 0x1C53BB6B;
inline constexpr std::uint32_t kCuePoint = 0xBB;
inline constexpr std::uint32_t kCueTime = 0xB3;
inline constexpr std::uint32_t kCueTrackPositions = 0xB7;
// A child of CueTrackPositions, not of CuePoint itself, and the reader checks for that parent.
inline constexpr std::uint32_t kCueClusterPosition = 0xF1;

}  // namespace tavrinel::container::webm::id
