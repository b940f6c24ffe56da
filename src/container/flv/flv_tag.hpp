#pragma once
// One FLV tag: its type, its millisecond timestamp and its data.

#include <cstddef>
#include <cstdint>

#include "core/bytes.hpp"

namespace tavrinel::container::flv {

enum class FlvTagType : std::uint8_t { Audio = 8, Video = 9, Script = 18 };

// Tag header, then data, then the 4-byte PreviousTagSize.
inline constexpr std::size_t kTagHeaderSize = 11;
inline constexpr std::size_t kPreviousTagSizeSize = 4;
// DataSize is a 24-bit field.
inline constexpr std::size_t kMaxTagDataSize = 0xFF'FFFF;

// FLV carries at most one video and one audio stream, with these ids in both directions.
inline constexpr std::uint32_t kVideoStreamId = 0;
inline constexpr std::uint32_t kAudioStreamId = 1;

// The file header's flags for the streams present.
inline constexpr std::uint8_t kFlagAudio = 0x04;
inline constexpr std::uint8_t kFlagVideo = 0x01;
// AVCPacketType and AACPacketType: a configuration record, or coded data.
inline constexpr std::uint8_t kAvcSequenceHeader = 0;
inline constexpr std::uint8_t kAvcNalUnits = 1;
inline constexpr std::uint8_t kAacSequenceHeader = 0;
inline constexpr std::uint8_t kAacRaw = 1;

struct FlvTag {
    FlvTagType type = FlvTagType::Script;
    std::uint32_t timestamp = 0;
    Bytes data;
};

}  // namespace tavrinel::container::flv
