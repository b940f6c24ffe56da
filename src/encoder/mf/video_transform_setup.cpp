#include "encoder/mf/video_transform_setup.hpp"

#include <vector>
#include <utility>

#include "platform/mf/activate_list.hpp"
#include "platform/transform_messages.hpp"

namespace tavrinel::encoder::mf {

using platform::ComPtr;

namespace {

constexpr std::uint64_t pack(std::uint32_t high, std::uint32_t low) {
    return (std::uint64_t{high} << 32) | low;
}

// Major type, subtype, frame size and rate, progressive; the first failing call's result.
HRESULT set_video_attributes(IMFMediaType& type, const GUID& subtype, const VideoTypes& t) {
    HRESULT hr = type.SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (SUCCEEDED(hr)) hr = type.SetGUID(MF_MT_SUBTYPE, subtype);
    if (SUCCEEDED(hr)) hr = type.SetUINT64(MF_MT_FRAME_SIZE, pack(t.width, t.height));
    if (SUCCEEDED(hr)) hr = type.SetUINT64(MF_MT_FRAME_RATE, pack(t.rate_numerator, t.rate_denominator));
    if (SUCCEEDED(hr)) hr = type.SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    return hr;
}

constexpr std::string_view kSetAttributes = "IMFMediaType::Set (video type)";

}  // namespace

Result<ComPtr<IMFTransform>, EncodeError> enum_video_encoders(const GUID& subtype, bool hardware) {
    const MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_NV12};
    const MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, subtype};
    const UINT32 flags = hardware ? (MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER) : MFT_ENUM_FLAG_SORTANDFILTER;
    platform::mf::ActivateList list;
    if (HRESULT hr = MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, flags, hardware ? nullptr : &input, &output, list.put(),
                               list.count());
        FAILED(hr)) {
        return Err(EncodeError::unsupported().with_cause(hr, "MFTEnumEx"));
    }
    if (list.empty()) return Err(EncodeError::unsupported().at("MFTEnumEx"));
    auto transform = list.first_transform();
    if (!transform.ok()) return Err(EncodeError::unsupported().with_cause(transform.error().hr, transform.error().step));
    return std::move(transform).value();
}

Result<GUID, EncodeError> build_video_media_types(IMFTransform& transform, const VideoTypes& types) {
    ComPtr<IMFMediaType> output;
    if (HRESULT hr = MFCreateMediaType(output.put()); FAILED(hr) || !output) return Err(call_failed(hr, "MFCreateMediaType"));
    if (HRESULT hr = set_video_attributes(*output.get(), types.subtype, types); FAILED(hr)) {
        return Err(call_failed(hr, kSetAttributes));
    }
    if (HRESULT hr = output->SetUINT32(MF_MT_AVG_BITRATE, types.bitrate); FAILED(hr)) {
        return Err(call_failed(hr, "IMFMediaType::SetUINT32(MF_MT_AVG_BITRATE)"));
    }
    if (HRESULT hr = transform.SetOutputType(0, output.get(), 0); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::SetOutputType"));
    }
    std::vector<GUID> candidates;
    switch (types.input_format) {
        case PixelFormat::Nv12: candidates = {MFVideoFormat_NV12}; break;
        case PixelFormat::Bgra: candidates = {MFVideoFormat_ARGB32, MFVideoFormat_NV12}; break;
        case PixelFormat::Yuv420Planar: return Err(EncodeError::unsupported());
    }
    // The last candidate's refusal is the one reported.
    EncodeError refused = EncodeError::backend_failure();
    for (const GUID& candidate : candidates) {
        ComPtr<IMFMediaType> input;
        if (HRESULT hr = MFCreateMediaType(input.put()); FAILED(hr) || !input) return Err(call_failed(hr, "MFCreateMediaType"));
        if (HRESULT hr = set_video_attributes(*input.get(), candidate, types); FAILED(hr)) {
            refused = call_failed(hr, kSetAttributes);
            continue;
        }
        const HRESULT hr = transform.SetInputType(0, input.get(), 0);
        if (SUCCEEDED(hr)) return candidate;
        refused = call_failed(hr, "IMFTransform::SetInputType");
    }
    return Err(refused);
}

Status<EncodeError> follow_stream_change(IMFTransform& transform, int& changes_in_a_row) {
    constexpr int kMaxChangesInARow = 8;
    if (++changes_in_a_row > kMaxChangesInARow) return Err(EncodeError::backend_failure().at("MF_E_TRANSFORM_STREAM_CHANGE"));
    ComPtr<IMFMediaType> offered;
    if (HRESULT hr = transform.GetOutputAvailableType(0, 0, offered.put()); FAILED(hr) || !offered) {
        return Err(call_failed(FAILED(hr) ? hr : E_POINTER, "IMFTransform::GetOutputAvailableType"));
    }
    if (HRESULT hr = transform.SetOutputType(0, offered.get(), 0); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::SetOutputType"));
    }
    return {};
}

Status<EncodeError> start_streaming(IMFTransform& transform) {
    if (auto refused = platform::send_messages(transform, {MFT_MESSAGE_NOTIFY_BEGIN_STREAMING,
                                                           MFT_MESSAGE_NOTIFY_START_OF_STREAM})) {
        return Err(call_failed(refused->hr, refused->step));
    }
    return {};
}

}  // namespace tavrinel::encoder::mf
