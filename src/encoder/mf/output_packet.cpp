#include "encoder/mf/output_packet.hpp"

#include <algorithm>
#include <vector>

#include "platform/mf/mf_time.hpp"
#include "platform/com_ptr.hpp"

namespace tavrinel::encoder::mf {

using platform::ComPtr;

namespace {

Result<Bytes, EncodeError> copy_payload(IMFSample& sample) {
    ComPtr<IMFMediaBuffer> buffer;
    if (const HRESULT hr = sample.ConvertToContiguousBuffer(buffer.put()); FAILED(hr)) {
        return Err(call_failed(hr, "IMFSample::ConvertToContiguousBuffer"));
    }
    if (!buffer) return Err(EncodeError::backend_failure());
    BYTE* data = nullptr;
    DWORD max_length = 0;
    DWORD current = 0;
    if (const HRESULT hr = buffer->Lock(&data, &max_length, &current); FAILED(hr)) {
        return Err(call_failed(hr, "IMFMediaBuffer::Lock"));
    }
    std::vector<std::uint8_t> copy;
    if (data != nullptr && current != 0) copy.assign(data, data + std::min(current, max_length));
    buffer->Unlock();
    if (copy.empty()) return Err(EncodeError::backend_failure());
    return Bytes::adopt(std::move(copy));
}

std::int64_t from_mf_time(std::int64_t t, TimeBase time_base) {
    return platform::mf::from_mf_time(t, time_base).value_or(0);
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

Result<MediaPacket, EncodeError> packet_of_sample(IMFSample& sample, const StreamInfo& description) {
    auto payload = copy_payload(sample);
    if (!payload.ok()) return Err(payload.error());
    return packet_of(sample, std::move(payload).value(), description);
}

Status<EncodeError> queue_output_packet(const platform::mf::TransformOutput& output, const StreamInfo& description,
                                        EncodedPacketQueue& packets) {
    using Kind = platform::mf::TransformOutput::Kind;
    if (output.kind == Kind::Failed) return Err(call_failed(output.result, output.step));
    if (output.kind != Kind::Sample) return {};
    auto packet = packet_of_sample(*output.sample.get(), description);
    if (!packet.ok()) return Err(packet.error());
    packets.push(std::move(packet).value());
    return {};
}

}  // namespace tavrinel::encoder::mf
