#include "encoder/mf/transform_output.hpp"

#include <algorithm>
#include <vector>

#include "encoder/mf/mf_time.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mf_transform_io.hpp"

namespace tavrinel::encoder::mf {

using platform::ComPtr;

namespace {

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
    platform::TransformOutputCall call = platform::process_output_once(transform, provides_samples, buffer_size);
    if (call.result == MF_E_TRANSFORM_NEED_MORE_INPUT) return TransformOutput{TransformOutput::Kind::NeedMoreInput, {}};
    if (call.result == MF_E_TRANSFORM_STREAM_CHANGE) return TransformOutput{TransformOutput::Kind::StreamChange, {}};
    if (FAILED(call.result)) return Err(EncodeError::backend_failure());
    const ComPtr<IMFSample>& sample = call.sample;
    if (!sample) return TransformOutput{TransformOutput::Kind::NeedMoreInput, {}};
    auto payload = copy_payload(*sample.get());
    if (!payload.ok()) return Err(payload.error());
    return TransformOutput{TransformOutput::Kind::Packet, packet_of(*sample.get(), std::move(payload).value(), description)};
}

}  // namespace tavrinel::encoder::mf
