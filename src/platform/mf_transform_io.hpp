#pragma once
// Samples into a Media Foundation transform, as the decoders and encoders make them: bytes copied
// into a new memory sample. What comes out is taken by platform/mf/transform_output.

#include <cstdint>
#include <span>

#include "platform/com_ptr.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::platform {

// A sample with one memory buffer holding a copy of `bytes`, which must be fewer than 4 GiB;
// empty when any step fails.
ComPtr<IMFSample> memory_sample_holding(std::span<const std::uint8_t> bytes);

}  // namespace tavrinel::platform
