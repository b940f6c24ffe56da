#pragma once
// Finding a video encoder transform and giving it its media types.

#include <cstdint>

#include "core/pixel_format.hpp"
#include "core/result.hpp"
#include "encoder/encode_error.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::encoder::mf {

// The first encoder transform Media Foundation lists for the subtype that activates: hardware
// ones for any input, or software ones taking NV12. Unsupported when none is listed or activates.
Result<platform::ComPtr<IMFTransform>, EncodeError> enum_video_encoders(const GUID& subtype, bool hardware);

struct VideoTypes {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rate_numerator = 0;
    std::uint32_t rate_denominator = 0;
    std::uint32_t bitrate = 0;
    GUID subtype{};
    PixelFormat input_format = PixelFormat::Nv12;
};

// The output type, then the first input candidate the transform accepts (BGRA: ARGB32, then
// NV12). Unsupported for another input format; BackendFailure when a call fails or no candidate
// is accepted.
Status<EncodeError> build_video_media_types(IMFTransform& transform, const VideoTypes& types);

// Begin-streaming, then start-of-stream.
Status<EncodeError> start_streaming(IMFTransform& transform);

}  // namespace tavrinel::encoder::mf
