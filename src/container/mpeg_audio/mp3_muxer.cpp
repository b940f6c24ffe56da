/*
 * Appends Layer III frames to a caller's vector. create checks the stream parameters once by
 * building the fixed header, and write_frame then either copies input that already has a header or
 * puts the fixed one in front. Writing changes nothing in the muxer, so the caller chooses the
 * padding of each frame.
 */
#include "container/mpeg_audio/mp3_muxer.hpp"

namespace tavrinel::container::mpeg_audio {

namespace {


// A whole frame, as readers hand them out: it begins with a Layer III header whose frame length
// is exactly the bytes given.
bool is_whole_frame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize) return false;
    const auto header = read_layer3_header(bytes);
    return header.ok() && header->frame_length == bytes.size();
}

}  // namespace

Result<Mp3Muxer, MpegAudioError> Mp3Muxer::create(std::uint32_t version, std::uint16_t kbps,
                                                  std::uint32_t sample_rate,
                                                  std::uint32_t channel_mode) {
    auto header = Mp3FrameHeader::create(version, kbps, sample_rate, channel_mode);
    if (!header) return Err{header.error()};
    return Mp3Muxer(*header);
}

Status<MpegAudioError> Mp3Muxer::write_frame(std::span<const std::uint8_t> body, bool padding,
                                             std::vector<std::uint8_t>& out) const {
    // The header found here is not compared with header_, so a whole frame of another bitrate or
    // rate also passes.
    if (is_whole_frame(body)) {
        out.insert(out.end(), body.begin(), body.end());
        return {};
    }
    // At MPEG-1, 128 kbit/s and 44100 Hz a frame is 417 bytes, so the body must be 413, or 414
    // with padding.
    const std::size_t expected = header_.frame_length(padding) - kHeaderSize;
    if (body.size() != expected) {
        return Err{MpegAudioError::body_length_mismatch(body.size(), expected)};
    }
    const auto header = header_.bytes(padding);
    out.reserve(out.size() + kHeaderSize + body.size());
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    return {};
}

}  // namespace tavrinel::container::mpeg_audio
