#pragma once
// What every decoder transform goes through once its media types are set.

#include <cstdint>

#include "core/result.hpp"
#include "decoder/decode_error.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::decoder::mf {

// Tells the transform that streaming begins and a stream starts. BackendFailure when it refuses.
Status<DecodeError> begin_streaming(IMFTransform& transform);

// The size of the sample buffer each output call is given: what the output stream asks for, at
// least 1 byte. BackendFailure when the transform cannot say.
Result<std::uint32_t, DecodeError> output_sample_size(IMFTransform& transform);

}  // namespace tavrinel::decoder::mf
