#pragma once
// MPEG audio Layer III frame headers: the bitrate and sampling rate tables of MPEG-1, MPEG-2 and
// MPEG-2.5, frame lengths, and the fixed 4-byte header (no CRC) the writer puts on every frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "container/mpeg_audio/mpeg_audio_error.hpp"
#include "core/result.hpp"

namespace tavrinel::container::mpeg_audio {

// Every Layer III frame begins with a 4-byte header; channel mode 3 is mono.
inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::uint8_t kMonoMode = 3;

enum class MpegVersion : std::uint8_t { Mpeg1 = 0, Mpeg2 = 1, Mpeg25 = 2 };

// Bitrate indexes 1 to 14 in kbit/s; 0 (free format) and 15 have none.
std::optional<std::uint16_t> layer3_bitrate(MpegVersion version, std::uint8_t index);
// Sampling rate indexes 0 to 2; 3 has none.
std::optional<std::uint32_t> sampling_rate(MpegVersion version, std::uint8_t index);
// The whole frame, header included.
std::uint32_t frame_length(MpegVersion version, std::uint16_t kbps, std::uint32_t sample_rate,
                           bool padding);
std::uint32_t samples_per_frame(MpegVersion version);

// What the 4-byte header at the front of a frame says.
struct Layer3HeaderFields {
    MpegVersion version = MpegVersion::Mpeg1;
    std::uint16_t kbps = 0;
    std::uint32_t sample_rate = 0;
    std::uint8_t channel_mode = 0;
    bool has_crc = false;
    std::uint32_t frame_length = 0;  // header included
};

// The header at the front of `bytes` (at least 4 of them): BadHeader without a sync word, with
// the reserved version or without a bitrate or rate in the tables; UnsupportedLayer for layers I
// and II.
Result<Layer3HeaderFields, MpegAudioError> read_layer3_header(std::span<const std::uint8_t> bytes);

class Mp3FrameHeader {
public:
    // version 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5; the bitrate and rate must be in that version's
    // tables; channel mode 0 stereo, 1 joint stereo, 2 dual channel, 3 mono.
    static Result<Mp3FrameHeader, MpegAudioError> create(std::uint32_t version, std::uint16_t kbps,
                                                         std::uint32_t sample_rate,
                                                         std::uint32_t channel_mode);

    MpegVersion version() const { return version_; }
    std::uint16_t kbps() const { return kbps_; }
    std::uint32_t sample_rate() const { return sample_rate_; }
    std::uint8_t channel_mode() const { return channel_mode_; }
    std::uint8_t bitrate_index() const { return bitrate_index_; }
    std::uint8_t sampling_rate_index() const { return sampling_rate_index_; }

    std::uint32_t frame_length(bool padding) const {
        return mpeg_audio::frame_length(version_, kbps_, sample_rate_, padding);
    }
    std::array<std::uint8_t, 4> bytes(bool padding) const;

private:
    Mp3FrameHeader() = default;

    MpegVersion version_ = MpegVersion::Mpeg1;
    std::uint16_t kbps_ = 0;
    std::uint32_t sample_rate_ = 0;
    std::uint8_t channel_mode_ = 0;
    std::uint8_t bitrate_index_ = 0;
    std::uint8_t sampling_rate_index_ = 0;
};

}  // namespace tavrinel::container::mpeg_audio
