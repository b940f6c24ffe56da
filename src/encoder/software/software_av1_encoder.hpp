#pragma once
// The software AV1 encoder (rav1e, speed preset 6) behind the video encoder interface: the
// backend of the Software preference and of the automatic chain's software step. Its session's
// errors become encode errors here.

#include <optional>

#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "core/video_frame.hpp"
#include "encoder/encode_error.hpp"
#include "encoder/video_encode_config.hpp"
#include "encoder/video_encoder.hpp"
#include "platform/clock.hpp"
#include "sw/av1/av1_encode_error.hpp"
#include "sw/av1/av1_encode_session.hpp"

namespace tavrinel::encoder::software {

// UnsupportedInput -> Unsupported; InvalidConfig (its text dropped) and InvalidInput ->
// InvalidInput; Backend -> BackendFailure; Closed -> Closed.
EncodeError to_encode_error(const sw::av1::Av1EncodeError& error);

class SoftwareAv1Encoder final : public VideoEncoder {
public:
    // AV1 only (other codecs: Unsupported, nothing opened). A bitrate beyond what the session
    // takes (2^31 - 1) is clamped to it. The clock is not used.
    static Result<SoftwareAv1Encoder, EncodeError> open(const VideoEncodeConfig& config,
                                                        platform::Clock& clock = platform::system_clock());

    const StreamInfo& stream_info() const override { return session_.stream_info(); }
    // Three-plane 4:2:0 frames in memory (the session's own checks).
    Status<EncodeError> encode(const VideoFrame& frame) override;
    Result<std::optional<MediaPacket>, EncodeError> poll_packet() override;
    Status<EncodeError> finish() override;

private:
    explicit SoftwareAv1Encoder(sw::av1::Av1EncodeSession session) : session_(std::move(session)) {}
    sw::av1::Av1EncodeSession session_;
};

}  // namespace tavrinel::encoder::software
