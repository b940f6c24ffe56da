#pragma once
// The video decoder over a Media Foundation decoder transform, driven on the caller's thread. With
// cpu_output a synchronous software transform's pictures are copied into a queue of NV12 frames
// (every codec); without it, H.264 only, the first hardware transform (synchronous or
// asynchronous) decodes on the caller's Direct3D 11 device and its textures are handed out, each
// valid until the next call on the decoder.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "decoder/mf/decoder_transform.hpp"
#include "decoder/mf/parameter_set_store.hpp"
#include "decoder/mf/sample_flow.hpp"
#include "decoder/video_decode_config.hpp"
#include "decoder/video_decoder.hpp"
#include "platform/clock.hpp"
#include "platform/mf/media_foundation_start.hpp"
#include "platform/mf/transform_events.hpp"

namespace tavrinel::decoder::mf {

class MfVideoDecoder final : public VideoDecoder {
public:
    // A transform that answers a stream change this many times in a row without giving a
    // picture or asking for input is taken as broken.
    static constexpr int kMaxRenegotiations = 8;
    // How long a push waits for an asynchronous transform to ask for input, in 1 ms steps.
    static constexpr std::int64_t kInputWaitNs = 500'000'000;
    // How long a flush waits for an asynchronous transform to end its drain, in 1 ms steps.
    static constexpr std::int64_t kDrainWaitNs = 500'000'000;

    // The clock paces the asynchronous waits for input and for the end of a drain.
    static Result<std::unique_ptr<MfVideoDecoder>, DecodeError> open(
        const VideoDecodeConfig& config, platform::Clock& clock = platform::system_clock());

    ~MfVideoDecoder() override;

    const StreamInfo& stream_info() const override { return stream_info_; }
    Status<DecodeError> push_packet(const MediaPacket& packet) override;
    Result<std::optional<VideoFrame>, DecodeError> poll_frame() override;
    Status<DecodeError> flush() override;

    // The picture of the hardware mode: the transform's sample keeps the texture alive.
    struct TextureOutput {
        ComPtr<IMFSample> sample;
        ComPtr<ID3D11Texture2D> texture;
        std::int64_t pts = 0;
        std::int64_t duration = 0;
        std::uint32_t subresource = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

private:
    struct HardwareContext {
        ComPtr<ID3D11Device> device;
        ComPtr<IMFDXGIDeviceManager> manager;
        platform::mf::TransformEventPump events;  // without a queue for a synchronous transform
    };
    using Output = std::variant<VideoFrame, TextureOutput>;

    MfVideoDecoder(ComPtr<IMFTransform> transform, const VideoDecodeConfig& config,
                   const SequenceHeader& header, platform::Clock& clock);

    static Result<std::unique_ptr<MfVideoDecoder>, DecodeError> open_software(const VideoDecodeConfig& config,
                                                                              platform::Clock& clock);
    static Result<std::unique_ptr<MfVideoDecoder>, DecodeError> open_hardware(const VideoDecodeConfig& config,
                                                                              platform::Clock& clock);

    bool asynchronous() const { return hardware_ && hardware_->events.asynchronous(); }
    Status<DecodeError> wait_for_input_request();
    Status<DecodeError> wait_for_drain_complete();
    Status<DecodeError> poll_events();
    Status<DecodeError> drain_output();
    Status<DecodeError> follow_stream_change();
    Result<ComPtr<IMFMediaType>, DecodeError> first_offered_nv12();
    Bytes current_sequence_header() const;
    Status<DecodeError> read_output_stream();
    Status<DecodeError> queue_frame(ComPtr<IMFSample> sample);
    std::pair<std::int64_t, std::int64_t> picture_times(std::int64_t pts, std::int64_t duration);

    // First, so that it goes last: Media Foundation runs until everything of it is released.
    platform::mf::MediaFoundationStart media_foundation_;
    ComPtr<IMFTransform> transform_;
    StreamInfo stream_info_;
    // Where the pictures lie in the output samples; the shown part is the stream's size.
    OutputGeometry geometry_;
    // What the stream's last H.264 SPS shows of its pictures (from the configuration or
    // in-band), for a transform whose types state no shown part.
    std::optional<ShownWindow> stream_window_;
    std::deque<Output> outputs_;
    // The times and durations of the packets given whose pictures are not out yet, earliest first.
    std::multimap<std::int64_t, std::int64_t> given_times_;
    std::optional<TextureOutput> last_output_;
    std::optional<HardwareContext> hardware_;  // the hardware mode
    TimeBase time_base_;
    Codec codec_ = Codec::H264;
    std::uint32_t output_buffer_size_ = 1;
    // The transform allocates its output samples; read again at every stream change.
    bool provides_samples_ = false;
    // A stream change the transform signalled that failed to be followed: followed again before
    // the next output is asked for.
    bool change_owed_ = false;
    NalMode nal_mode_ = NalMode::Unchanged;
    std::uint8_t nal_length_size_ = 4;
    // The stream's latest parameter sets: the configuration's (none when it was not an avcC or
    // hvcC record), then each set given to the transform. Given to it in-band with the next
    // packet while due, as decoders need not read the media type's sequence header: due at the
    // open, and in the hardware mode after a stream change, when the input type is set again.
    ParameterSetStore parameter_sets_;
    bool parameter_sets_due_ = true;
    bool flushed_ = false;
    platform::Clock& clock_;
};

}  // namespace tavrinel::decoder::mf
