#pragma once
// The steps of a Media Foundation decoder's sample flow: a packet into an input sample, one
// ProcessOutput call, and a decoded NV12 picture out of its sample.

#include <cstdint>
#include <optional>

#include "core/bytes.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/time_base.hpp"
#include "decoder/decode_error.hpp"
#include "decoder/mf/decoder_transform.hpp"

namespace tavrinel::decoder::mf {

// A sample holding the packet's payload (rewritten to Annex B when the stream's configuration
// was a length-prefixed record and the payload does not start with a start code), its time and
// its duration (at least 1) in 100-nanosecond units. InvalidInput for an empty payload or one
// that the rewriting empties or that reaches 4 GiB.
Result<ComPtr<IMFSample>, DecodeError> packet_to_sample(const MediaPacket& packet, TimeBase time_base,
                                                        NalMode nal_mode, std::uint8_t nal_length_size);

// The outcome of one ProcessOutput call: a decoded sample, a request for more input, or a change
// of the output format.
struct OutputStep {
    enum class Kind : std::uint8_t { Frame, NeedMoreInput, StreamChange };
    Kind kind = Kind::NeedMoreInput;
    ComPtr<IMFSample> sample;  // Frame only
};

// One ProcessOutput call on stream 0, with a sample of output_buffer_size bytes of ours unless
// the transform provides its own.
Result<OutputStep, DecodeError> process_output(IMFTransform& transform, bool provides_samples,
                                               std::uint32_t output_buffer_size);

// The picture of an output sample, packed (platform::mf::copy_nv12_picture): a 2-D buffer through
// its signed pitch, inside the memory it locked; a contiguous buffer row by row with `stride` (the
// output type's default stride; none: the width). BackendFailure when the buffer cannot be locked
// or is too short.
Result<Bytes, DecodeError> copy_nv12(IMFSample& sample, std::uint32_t width, std::uint32_t height,
                                     std::optional<std::int32_t> stride);

}  // namespace tavrinel::decoder::mf
