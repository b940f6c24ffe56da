#include "encoder/mf/video_transform_setup.hpp"

#include <span>
#include <vector>

namespace tavrinel::encoder::mf {

using platform::ComPtr;

namespace {

// Releases every activation object of an MFTEnumEx list and the list itself.
class ActivateList {
public:
    ActivateList() = default;
    ActivateList(const ActivateList&) = delete;
    ~ActivateList() {
        for (IMFActivate* a : entries()) {
            if (a != nullptr) a->Release();
        }
        CoTaskMemFree(array_);
    }
    IMFActivate*** put() { return &array_; }
    UINT32* count() { return &count_; }
    std::span<IMFActivate*> entries() const { return {array_, array_ == nullptr ? 0 : count_}; }

private:
    IMFActivate** array_ = nullptr;
    UINT32 count_ = 0;
};

constexpr std::uint64_t pack(std::uint32_t high, std::uint32_t low) {
    return (std::uint64_t{high} << 32) | low;
}

// Major type, subtype, frame size and rate, progressive; false when a call fails.
bool set_video_attributes(IMFMediaType& type, const GUID& subtype, const VideoTypes& t) {
    return SUCCEEDED(type.SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) && SUCCEEDED(type.SetGUID(MF_MT_SUBTYPE, subtype)) &&
           SUCCEEDED(type.SetUINT64(MF_MT_FRAME_SIZE, pack(t.width, t.height))) &&
           SUCCEEDED(type.SetUINT64(MF_MT_FRAME_RATE, pack(t.rate_numerator, t.rate_denominator))) &&
           SUCCEEDED(type.SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive));
}

}  // namespace

Result<ComPtr<IMFTransform>, EncodeError> enum_video_encoders(const GUID& subtype, bool hardware) {
    const MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_NV12};
    const MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, subtype};
    const UINT32 flags = hardware ? (MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER) : MFT_ENUM_FLAG_SORTANDFILTER;
    ActivateList list;
    if (FAILED(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, flags, hardware ? nullptr : &input, &output, list.put(),
                         list.count()))) {
        return Err(EncodeError::unsupported());
    }
    for (IMFActivate* activate : list.entries()) {
        if (activate == nullptr) continue;
        ComPtr<IMFTransform> transform;
        if (SUCCEEDED(activate->ActivateObject(IID_IMFTransform, transform.put_void())) && transform) return transform;
    }
    return Err(EncodeError::unsupported());
}

Status<EncodeError> build_video_media_types(IMFTransform& transform, const VideoTypes& types) {
    ComPtr<IMFMediaType> output;
    if (FAILED(MFCreateMediaType(output.put())) || !output || !set_video_attributes(*output.get(), types.subtype, types) ||
        FAILED(output->SetUINT32(MF_MT_AVG_BITRATE, types.bitrate)) || FAILED(transform.SetOutputType(0, output.get(), 0))) {
        return Err(EncodeError::backend_failure());
    }
    std::vector<GUID> candidates;
    switch (types.input_format) {
        case PixelFormat::Nv12: candidates = {MFVideoFormat_NV12}; break;
        case PixelFormat::Bgra: candidates = {MFVideoFormat_ARGB32, MFVideoFormat_NV12}; break;
        case PixelFormat::Yuv420Planar: return Err(EncodeError::unsupported());
    }
    for (const GUID& candidate : candidates) {
        ComPtr<IMFMediaType> input;
        if (FAILED(MFCreateMediaType(input.put())) || !input) return Err(EncodeError::backend_failure());
        if (set_video_attributes(*input.get(), candidate, types) && SUCCEEDED(transform.SetInputType(0, input.get(), 0))) {
            return {};
        }
    }
    return Err(EncodeError::backend_failure());
}

Status<EncodeError> start_streaming(IMFTransform& transform) {
    if (FAILED(transform.ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0)) ||
        FAILED(transform.ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0))) {
        return Err(EncodeError::backend_failure());
    }
    return {};
}

}  // namespace tavrinel::encoder::mf
