#pragma once
// One output of a single-stream Media Foundation transform, as the decoders and encoders take it:
// one ProcessOutput call on stream 0, handing in a memory sample of ours unless the transform
// provides its own, sorted into what the caller acts on. Whatever sample comes out is held
// exactly once.

#include <cstdint>
#include <string_view>

#include "platform/com_ptr.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::platform::mf {

struct TransformOutput {
    enum class Kind : std::uint8_t {
        Sample,         // a sample came out
        NeedMoreInput,  // MF_E_TRANSFORM_NEED_MORE_INPUT, or a success that gave no sample
        StreamChange,   // MF_E_TRANSFORM_STREAM_CHANGE: the output type is to be agreed again
        Failed,         // the call, or making our sample, failed: `result` at `step`
    };
    Kind kind = Kind::NeedMoreInput;
    HRESULT result = S_OK;
    std::string_view step;      // Failed only: the API that failed, e.g. "IMFTransform::ProcessOutput"
    ComPtr<IMFSample> sample;   // Sample only: the transform's own, one it put in place of ours, or ours
};

// Our sample holds one memory buffer of buffer_size bytes.
TransformOutput take_transform_output(IMFTransform& transform, bool provides_samples, std::uint32_t buffer_size);

}  // namespace tavrinel::platform::mf
