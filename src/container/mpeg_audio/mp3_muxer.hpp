#pragma once
// Layer III frames to MPEG audio bytes: a whole frame (header included) goes out as it is, a bare
// body gets the muxer's fixed header in front.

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

    // Appends a whole frame as it is: bytes that begin with a valid Layer III header whose frame
    // length is their own length (the padding flag is then not used). Anything else is a body:
    // appends header and body, and the body must fill the frame the header and padding flag call
    // for exactly; otherwise nothing is appended.
    Status<MpegAudioError> write_frame(std::span<const std::uint8_t> body, bool padding,
                                       std::vector<std::uint8_t>& out) const;

    const Mp3FrameHeader& header() const { return header_; }

private:
    explicit Mp3Muxer(Mp3FrameHeader header) : header_(header) {}

    Mp3FrameHeader header_;
};

}  // namespace tavrinel::container::mpeg_audio
