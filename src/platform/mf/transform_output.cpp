#include "platform/mf/transform_output.hpp"

#include <utility>

#include "platform/mf_transform_io.hpp"

namespace tavrinel::platform::mf {

namespace {

TransformOutput failed(HRESULT result, std::string_view step) {
    return TransformOutput{TransformOutput::Kind::Failed, result, step, {}};
}

}  // namespace

TransformOutput take_transform_output(IMFTransform& transform, bool provides_samples, std::uint32_t buffer_size) {
    ComPtr<IMFSample> ours;
    if (!provides_samples) {
        auto made = memory_sample(buffer_size);
        if (!made.ok()) return failed(made.error().hr, made.error().step);
        ours = std::move(made).value();
    }
    MFT_OUTPUT_DATA_BUFFER output{};
    output.dwStreamID = 0;
    output.pSample = ours.get();
    DWORD status = 0;
    const HRESULT hr = transform.ProcessOutput(0, 1, &output, &status);
    if (output.pEvents != nullptr) output.pEvents->Release();
    // A sample the transform put in place of ours, or its own, is a reference we now hold.
    ComPtr<IMFSample> sample = output.pSample == ours.get() ? std::move(ours) : ComPtr<IMFSample>::adopt(output.pSample);
    if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return TransformOutput{TransformOutput::Kind::NeedMoreInput, hr, {}, {}};
    if (hr == MF_E_TRANSFORM_STREAM_CHANGE) return TransformOutput{TransformOutput::Kind::StreamChange, hr, {}, {}};
    if (FAILED(hr)) return failed(hr, "IMFTransform::ProcessOutput");
    if (!sample) return TransformOutput{TransformOutput::Kind::NeedMoreInput, hr, {}, {}};
    return TransformOutput{TransformOutput::Kind::Sample, hr, {}, std::move(sample)};
}

}  // namespace tavrinel::platform::mf
