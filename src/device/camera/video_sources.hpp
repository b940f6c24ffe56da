#pragma once
// Media Foundation's video capture sources, enumerated once and read by position.

#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "platform/com_ptr.hpp"
#include "platform/media_foundation.hpp"

namespace tavrinel::device::camera {

// What a failed Media Foundation call of the camera answers: NoBackend when Media Foundation is
// not on the machine (its DLL is missing), BackendFailure otherwise; either keeps the HRESULT and
// `step`, the call's name.
CaptureError media_foundation_failure(HRESULT result, std::string_view step);

// The activation objects of the video capture sources in enumeration order (null entries left
// out). COM must be initialised on the calling thread.
Result<std::vector<platform::ComPtr<IMFActivate>>, CaptureError> enumerate_video_sources();

// A string attribute as UTF-8; none when it is missing, null or not valid UTF-16.
std::optional<std::string> read_string(IMFActivate& source, REFGUID key);

}  // namespace tavrinel::device::camera
