#pragma once
// The video encoder backends built into the library, one row each per input path they open on.
// The automatic encoder's chain runs over these rows; a backend is added by its folder under
// encoder/ and its rows in video_backend_table.cpp, nothing else.

#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "core/result.hpp"
#include "encoder/encode_backend.hpp"
#include "encoder/encode_error.hpp"
#include "encoder/video_encode_config.hpp"
#include "encoder/video_encoder.hpp"
#include "platform/clock.hpp"

namespace tavrinel::encoder {

// Opens a backend on the configuration the chain built for the row's path (the device and the
// cpu_upload flag set by it). The clock paces the backend's own waits.
using VideoBackendOpener = Result<std::unique_ptr<VideoEncoder>, EncodeError> (*)(const VideoEncodeConfig& config,
                                                                                  platform::Clock& clock);

struct VideoBackendRow {
    // The backend this row opens, also the preference that names it alone.
    EncodeBackend backend;
    // ZeroCopy: on the caller's Direct3D 11 device; GpuCopy: on the Direct3D 11 side of a texture
    // shared with the caller's Direct3D 12 device; CpuUpload and Software: from memory, on the
    // backend's own device.
    EncodePath path;
    VideoBackendOpener open;
};

// Every row, in the order the chain tries them.
std::span<const VideoBackendRow> video_backend_rows();

// A backend's open as a row's opener: the opened encoder moved into a box of its own.
template <auto Open>
Result<std::unique_ptr<VideoEncoder>, EncodeError> boxed_open(const VideoEncodeConfig& config,
                                                              platform::Clock& clock) {
    auto opened = Open(config, clock);
    if (!opened.ok()) return Err(opened.error());
    using Opened = std::remove_cvref_t<decltype(opened.value())>;
    if constexpr (std::is_convertible_v<Opened, std::unique_ptr<VideoEncoder>>) {
        return std::unique_ptr<VideoEncoder>(std::move(opened).value());
    } else {
        return std::unique_ptr<VideoEncoder>(std::make_unique<Opened>(std::move(opened).value()));
    }
}

}  // namespace tavrinel::encoder
