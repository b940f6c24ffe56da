#pragma once
// Bare Layer III frame bodies to MPEG audio frames: the muxer's fixed header in front of each.

#include <cstdint>
#include <span>
#include <vector>

#include "container/mpeg_audio/mp3_frame_header.hpp"
#include "container/mpeg_audio/mpeg_audio_error.hpp"
#include "core/result.hpp"

namespace tavrinel::container::mpeg_audio {

class Mp3Muxer {
public:
    // As Mp3FrameHeader::create.
    static Result<Mp3Muxer, MpegAudioError> create(std::uint32_t version, std::uint16_t kbps,
                                                   std::uint32_t sample_rate,
                                                   std::uint32_t channel_mode);

    // Appends header and body. The body must fill the frame the header and padding flag call for
    // exactly; otherwise nothing is appended.
    Status<MpegAudioError> write_frame(std::span<const std::uint8_t> body, bool padding,
                                       std::vector<std::uint8_t>& out) const;

    const Mp3FrameHeader& header() const { return header_; }

private:
    explicit Mp3Muxer(Mp3FrameHeader header) : header_(header) {}

    Mp3FrameHeader header_;
};

}  // namespace tavrinel::container::mpeg_audio
