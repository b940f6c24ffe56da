#include "device/camera/camera_worker.hpp"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/saturating.hpp"
#include "device/camera/video_sources.hpp"
#include "platform/mf/media_foundation_start.hpp"

namespace tavrinel::device::camera {

using platform::ComPtr;

namespace {

// The source the worker activated and the reader over it. Going, it shuts the source down
// (after withdrawing it from the shared state), then the activation object.
class ActiveCamera {
public:
    ActiveCamera(ComPtr<IMFActivate> activate, std::shared_ptr<CameraSharedState> shared)
        : activate_(std::move(activate)), shared_(std::move(shared)) {}
    ActiveCamera(const ActiveCamera&) = delete;
    ActiveCamera& operator=(const ActiveCamera&) = delete;
    ~ActiveCamera() {
        ComPtr<IMFMediaSource> source = shared_->withdraw_source();
        if (source) source->Shutdown();
        activate_->ShutdownObject();
        reader.reset();
    }

    IMFActivate& activate() { return *activate_.get(); }
    void publish(ComPtr<IMFMediaSource> source) { shared_->publish_source(std::move(source)); }

    ComPtr<IMFSourceReader> reader;

private:
    ComPtr<IMFActivate> activate_;
    std::shared_ptr<CameraSharedState> shared_;
};

// The position the selector names among the enumerated sources.
Result<std::size_t, CaptureError> resolve_position(const DeviceSelector& selector,
                                                   const std::vector<ComPtr<IMFActivate>>& sources) {
    if (std::holds_alternative<DeviceSelector::Default>(selector.choice)) return std::size_t{0};
    const bool by_id = std::holds_alternative<DeviceId>(selector.choice);
    std::vector<SelectableDevice> devices;
    devices.reserve(sources.size());
    for (const auto& source : sources) {
        SelectableDevice device;
        if (by_id) {
            device.native_id = read_string(*source.get(), MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK);
        } else {
            device.name = read_string(*source.get(), MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME);
        }
        devices.push_back(std::move(device));
    }
    return resolve_selector(selector, DeviceId::Tag::MfSymlink, devices);
}

// The subtypes the first video stream offers natively, in the reader's order.
std::vector<GUID> native_subtypes(IMFSourceReader& reader) {
    std::vector<GUID> subtypes;
    for (DWORD index = 0;; ++index) {
        ComPtr<IMFMediaType> type;
        if (FAILED(reader.GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, index, type.put())) ||
            !type) {
            return subtypes;
        }
        GUID subtype{};
        if (SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) subtypes.push_back(subtype);
    }
}

bool contains(const std::vector<GUID>& list, const GUID& wanted) {
    for (const GUID& g : list) {
        if (g == wanted) return true;
    }
    return false;
}

// None when the reader took the subtype; otherwise the call that failed.
std::optional<platform::FailedCall> request_subtype(IMFSourceReader& reader, const GUID& subtype) {
    ComPtr<IMFMediaType> type;
    if (HRESULT hr = MFCreateMediaType(type.put()); FAILED(hr) || !type) {
        return platform::FailedCall{FAILED(hr) ? hr : E_POINTER, "MFCreateMediaType"};
    }
    if (HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video); FAILED(hr)) {
        return platform::FailedCall{hr, "IMFMediaType::SetGUID(MF_MT_MAJOR_TYPE)"};
    }
    if (HRESULT hr = type->SetGUID(MF_MT_SUBTYPE, subtype); FAILED(hr)) {
        return platform::FailedCall{hr, "IMFMediaType::SetGUID(MF_MT_SUBTYPE)"};
    }
    if (HRESULT hr = reader.SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, type.get()); FAILED(hr)) {
        return platform::FailedCall{hr, "IMFSourceReader::SetCurrentMediaType"};
    }
    return std::nullopt;
}

// Asks the reader for NV12 or 32-bit RGB, the one the camera offers natively first, and reads
// the size it agreed.
Result<PictureLayout, CaptureError> agree_format(IMFSourceReader& reader) {
    const std::vector<GUID> native = native_subtypes(reader);
    const bool rgb_first = contains(native, MFVideoFormat_RGB32) && !contains(native, MFVideoFormat_NV12);
    struct Candidate {
        GUID subtype;
        PixelFormat format;
    };
    const Candidate nv12{MFVideoFormat_NV12, PixelFormat::Nv12};
    const Candidate rgb32{MFVideoFormat_RGB32, PixelFormat::Bgra};
    std::optional<PixelFormat> agreed;
    std::optional<platform::FailedCall> refused;
    for (const Candidate& c : rgb_first ? std::vector{rgb32, nv12} : std::vector{nv12, rgb32}) {
        refused = request_subtype(reader, c.subtype);
        if (!refused) {
            agreed = c.format;
            break;
        }
    }
    // The last refusal tells why neither was taken.
    if (!agreed) return Err(CaptureError::unsupported_configuration().with_cause(refused->hr, refused->step));

    ComPtr<IMFMediaType> current;
    UINT64 size = 0;
    if (HRESULT hr = reader.GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, current.put()); FAILED(hr) || !current) {
        return Err(call_failed(hr, "IMFSourceReader::GetCurrentMediaType"));
    }
    if (HRESULT hr = current->GetUINT64(MF_MT_FRAME_SIZE, &size); FAILED(hr)) {
        return Err(call_failed(hr, "IMFMediaType::GetUINT64(MF_MT_FRAME_SIZE)"));
    }
    const auto width = static_cast<std::uint32_t>(size >> 32);
    const auto height = static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
    if (width == 0 || height == 0) return Err(CaptureError::backend_failure().at("MF_MT_FRAME_SIZE"));
    PictureLayout layout{width, height, *agreed, std::nullopt};
    // Stored as UINT32, read as INT32: negative for a bottom-up picture.
    if (UINT32 stride = 0; SUCCEEDED(current->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride))) {
        layout.default_stride = static_cast<std::int32_t>(stride);
    }
    return layout;
}

// Enumerates, picks the selected source, activates it and opens the reader with an agreed
// format. The camera is kept in `camera` as soon as it is activated, so every path shuts it down.
Result<PictureLayout, CaptureError> open_camera(const DeviceSelector& selector,
                                                const std::shared_ptr<CameraSharedState>& shared,
                                                std::optional<ActiveCamera>& camera) {
    auto sources = enumerate_video_sources();
    if (!sources.ok()) return Err(sources.error());
    auto position = resolve_position(selector, sources.value());
    if (!position.ok()) return Err(position.error());
    if (*position >= sources.value().size()) return Err(CaptureError::invalid_input());
    ComPtr<IMFActivate> chosen = std::move(sources.value()[*position]);
    sources.value().clear();

    ComPtr<IMFMediaSource> source;
    if (HRESULT hr = chosen->ActivateObject(IID_IMFMediaSource, source.put_void()); FAILED(hr) || !source) {
        chosen->ShutdownObject();
        return Err(call_failed(hr, "IMFActivate::ActivateObject(IMFMediaSource)"));
    }
    camera.emplace(std::move(chosen), shared);
    camera->publish(source);

    ComPtr<IMFAttributes> attributes;
    if (HRESULT hr = MFCreateAttributes(attributes.put(), 1); FAILED(hr) || !attributes) {
        return Err(call_failed(hr, "MFCreateAttributes"));
    }
    if (HRESULT hr = attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, 1); FAILED(hr)) {
        return Err(call_failed(hr, "IMFAttributes::SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING)"));
    }
    if (HRESULT hr = MFCreateSourceReaderFromMediaSource(source.get(), attributes.get(), camera->reader.put());
        FAILED(hr) || !camera->reader) {
        return Err(call_failed(hr, "MFCreateSourceReaderFromMediaSource"));
    }
    return agree_format(*camera->reader.get());
}

}  // namespace

CaptureError camera_read_loop(IMFSourceReader& reader, const PictureLayout& layout, CameraSharedState& shared,
                              const std::atomic<bool>& stop) {
    std::int64_t counter = 0;
    while (!stop.load()) {
        DWORD actual_stream = 0;
        DWORD flags = 0;
        ComPtr<IMFSample> sample;
        const HRESULT hr = reader.ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &actual_stream, &flags,
                                             nullptr, sample.put());
        // A camera that another application streams from cannot start streaming for a second one.
        if (hr == MF_E_HW_MFT_FAILED_START_STREAMING) {
            return CaptureError::access_denied().with_cause(hr, "IMFSourceReader::ReadSample");
        }
        // After the error flag the reader takes no further calls.
        if (FAILED(hr) || (flags & (MF_SOURCE_READERF_ENDOFSTREAM | MF_SOURCE_READERF_ERROR)) != 0) {
            return CaptureError::device_lost().with_cause(hr, "IMFSourceReader::ReadSample");
        }
        if (!sample) continue;
        ComPtr<IMFMediaBuffer> buffer;
        if (FAILED(sample->GetBufferByIndex(0, buffer.put())) || !buffer) continue;
        std::optional<Bytes> picture = copy_picture(*buffer.get(), layout);
        if (!picture) continue;
        shared.push(VideoFrame{counter, 1, layout.width, layout.height, layout.format, std::move(*picture)});
        counter = saturating_add(counter, std::int64_t{1});
    }
    return CaptureError::device_lost();
}

void camera_thread_main(CameraStart& start, const std::shared_ptr<CameraSharedState>& shared,
                        const DeviceSelector& selector, TimeBase time_base) {
    bool started = false;
    // A fault here must not end the process: before the start answer the opener sees none (and
    // answers BackendFailure), after it the reader simply ends.
    try {
        // Held until the camera below is released and the thread ends.
        auto media_foundation = platform::mf::MediaFoundationStart::start();
        if (!media_foundation.ok()) {
            start.answer(Err(media_foundation_failure(media_foundation.error().hr, media_foundation.error().step)));
            return;
        }
        std::optional<ActiveCamera> camera;
        auto layout = open_camera(selector, shared, camera);
        if (!layout.ok()) {
            camera.reset();
            start.answer(Err(layout.error()));
            return;
        }
        StreamInfo info;
        info.kind = StreamKind::Video;
        info.codec = Codec::RawVideo;
        info.stream_id = 0;
        info.time_base = time_base;
        info.width = layout->width;
        info.height = layout->height;
        start.answer(info);
        started = true;
        shared->mark_ended(camera_read_loop(*camera->reader.get(), *layout, *shared, start.stop_flag()));
    } catch (...) {
        if (started) shared->mark_ended(CaptureError::device_lost());
    }
}

}  // namespace tavrinel::device::camera
