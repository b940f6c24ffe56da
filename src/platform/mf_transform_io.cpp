#include "platform/mf_transform_io.hpp"

#include <cstring>
#include <utility>

namespace tavrinel::platform {

namespace {

// A sample with one memory buffer of `size` bytes.
HRESULT make_memory_sample(std::uint32_t size, ComPtr<IMFSample>& sample) {
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateSample(sample.put());
    if (SUCCEEDED(hr) && !sample) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = MFCreateMemoryBuffer(size, buffer.put());
    if (SUCCEEDED(hr) && !buffer) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = sample->AddBuffer(buffer.get());
    return hr;
}

}  // namespace

ComPtr<IMFSample> memory_sample_holding(std::span<const std::uint8_t> bytes) {
    const auto size = static_cast<DWORD>(bytes.size());
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(MFCreateSample(sample.put())) || !sample || FAILED(MFCreateMemoryBuffer(size, buffer.put())) || !buffer) {
        return {};
    }
    BYTE* data = nullptr;
    DWORD max_length = 0;
    if (FAILED(buffer->Lock(&data, &max_length, nullptr))) return {};
    if (data == nullptr || max_length < size) {
        (void)buffer->Unlock();
        return {};
    }
    if (size > 0) std::memcpy(data, bytes.data(), size);
    const HRESULT filled = buffer->SetCurrentLength(size);
    if (FAILED(buffer->Unlock()) || FAILED(filled) || FAILED(sample->AddBuffer(buffer.get()))) return {};
    return sample;
}

TransformOutputCall process_output_once(IMFTransform& transform, bool provides_samples, std::uint32_t buffer_size) {
    TransformOutputCall call;
    ComPtr<IMFSample> ours;
    if (!provides_samples) {
        call.result = make_memory_sample(buffer_size, ours);
        if (FAILED(call.result)) return call;
    }
    MFT_OUTPUT_DATA_BUFFER output{};
    output.dwStreamID = 0;
    output.pSample = ours.get();
    DWORD status = 0;
    call.result = transform.ProcessOutput(0, 1, &output, &status);
    if (output.pEvents != nullptr) output.pEvents->Release();
    // A sample the transform put in place of ours, or its own, is a reference we now hold.
    call.sample = output.pSample == ours.get() ? std::move(ours) : ComPtr<IMFSample>::adopt(output.pSample);
    return call;
}

}  // namespace tavrinel::platform
