#pragma once
// The elementary stream kinds a transport stream of ours carries, with the stream_type its PMT
// lists and the PES stream_id its packets carry.

#include <cstdint>
#include <optional>

namespace tavrinel::container::mpegts {

enum class TsStreamKind : std::uint8_t {
    H264 = 0,
    Hevc = 1,
    AacAdts = 2,
    Mp3 = 3,
};

// One elementary stream of a program: its PID and kind.
struct TsStream {
    std::uint16_t pid = 0;
    TsStreamKind kind = TsStreamKind::H264;

    friend bool operator==(const TsStream&, const TsStream&) = default;
};

constexpr std::uint8_t stream_type_of(TsStreamKind kind) {
    switch (kind) {
        case TsStreamKind::H264: return 0x1B;
        case TsStreamKind::Hevc: return 0x24;
        case TsStreamKind::AacAdts: return 0x0F;
        case TsStreamKind::Mp3: return 0x03;
    }
    return 0;
}

// Every video stream uses 0xE0 and every audio stream 0xC0, however many there are.
constexpr std::uint8_t pes_stream_id_of(TsStreamKind kind) {
    return kind == TsStreamKind::H264 || kind == TsStreamKind::Hevc ? 0xE0 : 0xC0;
}

constexpr bool is_video(TsStreamKind kind) { return pes_stream_id_of(kind) == 0xE0; }

// None for a stream_type the reader does not follow.
constexpr std::optional<TsStreamKind> kind_of_stream_type(std::uint8_t stream_type) {
    switch (stream_type) {
        case 0x1B: return TsStreamKind::H264;
        case 0x24: return TsStreamKind::Hevc;
        case 0x0F: return TsStreamKind::AacAdts;
        case 0x03: return TsStreamKind::Mp3;
        default: return std::nullopt;
    }
}

}  // namespace tavrinel::container::mpegts
