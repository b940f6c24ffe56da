#include "device/camera/video_sources.hpp"

#include "platform/bound_entry_point.hpp"
#include "platform/mf/activate_list.hpp"
#include "platform/utf16.hpp"
#include "platform/wide_text.hpp"

namespace tavrinel::device::camera {

using platform::ComPtr;

std::optional<std::string> read_string(IMFActivate& source, REFGUID key) {
    LPWSTR value = nullptr;
    UINT32 length = 0;
    const HRESULT hr = source.GetAllocatedString(key, &value, &length);
    if (FAILED(hr) || value == nullptr) {
        CoTaskMemFree(value);
        return std::nullopt;
    }
    std::optional<std::string> text = platform::utf16_to_utf8(platform::wide_view(value));
    CoTaskMemFree(value);
    return text;
}

CaptureError media_foundation_failure(HRESULT result, std::string_view step) {
    return platform::is_module_missing(result) ? CaptureError::no_backend().with_cause(result, step)
                                               : call_failed(result, step);
}

Result<std::vector<ComPtr<IMFActivate>>, CaptureError> enumerate_video_sources() {
    ComPtr<IMFAttributes> attributes;
    const HRESULT created = MFCreateAttributes(attributes.put(), 1);
    if (FAILED(created)) return Err(media_foundation_failure(created, "MFCreateAttributes"));
    if (!attributes) return Err(CaptureError::backend_failure().at("MFCreateAttributes"));
    if (HRESULT hr = attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
        FAILED(hr)) {
        return Err(call_failed(hr, "IMFAttributes::SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE)"));
    }
    platform::mf::ActivateList sources;
    const HRESULT hr = MFEnumDeviceSources(attributes.get(), sources.put(), sources.count());
    // Taken over even on failure, so nothing a failing call handed out is leaked.
    std::vector<ComPtr<IMFActivate>> kept = sources.take();
    if (FAILED(hr)) return Err(media_foundation_failure(hr, "MFEnumDeviceSources"));
    return kept;
}

}  // namespace tavrinel::device::camera
