#pragma once
// Samples into a Media Foundation transform, as the decoders and encoders make them: bytes copied
// into a new memory sample. What comes out is taken by platform/mf/transform_output.

#include <cstdint>
#include <optional>
#include <span>

#include "core/result.hpp"
#include "platform/com_ptr.hpp"
#include "platform/failed_call.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::platform {

// A sample with one memory buffer of `max_length` bytes, none of them valid yet; or the call that
// failed.
Result<ComPtr<IMFSample>, FailedCall> memory_sample(std::uint32_t max_length);

// A sample with one memory buffer holding a copy of `bytes`, which must be fewer than 4 GiB; or
// the call that failed (an empty answer counts as E_POINTER, a buffer shorter than asked for as
// MF_E_BUFFERTOOSMALL).
Result<ComPtr<IMFSample>, FailedCall> memory_sample_holding(std::span<const std::uint8_t> bytes);

}  // namespace tavrinel::platform
