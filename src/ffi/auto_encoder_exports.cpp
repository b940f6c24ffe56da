// The automatic video encoder's configuration, open and close (pipeline family).

#include <optional>

#include "encoder/auto_video_encoder.hpp"
#include "ffi/auto_encoder_handle.hpp"
#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "ffi/pipeline_status.hpp"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = PipelineFamily;

namespace {

// The device a C handle names; none for an empty handle, nothing for a kind outside the record.
std::optional<EncodeDevice> device_of(const TavrinelGpuDeviceHandle& handle) {
    using Kind = EncodeDevice::Kind;
    auto lent = [&](Kind kind) { return handle.handle == nullptr ? EncodeDevice{} : EncodeDevice{kind, handle.handle}; };
    switch (handle.kind) {
        case 0: return EncodeDevice{};
        case 1: return lent(Kind::D3d11);
        case 2: return lent(Kind::D3d12);
        case 3: return lent(Kind::Further3);
        case 4: return lent(Kind::Further4);
        case 5: return EncodeDevice{Kind::Further5, handle.handle2};
        default: return std::nullopt;
    }
}

// The export always asks for the automatic choice limited to the CPU-upload path.
encoder::AutoVideoEncodeConfig config_of(const TavrinelAutoVideoEncodeConfig& c, EncodeDevice device) {
    encoder::AutoVideoEncodeConfig out;
    out.device = device;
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
    out.input_format = c.input_format;
    out.max_path = encoder::EncodePath::CpuUpload;
    out.preference = encoder::BackendPreference::Auto;
    out.codec = static_cast<std::uint8_t>(c.codec & 0xFF);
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
        const auto device = device_of(config->device);
        if (!device) return Err(Family::kInvalidArgument);
        auto opened = encoder::AutoVideoEncoder::open_boxed(config_of(*config, *device));
        if (!opened.ok()) return Err(encode_error_status(opened.error()));
        return std::make_unique<TavrinelAutoEncoder>(std::move(opened).value());
    });
}

TAVRINEL_API void tavrinel_auto_encoder_close(TavrinelAutoEncoder* encoder) noexcept { close(encoder); }

}
