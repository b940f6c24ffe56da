#pragma once
// The video encoder backends built into the library, as their descriptors (encode_backend.hpp)
// give them: one row each per input path they open on. The automatic encoder's chain runs over
// these rows and the support probe over the descriptors.

#include <span>

#include "core/backend_table.hpp"
#include "encoder/encode_backend.hpp"
#include "encoder/encode_error.hpp"
#include "encoder/video_encode_config.hpp"
#include "encoder/video_encoder.hpp"
#include "platform/clock.hpp"

namespace tavrinel::encoder {

// A row: the backend it opens, also the preference that names it alone; the path (ZeroCopy: on the
// caller's Direct3D 11 device; GpuCopy: on the Direct3D 11 side of a texture shared with the
// caller's Direct3D 12 device; CpuUpload and Software: from memory, on the backend's own device);
// and the opener, which takes the configuration the chain built for the row's path (the device
// and the cpu_upload flag set by it) and the clock that paces the backend's own waits.
using VideoBackendRow =
    BackendRow<EncodeBackend, EncodePath, VideoEncoder, EncodeError, const VideoEncodeConfig&, platform::Clock&>;

// A backend as its descriptor gives it: its value, the preference that names it, and its rows
// (none for a backend that nothing opens).
struct VideoBackendDescriptor {
    EncodeBackend backend;
    BackendPreference preference;
    std::span<const VideoBackendRow> rows;
};

// Every backend, in the order of the descriptors: the support probe's order.
std::span<const VideoBackendDescriptor> video_backend_descriptors();

// Every row, the descriptors' rows in their order: the order the chain tries them.
std::span<const VideoBackendRow> video_backend_rows();

}  // namespace tavrinel::encoder
