#include "encoder/software/software_av1_encoder.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/fault.hpp"

namespace tavrinel::encoder::software {

namespace {
// rav1e's speed preset for the software step: a middle ground that keeps up with capture sizes.
constexpr std::uint8_t kSpeedPreset = 6;
}  // namespace

EncodeError to_encode_error(const sw::av1::Av1EncodeError& error) {
    using Kind = sw::av1::Av1EncodeError::Kind;
    switch (error.kind()) {
        case Kind::UnsupportedInput: return EncodeError::unsupported();
        case Kind::InvalidConfig:
        case Kind::InvalidInput: return EncodeError::invalid_input();
        case Kind::Backend: return EncodeError::backend_failure();
        case Kind::Closed: return EncodeError::closed();
    }
    raise_fault("Av1EncodeError kind outside its values");
}

Result<SoftwareAv1Encoder, EncodeError> SoftwareAv1Encoder::open(const VideoEncodeConfig& config, platform::Clock&) {
    if (config.codec != Codec::Av1) return Err(EncodeError::unsupported());
    sw::av1::Av1EncodeConfig av1;
    av1.time_base = TimeBase{config.time_base_num, config.time_base_den};
    av1.width = config.width;
    av1.height = config.height;
    // The session takes a signed 32-bit rate: a larger one is the most it can be asked for, not a
    // negative rate it would refuse.
    constexpr std::uint32_t kMaxRate = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    av1.bitrate = static_cast<std::int32_t>(std::min(config.bitrate, kMaxRate));
    av1.speed_preset = kSpeedPreset;
    av1.low_latency = 0;
    auto session = sw::av1::Av1EncodeSession::open(av1);
    if (!session.ok()) return Err(to_encode_error(session.error()));
    return SoftwareAv1Encoder(std::move(session).value());
}

Status<EncodeError> SoftwareAv1Encoder::encode(const VideoFrame& frame) {
    if (auto sent = session_.send_frame(frame); !sent.ok()) return Err(to_encode_error(sent.error()));
    return {};
}

Result<std::optional<MediaPacket>, EncodeError> SoftwareAv1Encoder::poll_packet() {
    auto packet = session_.receive_packet();
    if (!packet.ok()) return Err(to_encode_error(packet.error()));
    return std::move(packet).value();
}

Status<EncodeError> SoftwareAv1Encoder::finish() {
    session_.flush();
    return {};
}

}  // namespace tavrinel::encoder::software
