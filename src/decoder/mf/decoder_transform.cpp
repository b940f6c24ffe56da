#include "decoder/mf/decoder_transform.hpp"

#include <array>
#include <utility>

#include "codec/annex_b.hpp"
#include "codec/avc.hpp"
#include "codec/h264/h264_sps.hpp"
#include "codec/h264/nal_unit.hpp"
#include "codec/hevc.hpp"
#include "codec/nal_header.hpp"
#include "platform/mf/activate_list.hpp"
#include "platform/transform_messages.hpp"

namespace tavrinel::decoder::mf {

namespace {

Result<ComPtr<IMFTransform>, DecodeError> enumerate_decoder(UINT32 flags, REFGUID subtype) {
    const MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, subtype};
    const MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_NV12};
    platform::mf::ActivateList list;
    if (HRESULT hr = MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, flags, &input, &output, list.put(), list.count());
        FAILED(hr) || list.empty()) {
        return Err(DecodeError::unsupported().with_cause(hr, "MFTEnumEx"));
    }
    auto transform = list.first_transform();
    if (!transform.ok()) return Err(DecodeError::unsupported().with_cause(transform.error().hr, transform.error().step));
    return std::move(transform).value();
}

// The transform's attributes; none when it has none to give (IMFTransform::GetAttributes: a
// transform may answer E_NOTIMPL, and is then synchronous), whatever the failure.
ComPtr<IMFAttributes> transform_attributes(IMFTransform& transform) {
    ComPtr<IMFAttributes> attributes;
    if (FAILED(transform.GetAttributes(attributes.put()))) attributes.reset();
    return attributes;
}

// MF_TRANSFORM_ASYNC set and non-zero; a missing attribute, or no attributes, count as synchronous.
bool is_async(const ComPtr<IMFAttributes>& attributes) {
    UINT32 async = 0;
    return attributes && SUCCEEDED(attributes->GetUINT32(MF_TRANSFORM_ASYNC, &async)) && async != 0;
}

std::uint64_t packed_size(std::uint32_t width, std::uint32_t height) {
    return (std::uint64_t{width} << 32) | height;
}

Result<ComPtr<IMFMediaType>, DecodeError> video_type(REFGUID subtype, std::uint32_t width,
                                                     std::uint32_t height) {
    ComPtr<IMFMediaType> type;
    if (HRESULT hr = MFCreateMediaType(type.put()); FAILED(hr) || !type) return Err(call_failed(hr, "MFCreateMediaType"));
    if (HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video); FAILED(hr)) {
        return Err(call_failed(hr, "IMFMediaType::SetGUID(MF_MT_MAJOR_TYPE)"));
    }
    if (HRESULT hr = type->SetGUID(MF_MT_SUBTYPE, subtype); FAILED(hr)) {
        return Err(call_failed(hr, "IMFMediaType::SetGUID(MF_MT_SUBTYPE)"));
    }
    if (width != 0 && height != 0) {
        if (HRESULT hr = type->SetUINT64(MF_MT_FRAME_SIZE, packed_size(width, height)); FAILED(hr)) {
            return Err(call_failed(hr, "IMFMediaType::SetUINT64(MF_MT_FRAME_SIZE)"));
        }
    }
    if (HRESULT hr = type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive); FAILED(hr)) {
        return Err(call_failed(hr, "IMFMediaType::SetUINT32(MF_MT_INTERLACE_MODE)"));
    }
    return type;
}

}  // namespace

GUID codec_subtype(Codec codec) {
    switch (codec) {
        case Codec::Hevc: return MFVideoFormat_HEVC;
        case Codec::Av1: return MFVideoFormat_AV1;
        case Codec::Vp9: return MFVideoFormat_VP90;
        default: return MFVideoFormat_H264;
    }
}

Result<ComPtr<IMFTransform>, DecodeError> find_sync_decoder_mft(REFGUID subtype) {
    auto found = enumerate_decoder(MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_SORTANDFILTER, subtype);
    if (!found.ok()) return found;
    if (is_async(transform_attributes(*found.value().get()))) return Err(DecodeError::unsupported());
    return found;
}

Result<ComPtr<IMFTransform>, DecodeError> find_hardware_h264_mft() {
    return enumerate_decoder(MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER, MFVideoFormat_H264);
}

Result<ComPtr<IMFMediaEventGenerator>, DecodeError> enable_async_mft(IMFTransform& transform) {
    const ComPtr<IMFAttributes> attributes = transform_attributes(transform);
    if (!is_async(attributes)) return ComPtr<IMFMediaEventGenerator>{};
    if (HRESULT hr = attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1); FAILED(hr)) {
        return Err(call_failed(hr, "IMFAttributes::SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK)"));
    }
    ComPtr<IMFMediaEventGenerator> events;
    if (HRESULT hr = transform.QueryInterface(IID_IMFMediaEventGenerator, events.put_void()); FAILED(hr) || !events) {
        return Err(call_failed(hr, "QueryInterface(IMFMediaEventGenerator)"));
    }
    return events;
}

SequenceHeader h264_sequence_header_from_config(const Bytes& config) {
    if (auto avcc = codec::parse_avcc(config)) {
        return {codec::avc_parameter_sets_to_annex_b(*avcc), NalMode::Avcc, avcc->nal_length_size};
    }
    return {config, NalMode::Unchanged, 4};
}

SequenceHeader sequence_header_from_config(Codec codec, const Bytes& config) {
    if (codec == Codec::H264) return h264_sequence_header_from_config(config);
    if (codec == Codec::Hevc) {
        if (auto hvcc = codec::parse_hvcc(config)) {
            return {codec::hevc_parameter_sets_to_annex_b(*hvcc), NalMode::Hvcc, hvcc->nal_length_size};
        }
    }
    return {config, NalMode::Unchanged, 4};
}

Status<DecodeError> set_decoder_input_type(IMFTransform& transform, std::uint32_t width, std::uint32_t height,
                                           const Bytes& sequence_header, REFGUID subtype) {
    auto input = video_type(subtype, width, height);
    if (!input.ok()) return Err(input.error());
    if (!sequence_header.empty()) {
        if (HRESULT hr = input.value()->SetBlob(MF_MT_MPEG_SEQUENCE_HEADER, sequence_header.data(),
                                                static_cast<UINT32>(sequence_header.size()));
            FAILED(hr)) {
            return Err(call_failed(hr, "IMFMediaType::SetBlob(MF_MT_MPEG_SEQUENCE_HEADER)"));
        }
    }
    if (HRESULT hr = transform.SetInputType(0, input.value().get(), 0); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::SetInputType"));
    }
    return {};
}

Status<DecodeError> set_decoder_media_types(IMFTransform& transform, std::uint32_t width,
                                            std::uint32_t height, const Bytes& sequence_header,
                                            REFGUID subtype) {
    if (auto input = set_decoder_input_type(transform, width, height, sequence_header, subtype); !input.ok()) {
        return input;
    }
    auto output = video_type(MFVideoFormat_NV12, width, height);
    if (!output.ok()) return Err(output.error());
    if (HRESULT hr = transform.SetOutputType(0, output.value().get(), 0); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::SetOutputType"));
    }
    return {};
}

Status<DecodeError> begin_streaming(IMFTransform& transform) {
    if (auto refused = platform::send_messages(transform, {MFT_MESSAGE_NOTIFY_BEGIN_STREAMING,
                                                           MFT_MESSAGE_NOTIFY_START_OF_STREAM})) {
        return Err(call_failed(refused->hr, refused->step));
    }
    return {};
}

Result<OutputStreamNeeds, DecodeError> output_stream_needs(IMFTransform& transform) {
    MFT_OUTPUT_STREAM_INFO info{};
    if (HRESULT hr = transform.GetOutputStreamInfo(0, &info); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::GetOutputStreamInfo"));
    }
    return OutputStreamNeeds{info.cbSize == 0 ? std::uint32_t{1} : std::uint32_t{info.cbSize},
                             (info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) != 0};
}

Result<std::uint32_t, DecodeError> output_sample_size(IMFTransform& transform) {
    auto needs = output_stream_needs(transform);
    if (!needs.ok()) return Err(needs.error());
    return needs.value().buffer_size;
}

OutputGeometry whole_frame(std::uint32_t width, std::uint32_t height) {
    return OutputGeometry{.frame_width = width, .frame_height = height, .width = width, .height = height, .stride = {}};
}

Result<OutputGeometry, DecodeError> output_geometry(IMFMediaType& type) {
    UINT64 size = 0;
    if (HRESULT hr = type.GetUINT64(MF_MT_FRAME_SIZE, &size); FAILED(hr)) {
        return Err(call_failed(hr, "IMFMediaType::GetUINT64(MF_MT_FRAME_SIZE)"));
    }
    OutputGeometry geometry = whole_frame(static_cast<std::uint32_t>(size >> 32), static_cast<std::uint32_t>(size));
    if (geometry.width == 0 || geometry.height == 0) return Err(DecodeError::backend_failure().at("MF_MT_FRAME_SIZE"));
    UINT32 stride = 0;
    if (SUCCEEDED(type.GetUINT32(MF_MT_DEFAULT_STRIDE, &stride))) geometry.stride = static_cast<std::int32_t>(stride);
    // MFVideoArea: OffsetX and OffsetY (MFOffset: a 16-bit fraction, then a signed 16-bit
    // value), then Area (SIZE: two 32-bit values), little-endian, 16 bytes.
    UINT32 length = 0;
    if (FAILED(type.GetBlobSize(MF_MT_MINIMUM_DISPLAY_APERTURE, &length))) return geometry;
    std::array<UINT8, 16> area{};
    if (HRESULT hr = type.GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, area.data(), static_cast<UINT32>(area.size()), &length);
        FAILED(hr) || length != area.size()) {
        return Err(DecodeError::backend_failure().with_cause(hr, "IMFMediaType::GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE)"));
    }
    auto le = [&](std::size_t at, std::size_t bytes) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value |= std::uint32_t{area[at + i]} << (8 * i);
        return value;
    };
    const auto x = static_cast<std::int16_t>(le(2, 2));
    const auto y = static_cast<std::int16_t>(le(6, 2));
    const auto width = static_cast<std::int32_t>(le(8, 4));
    const auto height = static_cast<std::int32_t>(le(12, 4));
    if (x < 0 || y < 0 || width <= 0 || height <= 0 ||
        std::int64_t{x} + width > geometry.frame_width || std::int64_t{y} + height > geometry.frame_height) {
        return Err(DecodeError::backend_failure().at("MF_MT_MINIMUM_DISPLAY_APERTURE"));
    }
    geometry.x = static_cast<std::uint32_t>(x);
    geometry.y = static_cast<std::uint32_t>(y);
    geometry.width = static_cast<std::uint32_t>(width);
    geometry.height = static_cast<std::uint32_t>(height);
    geometry.shown_part_stated = true;
    return geometry;
}

std::optional<ShownWindow> h264_shown_window(std::span<const std::uint8_t> annex_b) {
    std::optional<ShownWindow> window;
    codec::AnnexBNalIter units(annex_b);
    while (auto unit = units.next()) {
        if (codec::avc_nal_type((*unit)[0]) != codec::kAvcSps) continue;
        const auto nal = codec::h264::parse_nal_unit(*unit);
        if (!nal.ok()) continue;
        const auto size = codec::h264::sps_output_window(nal.value().payload.span());
        if (!size.ok()) continue;
        const codec::h264::CroppedSize& shown = size.value();
        window = ShownWindow{shown.crop_left, shown.crop_top, shown.display_width, shown.display_height};
    }
    return window;
}

OutputGeometry shown_by_stream(OutputGeometry geometry, const std::optional<ShownWindow>& window) {
    if (geometry.shown_part_stated || !window || window->width == 0 || window->height == 0) return geometry;
    if (std::uint64_t{window->x} + window->width > geometry.frame_width ||
        std::uint64_t{window->y} + window->height > geometry.frame_height) {
        return geometry;
    }
    geometry.x = window->x;
    geometry.y = window->y;
    geometry.width = window->width;
    geometry.height = window->height;
    return geometry;
}

}  // namespace tavrinel::decoder::mf
