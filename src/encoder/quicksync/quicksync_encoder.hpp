#pragma once
// Intel's hardware encoder through a oneVPL session on the runtime the loader finds, fed from
// memory: each NV12 frame is copied into a padded system-memory surface that the runtime does not
// hold, encoded and waited for at once, so every encode ends with the packets the runtime made
// queued. H.264, HEVC and AV1; the parameter sets travel in the packets. All calls on the
// caller's thread.

#include <memory>
#include <optional>

#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "core/video_frame.hpp"
#include "encoder/encode_error.hpp"
#include "encoder/video_encode_config.hpp"
#include "encoder/video_encoder.hpp"
#include "platform/clock.hpp"

namespace tavrinel::encoder::quicksync {

class QuickSyncEncoder final : public VideoEncoder {
public:
    // Only cpu_upload 1 and NV12 input; an even size below 65536. The clock paces the waits on a
    // busy device.
    static Result<QuickSyncEncoder, EncodeError> open(const VideoEncodeConfig& config,
                                                      platform::Clock& clock = platform::system_clock());

    QuickSyncEncoder(QuickSyncEncoder&&) noexcept;
    QuickSyncEncoder& operator=(QuickSyncEncoder&&) noexcept;
    // Closes the encoder (its status ignored), then the session, then frees the runtime.
    ~QuickSyncEncoder() override;

    // NV12 bytes of the encoder's size (at least width x height x 3/2; bytes beyond are ignored).
    // A failure means the frame was not taken. A frame taken whose picture could not be waited for
    // (or was lost) makes the next encode or finish answer that failure, after waiting for it
    // again, without taking its own frame.
    Status<EncodeError> encode(const VideoFrame& frame) override;
    Result<std::optional<MediaPacket>, EncodeError> poll_packet() override;
    const StreamInfo& stream_info() const override;
    // Drains the runtime to its end; a drain answer without data ends it. A failure is answered
    // and the next finish goes on from there.
    Status<EncodeError> finish() override;

    struct State;

private:
    explicit QuickSyncEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tavrinel::encoder::quicksync
