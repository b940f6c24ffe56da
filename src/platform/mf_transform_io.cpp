#include "platform/mf_transform_io.hpp"

#include <cstring>

namespace tavrinel::platform {

namespace {

// Copies `bytes` into the buffer through its lock and marks them valid.
std::optional<FailedCall> fill(IMFMediaBuffer& buffer, std::span<const std::uint8_t> bytes) {
    const auto size = static_cast<DWORD>(bytes.size());
    BYTE* data = nullptr;
    DWORD max_length = 0;
    if (const HRESULT hr = buffer.Lock(&data, &max_length, nullptr); FAILED(hr)) {
        return FailedCall{hr, "IMFMediaBuffer::Lock"};
    }
    std::optional<FailedCall> failed;
    if (data == nullptr) {
        failed = FailedCall{E_POINTER, "IMFMediaBuffer::Lock"};
    } else if (max_length < size) {
        failed = FailedCall{MF_E_BUFFERTOOSMALL, "IMFMediaBuffer::Lock"};
    } else {
        if (size > 0) std::memcpy(data, bytes.data(), size);
        if (const HRESULT hr = buffer.SetCurrentLength(size); FAILED(hr)) {
            failed = FailedCall{hr, "IMFMediaBuffer::SetCurrentLength"};
        }
    }
    // The buffer is unlocked whatever happened; the first failure is the one reported.
    if (const HRESULT hr = buffer.Unlock(); FAILED(hr) && !failed) failed = FailedCall{hr, "IMFMediaBuffer::Unlock"};
    return failed;
}

// A new sample with one new memory buffer of `max_length` bytes, filled with `bytes` when given.
Result<ComPtr<IMFSample>, FailedCall> sample_with_buffer(DWORD max_length,
                                                         std::optional<std::span<const std::uint8_t>> bytes) {
    ComPtr<IMFSample> sample;
    if (const HRESULT hr = MFCreateSample(sample.put()); FAILED(hr) || !sample) {
        return Err(FailedCall{FAILED(hr) ? hr : E_POINTER, "MFCreateSample"});
    }
    ComPtr<IMFMediaBuffer> buffer;
    if (const HRESULT hr = MFCreateMemoryBuffer(max_length, buffer.put()); FAILED(hr) || !buffer) {
        return Err(FailedCall{FAILED(hr) ? hr : E_POINTER, "MFCreateMemoryBuffer"});
    }
    if (bytes) {
        if (auto failed = fill(*buffer.get(), *bytes)) return Err(*failed);
    }
    if (const HRESULT hr = sample->AddBuffer(buffer.get()); FAILED(hr)) return Err(FailedCall{hr, "IMFSample::AddBuffer"});
    return sample;
}

}  // namespace

Result<ComPtr<IMFSample>, FailedCall> memory_sample(std::uint32_t max_length) {
    return sample_with_buffer(max_length, std::nullopt);
}

Result<ComPtr<IMFSample>, FailedCall> memory_sample_holding(std::span<const std::uint8_t> bytes) {
    return sample_with_buffer(static_cast<DWORD>(bytes.size()), bytes);
}

}  // namespace tavrinel::platform
