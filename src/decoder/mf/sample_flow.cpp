#include "decoder/mf/sample_flow.hpp"

#include <limits>

#include "codec/annex_b.hpp"
#include "codec/length_prefixed.hpp"
#include "platform/mf/mf_time.hpp"
#include "platform/mf/picture_buffer.hpp"
#include "platform/mf_transform_io.hpp"

namespace tavrinel::decoder::mf {

using platform::mf::to_mf_duration;
using platform::mf::to_mf_time;

Result<ComPtr<IMFSample>, DecodeError> packet_to_sample(const MediaPacket& packet, TimeBase time_base,
                                                        NalMode nal_mode, std::uint8_t nal_length_size) {
    if (packet.payload.empty()) return Err(DecodeError::invalid_input());
    Bytes payload = packet.payload;
    if (nal_mode != NalMode::Unchanged && !codec::starts_with_annex_b(payload)) {
        payload = codec::length_prefixed_to_annex_b(payload, nal_length_size);
    }
    if (payload.empty() || payload.size() > std::numeric_limits<DWORD>::max()) {
        return Err(DecodeError::invalid_input());
    }
    ComPtr<IMFSample> sample = platform::memory_sample_holding(payload);
    if (!sample) return Err(DecodeError::backend_failure().at("memory sample"));
    const std::int64_t time = to_mf_time(packet.pts, time_base).value_or(0);
    const std::int64_t duration = to_mf_duration(packet.duration, time_base);
    if (HRESULT hr = sample->SetSampleTime(time); FAILED(hr)) return Err(call_failed(hr, "IMFSample::SetSampleTime"));
    if (HRESULT hr = sample->SetSampleDuration(duration); FAILED(hr)) {
        return Err(call_failed(hr, "IMFSample::SetSampleDuration"));
    }
    return sample;
}

Result<Bytes, DecodeError> copy_nv12(IMFSample& sample, std::uint32_t width, std::uint32_t height,
                                     std::optional<std::int32_t> stride) {
    ComPtr<IMFMediaBuffer> buffer;
    if (HRESULT hr = sample.GetBufferByIndex(0, buffer.put()); FAILED(hr) || !buffer) {
        return Err(call_failed(hr, "IMFSample::GetBufferByIndex"));
    }
    auto picture = platform::mf::copy_nv12_picture(*buffer.get(), width, height, stride);
    // Not lockable, or shorter than the picture.
    if (!picture) return Err(DecodeError::backend_failure().at("NV12 picture buffer"));
    return std::move(*picture);
}

}  // namespace tavrinel::decoder::mf
