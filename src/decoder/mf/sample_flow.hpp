#pragma once
// The decoder's own steps around a Media Foundation transform: a packet into an input sample, and
// a decoded NV12 picture out of an output sample (platform/mf/transform_output takes it out).

#include <cstdint>
#include <optional>

#include "core/bytes.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/time_base.hpp"
#include "decoder/decode_error.hpp"
#include "decoder/mf/decoder_transform.hpp"

namespace tavrinel::decoder::mf {

// The packet's payload as the transform takes it: rewritten to Annex B when the stream's
// configuration was a length-prefixed record and the payload does not start with a start code.
// `parameter_sets` (Annex B, may be empty) go in front of the payload's units, after a leading
// access unit delimiter, as a bitstream filter puts them before a stream's first picture.
// InvalidInput for an empty payload or one that the rewriting empties or that reaches 4 GiB.
Result<Bytes, DecodeError> transform_payload(const MediaPacket& packet, NalMode nal_mode, std::uint8_t nal_length_size,
                                             const Bytes& parameter_sets = {});

// A sample holding the payload, with the packet's time and its duration (at least 1) in
// 100-nanosecond units.
Result<ComPtr<IMFSample>, DecodeError> payload_sample(const Bytes& payload, const MediaPacket& packet,
                                                      TimeBase time_base);

// The shown part of an output sample's NV12 frame, packed (platform::mf::copy_picture): a 2-D
// buffer through its signed pitch, inside the memory it locked; a contiguous buffer row by row
// with the geometry's stride (none: the frame's width). The chroma plane follows all the frame's
// rows. BackendFailure when the buffer cannot be locked or is too short.
Result<Bytes, DecodeError> copy_nv12(IMFSample& sample, const OutputGeometry& geometry);

}  // namespace tavrinel::decoder::mf
