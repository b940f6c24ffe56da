#pragma once
// Samples into and out of a single-stream Media Foundation transform, as the decoders and encoders
// move them: bytes copied into a new memory sample, and one ProcessOutput call on stream 0 that
// hands in a memory sample of ours unless the transform provides its own and holds whatever
// sample comes out exactly once.

#include <cstdint>
#include <span>

#include "platform/com_ptr.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::platform {

// A sample with one memory buffer holding a copy of `bytes`, which must be fewer than 4 GiB;
// empty when any step fails.
ComPtr<IMFSample> memory_sample_holding(std::span<const std::uint8_t> bytes);

struct TransformOutputCall {
    // ProcessOutput's answer, or the failure to make our sample (then nothing was asked).
    HRESULT result = S_OK;
    // What came out: the transform's own sample, one it put in place of ours, or ours; empty
    // when there is none.
    ComPtr<IMFSample> sample;
};

TransformOutputCall process_output_once(IMFTransform& transform, bool provides_samples, std::uint32_t buffer_size);

}  // namespace tavrinel::platform
