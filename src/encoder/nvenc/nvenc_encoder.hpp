#pragma once
// NVIDIA's hardware encoder through the NVENC API 13.0 of nvEncodeAPI64.dll, fed from memory: the
// encoder makes a Direct3D 11 device of its own on the first NVIDIA adapter, copies each NV12 frame
// into a staging texture, copies that on the GPU into the one input texture registered with NVENC,
// maps it for that picture, encodes synchronously, queues the packet and unmaps. A picture the
// runtime holds back (NV_ENC_ERR_NEED_MORE_INPUT) keeps its texture, and the next frame takes
// another. H.264, HEVC and AV1; every GOP starts with an IDR picture carrying the parameter sets in
// the packet. All calls on the caller's thread.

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

namespace tavrinel::encoder::nvenc {

class NvencEncoder final : public VideoEncoder {
public:
    // Only cpu_upload 1 and NV12 input; an even width and height. A driver older than NVENC API
    // 13.0 is Unsupported. The clock is not used: NVENC runs synchronously.
    static Result<NvencEncoder, EncodeError> open(const VideoEncodeConfig& config,
                                                  platform::Clock& clock = platform::system_clock());

    NvencEncoder(NvencEncoder&&) noexcept;
    NvencEncoder& operator=(NvencEncoder&&) noexcept;
    // Flushes the encoder when finish did not (end of stream), reads what the runtime completed,
    // unmaps what it still held unread, then releases the input registrations, the bitstream buffers, the NVENC session, the Direct3D 11
    // objects, and last the runtime library.
    ~NvencEncoder() override;

    // NV12 bytes of the encoder's size (at least width x height x 3/2; bytes beyond are ignored).
    // After Ok the frame was taken: its packet is queued, a keyframe when NVENC reports the picture
    // as IDR, unless the runtime holds the picture back (then it comes with a later frame's, in
    // order) or its bitstream could not be read yet. A failure means the frame was not taken. A
    // picture taken earlier whose bitstream could not be read (nvEncLockBitstream failed) stays
    // with the runtime, its input mapped; the next encode or finish reads it first and, while that
    // read fails, or when a read failed past the lock, answers the failure without taking its own
    // frame.
    Status<EncodeError> encode(const VideoFrame& frame) override;
    Result<std::optional<MediaPacket>, EncodeError> poll_packet() override;
    const StreamInfo& stream_info() const override;
    // Reads what earlier reads left, sends the end of stream once it is taken, and queues the
    // packets of the pictures the runtime still held; a failure is answered and tried again by the
    // next finish.
    Status<EncodeError> finish() override;

    struct State;

private:
    explicit NvencEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tavrinel::encoder::nvenc
