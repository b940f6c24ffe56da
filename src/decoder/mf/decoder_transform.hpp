#pragma once
// Preparing a Media Foundation decoder transform for streaming: the streaming messages and the
// output buffer size, shared by the decoders.

#include <cstdint>

#include "core/result.hpp"
#include "decoder/decode_error.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::decoder::mf {

// The begin-streaming and start-of-stream messages.
Status<DecodeError> begin_streaming(IMFTransform& transform);

// The output stream's buffer size, at least 1.
Result<std::uint32_t, DecodeError> output_sample_size(IMFTransform& transform);

}  // namespace tavrinel::decoder::mf
