#pragma once
// AAC through the platform's AAC decoder transform, driven synchronously on the caller's thread.
// Output is always 32-bit float; its rate and channel count are those of the output type the
// transform agreed to, which differ from the stream's configuration when SBR doubles the rate or
// parametric stereo makes stereo of a mono core. A change of output format mid-stream is agreed
// again and decoding goes on.

#include <cstdint>
#include <deque>

#include "core/time_base.hpp"
#include "decoder/audio_decode_config.hpp"
#include "decoder/audio_decoder.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mf/media_foundation_start.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::decoder::mf {

class AacDecoder final : public AudioDecoder {
public:
    // InvalidInput for a rate, channel count or time-base denominator of 0; Unsupported without
    // an AudioSpecificConfig or when the transform offers no float output; BackendFailure when
    // Media Foundation, the transform or a media type fails.
    static Result<AacDecoder, DecodeError> open(const AudioDecodeConfig& config);

    const StreamInfo& stream_info() const override { return stream_info_; }
    // A discarded packet is accepted and not decoded. InvalidInput for an empty payload or one
    // of 4 GiB or more; BackendFailure when the transform refuses the packet.
    Status<DecodeError> push_packet(const MediaPacket& packet) override;
    Result<std::optional<AudioFrame>, DecodeError> poll_frame() override;
    Status<DecodeError> flush() override;

    // What the transform decodes to now.
    struct OutputFormat {
        std::uint32_t sample_rate = 0;
        std::uint16_t channels = 0;
        std::uint32_t buffer_size = 1;  // bytes of the sample handed to each output call
    };

private:
    AacDecoder() = default;

    // Moves every output the transform has ready into the queue.
    Status<DecodeError> drain_output();

    // First, so that it goes last: Media Foundation runs until everything of it is released.
    platform::mf::MediaFoundationStart media_foundation_;
    std::deque<AudioFrame> frames_;
    StreamInfo stream_info_;
    platform::ComPtr<IMFTransform> transform_;
    TimeBase time_base_;
    OutputFormat output_;
    bool closed_ = false;
};

}  // namespace tavrinel::decoder::mf
