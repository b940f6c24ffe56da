#include "decoder/mf/sample_flow.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include "codec/annex_b.hpp"
#include "codec/length_prefixed.hpp"
#include "codec/nal_header.hpp"
#include "platform/mf/mf_time.hpp"
#include "platform/mf/picture_buffer.hpp"
#include "platform/mf_transform_io.hpp"

namespace tavrinel::decoder::mf {

using platform::mf::to_mf_duration;
using platform::mf::to_mf_time;

namespace {

// Whether an Annex B unit's header names an access unit delimiter.
bool is_delimiter(std::span<const std::uint8_t> unit, NalMode nal_mode) {
    if (unit.empty()) return false;
    if (nal_mode == NalMode::Hvcc) return codec::hevc_nal_type(unit[0]) == codec::kHevcDelimiter;
    return codec::avc_nal_type(unit[0]) == codec::kAvcDelimiter;
}

// The Annex B payload with the parameter sets in front of its first unit that is not a
// delimiter; the payload's own bytes are left as they are.
Bytes with_parameter_sets(const Bytes& payload, const Bytes& parameter_sets, NalMode nal_mode) {
    const std::span<const std::uint8_t> bytes = payload.span();
    std::size_t at = 0;
    if (auto first = codec::find_start_code(bytes)) {
        const std::span<const std::uint8_t> rest = bytes.subspan(first->end());
        const auto next = codec::find_start_code(rest);
        if (is_delimiter(rest, nal_mode)) at = next ? first->end() + next->offset : bytes.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() + parameter_sets.size());
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), parameter_sets.span().begin(), parameter_sets.span().end());
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return Bytes::adopt(std::move(out));
}

}  // namespace

Result<Bytes, DecodeError> transform_payload(const MediaPacket& packet, NalMode nal_mode, std::uint8_t nal_length_size,
                                             const Bytes& parameter_sets) {
    if (packet.payload.empty()) return Err(DecodeError::invalid_input());
    Bytes payload = packet.payload;
    // A stream opened with a length-prefixed configuration is taken as length-prefixed whenever the
    // payload reads as such, even when its first bytes look like a start code.
    if (nal_mode != NalMode::Unchanged &&
        (!codec::starts_with_annex_b(payload) || codec::is_length_prefixed(payload, nal_length_size))) {
        payload = codec::length_prefixed_to_annex_b(payload, nal_length_size);
    }
    if (!payload.empty() && !parameter_sets.empty()) payload = with_parameter_sets(payload, parameter_sets, nal_mode);
    if (payload.empty() || payload.size() > std::numeric_limits<DWORD>::max()) {
        return Err(DecodeError::invalid_input());
    }
    return payload;
}

Result<ComPtr<IMFSample>, DecodeError> payload_sample(const Bytes& payload, const MediaPacket& packet,
                                                      TimeBase time_base) {
    auto made = platform::memory_sample_holding(payload);
    if (!made.ok()) return Err(platform::to_family_error<DecodeError>(made.error()));
    ComPtr<IMFSample> sample = std::move(made).value();
    const std::int64_t time = to_mf_time(packet.pts, time_base).value_or(0);
    const std::int64_t duration = to_mf_duration(packet.duration, time_base);
    if (HRESULT hr = sample->SetSampleTime(time); FAILED(hr)) return Err(call_failed(hr, "IMFSample::SetSampleTime"));
    if (HRESULT hr = sample->SetSampleDuration(duration); FAILED(hr)) {
        return Err(call_failed(hr, "IMFSample::SetSampleDuration"));
    }
    return sample;
}

Result<Bytes, DecodeError> copy_nv12(IMFSample& sample, const OutputGeometry& geometry) {
    const auto rows = platform::mf::PictureRows::nv12_area(geometry.frame_height, geometry.x, geometry.y,
                                                           geometry.width, geometry.height);
    if (!rows) return Err(DecodeError::backend_failure().at("MF_MT_MINIMUM_DISPLAY_APERTURE"));
    ComPtr<IMFMediaBuffer> buffer;
    if (HRESULT hr = sample.GetBufferByIndex(0, buffer.put()); FAILED(hr) || !buffer) {
        return Err(call_failed(hr, "IMFSample::GetBufferByIndex"));
    }
    // A contiguous frame without a stated stride has rows as long as the frame is wide.
    const std::int32_t frame_row = static_cast<std::int32_t>(std::min<std::uint64_t>(
        std::max<std::uint64_t>(geometry.frame_width + geometry.frame_width % 2, rows->widest_row()),
        std::numeric_limits<std::int32_t>::max()));
    auto picture = platform::mf::copy_picture(*buffer.get(), *rows, geometry.stride.value_or(frame_row));
    // Not lockable, or shorter than the picture.
    if (!picture.ok()) return Err(platform::to_family_error<DecodeError>(picture.error()));
    return std::move(picture).value();
}

}  // namespace tavrinel::decoder::mf
