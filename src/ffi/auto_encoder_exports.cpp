// The automatic video encoder's configuration, open and close (pipeline family).

#include <optional>

#include "core/codec.hpp"
#include "core/pixel_format.hpp"
#include "encoder/auto_video_encoder.hpp"
#include "ffi/auto_encoder_handle.hpp"
#include "ffi/family.hpp"
#include "ffi/gpu_device_record.hpp"
#include "ffi/guard.hpp"
#include "ffi/pipeline_status.hpp"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = PipelineFamily;

namespace {

// A codec or input format value that names nothing stands for one the encoders this export reaches
// refuse (raw video is no codec they encode, three-plane 4:2:0 no input they take), so the open
// refuses it as Unsupported at its own codec or format check, in turn with its size and time base
// checks: a zero size still answers InvalidInput before any backend is tried.
constexpr Codec kNoEncoderCodec = Codec::RawVideo;
constexpr PixelFormat kNoEncoderInputFormat = PixelFormat::Yuv420Planar;

// The export always asks for the automatic choice limited to the CPU-upload path. Only the low
// byte of the codec counts.
Result<encoder::AutoVideoEncodeConfig, std::int32_t> config_of(const TavrinelAutoVideoEncodeConfig& c) {
    const auto device = gpu_device_from_c(c.device);
    if (!device) return Err(Family::kInvalidArgument);
    encoder::AutoVideoEncodeConfig out;
    out.device = *device;
    out.time_base_num = c.time_base.num;
    out.time_base_den = c.time_base.den;
    if ((c.rate_control_enabled & 1) != 0) {
        out.rate_control = encoder::RateControlOverride{static_cast<std::uint8_t>(c.rate_control_size != 0 ? 1 : 0),
                                                        c.rate_control_size, c.rate_control_rate};
    }
    out.width = c.width;
    out.height = c.height;
    out.bitrate = c.bitrate;
    out.keyframe_interval = c.keyframe_interval;
    out.input_format = pixel_format_from_u32(c.input_format).value_or(kNoEncoderInputFormat);
    out.max_path = encoder::EncodePath::CpuUpload;
    out.preference = encoder::BackendPreference::Auto;
    out.codec = codec_from_u32(c.codec & 0xFFu).value_or(kNoEncoderCodec);
    return out;
}

}  // namespace

extern "C" {

TAVRINEL_API TavrinelAutoVideoEncodeConfig tavrinel_auto_video_encode_config_new(std::uint32_t codec, std::uint32_t width,
                                                                                 std::uint32_t height,
                                                                                 TavrinelTimeBase time_base) noexcept {
    TavrinelAutoVideoEncodeConfig config{};
    config.codec = codec;
    config.width = width;
    config.height = height;
    config.time_base = time_base;
    config.keyframe_interval = 1;
    return config;
}

TAVRINEL_API TavrinelAutoVideoEncodeConfig tavrinel_auto_video_encode_config_h264(std::uint32_t width, std::uint32_t height,
                                                                                  TavrinelTimeBase time_base) noexcept {
    return tavrinel_auto_video_encode_config_new(0, width, height, time_base);
}

TAVRINEL_API std::int32_t tavrinel_auto_encoder_open(const TavrinelAutoVideoEncodeConfig* config,
                                                     TavrinelAutoEncoder** out) noexcept {
    return open<Family>(config, out, [&]() -> Result<std::unique_ptr<TavrinelAutoEncoder>, std::int32_t> {
        const auto mapped = config_of(*config);
        if (!mapped.ok()) return Err(mapped.error());
        auto opened = encoder::AutoVideoEncoder::open_boxed(mapped.value());
        if (!opened.ok()) return Err(encode_error_status(opened.error()));
        return std::make_unique<TavrinelAutoEncoder>(std::move(opened).value());
    });
}

TAVRINEL_API void tavrinel_auto_encoder_close(TavrinelAutoEncoder* encoder) noexcept { close(encoder); }

}
