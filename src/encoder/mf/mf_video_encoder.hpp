#pragma once
// The operating system's video encoder: one Media Foundation encoder transform, fed either with
// Direct3D 11 textures on a device (texture mode: the first hardware transform listed, through a
// DXGI device manager, synchronous or asynchronous; each texture goes through the GPU input stage,
// which copies it, converted to NV12 where the transform takes nothing else, into textures the
// encoder owns) or with NV12 bytes in memory (memory mode).
// Push/poll on the caller's thread: encode moves every packet the transform has ready into the
// queue, finish drains it.

#include <cstdint>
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

namespace tavrinel::encoder::mf {

class MfVideoEncoder final : public VideoEncoder {
public:
    // Texture mode when cpu_upload is 0 (the device must be Direct3D 11), memory mode otherwise.
    // The clock paces the waits on an asynchronous transform.
    static Result<MfVideoEncoder, EncodeError> open(const VideoEncodeConfig& config,
                                                    platform::Clock& clock = platform::system_clock());

    MfVideoEncoder(MfVideoEncoder&&) noexcept;
    MfVideoEncoder& operator=(MfVideoEncoder&&) noexcept;
    // Over an asynchronous transform, first gives it 50 ms to settle; then releases the transform,
    // the description's configuration, the queued packets, the device, the device manager and the
    // event generator, in that order.
    ~MfVideoEncoder() override;

    // Texture mode: a Direct3D 11 texture of this encoder's device, size and input format (BGRA or
    // NV12, as configured), which the caller may reuse once this returns. Memory mode: NV12 bytes
    // of this size (at least width x height x 3/2; bytes beyond are ignored). A failure means the
    // transform did not take the frame. When the outputs after a taken frame could not be
    // collected, the next encode or finish collects them first and answers the failure once,
    // without giving its own frame.
    Status<EncodeError> encode(const VideoFrame& frame) override;
    // The oldest queued packet; never an error.
    Result<std::optional<MediaPacket>, EncodeError> poll_packet() override;
    // The codec configuration appears once the transform reports its sequence header.
    const StreamInfo& stream_info() const override;
    // Sends end of stream and drain, then collects the output; an asynchronous transform is
    // waited for until it reports the drain complete (in 1 ms steps, at most 500 ms). Outputs an
    // earlier frame left are collected first; beyond them a second call does nothing.
    Status<EncodeError> finish() override;

    // Whether the transform works asynchronously (texture mode only).
    bool asynchronous() const;

    struct State;

private:
    explicit MfVideoEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tavrinel::encoder::mf
