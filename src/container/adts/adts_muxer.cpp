/*
 * Checks the rate and channel count once in create, then builds a header for each payload from
 * those settings and the payload's size. push_packet keeps no state between frames and writes only
 * to the caller's vector.
 */
#include "container/adts/adts_muxer.hpp"

#include <array>

#include "container/adts/sampling_frequency.hpp"

namespace tavrinel::container::adts {

namespace {
// With the 7 header bytes counted in, the largest payload is 8184 bytes.
constexpr std::size_t kMaxFrameLength = 0x1FFF;  // 13 bits
constexpr std::uint8_t kMaxChannelConfiguration = 7;
}  // namespace

Result<AdtsMuxer, AdtsError> AdtsMuxer::create(std::uint32_t sample_rate, std::uint8_t channels) {
    const auto index = adts::sampling_frequency_index(sample_rate);
    if (!index) return Err{AdtsError::unsupported_sample_rate(sample_rate)};
    if (channels > kMaxChannelConfiguration) return Err{AdtsError::unsupported_channels(channels)};
    return AdtsMuxer(sample_rate, channels, *index);
}

Status<AdtsError> AdtsMuxer::push_packet(std::span<const std::uint8_t> payload,
                                         std::vector<std::uint8_t>& out) const {
    const std::uint64_t frame_length = std::uint64_t{payload.size()} + kHeaderSize;
    if (frame_length > kMaxFrameLength) return Err{AdtsError::frame_too_large(frame_length)};
    // For 48000 Hz (index 3), 2 channels and a 4-byte payload, the length is 11 and the four
    // middle bytes become 0x4C, 0x80, 0x01, 0x7F.
    const auto length = static_cast<std::uint32_t>(frame_length);
    // Syncword, MPEG-4, layer 0, no CRC; buffer fullness 0x7FF (variable rate), one raw block.
    const std::array<std::uint8_t, kHeaderSize> header = {
        0xFF,
        0xF1,
        static_cast<std::uint8_t>(profile_ << 6 | sampling_frequency_index_ << 2 |
                                  channel_configuration_ >> 2),
        static_cast<std::uint8_t>((channel_configuration_ & 3) << 6 | length >> 11),
        static_cast<std::uint8_t>(length >> 3),
        static_cast<std::uint8_t>((length & 7) << 5 | 0x1F),
        0xFC,
    };
    // Growing the vector can move its storage, so the payload must not be a view into out.
    out.reserve(out.size() + frame_length);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return {};
}

}  // namespace tavrinel::container::adts
