#include "encoder/mf/transform_output.hpp"

#include <algorithm>
#include <vector>

#include "encoder/mf/mf_time.hpp"
#include "platform/com_ptr.hpp"

namespace tavrinel::encoder::mf {

using platform::ComPtr;

namespace {

Result<ComPtr<IMFSample>, EncodeError> memory_sample(std::uint32_t size) {
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(MFCreateSample(sample.put())) || !sample || FAILED(MFCreateMemoryBuffer(size, buffer.put())) ||
        !buffer || FAILED(sample->AddBuffer(buffer.get()))) {
        return Err(EncodeError::backend_failure());
    }
    return sample;
}

Result<Bytes, EncodeError> copy_payload(IMFSample& sample) {
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(sample.ConvertToContiguousBuffer(buffer.put())) || !buffer) return Err(EncodeError::backend_failure());
    BYTE* data = nullptr;
    DWORD max_length = 0;
    DWORD current = 0;
    if (FAILED(buffer->Lock(&data, &max_length, &current))) return Err(EncodeError::backend_failure());
    std::vector<std::uint8_t> copy;
    if (data != nullptr && current != 0) copy.assign(data, data + std::min(current, max_length));
    buffer->Unlock();
    if (copy.empty()) return Err(EncodeError::backend_failure());
    return Bytes::adopt(std::move(copy));
}

MediaPacket packet_of(IMFSample& sample, Bytes payload, const StreamInfo& description) {
    const TimeBase tb = description.time_base;
    LONGLONG time = 0;
    LONGLONG duration = 0;
    if (FAILED(sample.GetSampleTime(&time))) time = 0;
    if (FAILED(sample.GetSampleDuration(&duration))) duration = 0;
    MediaPacket packet;
    packet.payload = std::move(payload);
    packet.pts = from_mf_time(time, tb);
    packet.duration = std::max<std::int64_t>(from_mf_time(duration, tb), 0);
    UINT32 clean_point = 0;
    packet.keyframe = SUCCEEDED(sample.GetUINT32(MFSampleExtension_CleanPoint, &clean_point)) && clean_point != 0;
    UINT64 decode_time = 0;
    packet.dts = packet.pts;
    if (SUCCEEDED(sample.GetUINT64(MFSampleExtension_DecodeTimestamp, &decode_time))) {
        packet.dts = std::min(packet.pts, from_mf_time(static_cast<std::int64_t>(decode_time), tb));
    }
    packet.stream_id = description.stream_id;
    packet.discard = false;
    return packet;
}

}  // namespace

Result<TransformOutput, EncodeError> take_transform_output(IMFTransform& transform, std::uint32_t buffer_size,
                                                           bool provides_samples, const StreamInfo& description) {
    ComPtr<IMFSample> ours;
    if (!provides_samples) {
        auto made = memory_sample(buffer_size);
        if (!made.ok()) return Err(made.error());
        ours = std::move(made).value();
    }
    MFT_OUTPUT_DATA_BUFFER output{};
    output.dwStreamID = 0;
    output.pSample = ours.get();
    DWORD status = 0;
    const HRESULT hr = transform.ProcessOutput(0, 1, &output, &status);
    if (output.pEvents != nullptr) output.pEvents->Release();
    // A sample the transform provided is ours to release; our own stays held by `ours`.
    ComPtr<IMFSample> sample = provides_samples ? ComPtr<IMFSample>::adopt(output.pSample) : ours;
    if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return TransformOutput{TransformOutput::Kind::NeedMoreInput, {}};
    if (hr == MF_E_TRANSFORM_STREAM_CHANGE) return TransformOutput{TransformOutput::Kind::StreamChange, {}};
    if (FAILED(hr)) return Err(EncodeError::backend_failure());
    if (!sample) return TransformOutput{TransformOutput::Kind::NeedMoreInput, {}};
    auto payload = copy_payload(*sample.get());
    if (!payload.ok()) return Err(payload.error());
    return TransformOutput{TransformOutput::Kind::Packet, packet_of(*sample.get(), std::move(payload).value(), description)};
}

}  // namespace tavrinel::encoder::mf
