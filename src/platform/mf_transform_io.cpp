#include "platform/mf_transform_io.hpp"

#include <cstring>

namespace tavrinel::platform {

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

}  // namespace tavrinel::platform
