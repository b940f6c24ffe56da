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
// NV12); answers the accepted input subtype, which the frames must then be given in.
// Unsupported for another input format; BackendFailure when a call fails or no candidate is
// accepted.
Result<GUID, EncodeError> build_video_media_types(IMFTransform& transform, const VideoTypes& types);

// After MF_E_TRANSFORM_STREAM_CHANGE: the first output type the transform now offers
// (GetOutputAvailableType) becomes its output type, as Media Foundation's stream-change handling
// asks; until then it gives no output. `changes_in_a_row` counts the changes since the last
// output (the caller zeroes it on an output): a transform that changes more than 8 times in a row
// is given up on, so the output loop ends. BackendFailure naming the failing call.
Status<EncodeError> follow_stream_change(IMFTransform& transform, int& changes_in_a_row);

// Begin-streaming, then start-of-stream.
Status<EncodeError> start_streaming(IMFTransform& transform);

}  // namespace tavrinel::encoder::mf
