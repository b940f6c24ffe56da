#pragma once
// What an encoder transform's output call gave, made into packets; shared by the video and audio
// encoders (platform/mf/transform_output makes the call).

#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "encoder/encode_error.hpp"
#include "encoder/encoded_packet_queue.hpp"
#include "platform/mf/transform_output.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::encoder::mf {

// The payload copied out, pts, dts and duration in the description's time base, its stream id and
// the clean-point flag. An empty output sample is a BackendFailure.
Result<MediaPacket, EncodeError> packet_of_sample(IMFSample& sample, const StreamInfo& description);

// The packet of an output that gave a sample, queued; a failed output is a BackendFailure with
// its HRESULT and step. The other outputs queue nothing.
Status<EncodeError> queue_output_packet(const platform::mf::TransformOutput& output, const StreamInfo& description,
                                        EncodedPacketQueue& packets);

}  // namespace tavrinel::encoder::mf
