#pragma once
// One output sample of an encoder transform made into a packet; shared by the video and audio
// encoders.

#include <cstdint>

#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "encoder/encode_error.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::encoder::mf {

struct TransformOutput {
    enum class Kind : std::uint8_t { Packet, NeedMoreInput, StreamChange };
    Kind kind = Kind::NeedMoreInput;
    MediaPacket packet;  // Packet only
};

// Asks the transform for one output. Unless it provides its own samples, a memory sample of
// buffer_size bytes is handed to it. The packet carries the payload copied out, pts, dts and
// duration in the description's time base, its stream id and the clean-point flag. An empty
// output sample is a BackendFailure.
Result<TransformOutput, EncodeError> take_transform_output(IMFTransform& transform, std::uint32_t buffer_size,
                                                           bool provides_samples, const StreamInfo& description);

}  // namespace tavrinel::encoder::mf
