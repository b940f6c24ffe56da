#pragma once
// How the automatic encoder picks its backend: the steps its preference runs over the backend
// rows, up to the costliest input path the caller admits.

#include <memory>
#include <optional>
#include <span>

#include "core/result.hpp"
#include "encoder/auto_video_encode_config.hpp"
#include "encoder/encode_backend.hpp"
#include "encoder/encode_error.hpp"
#include "encoder/gpu_interop/shared_texture_bridge.hpp"
#include "encoder/video_backend_table.hpp"
#include "encoder/video_encoder.hpp"
#include "platform/clock.hpp"

namespace tavrinel::encoder {

struct OpenedBackend {
    // Declared before the encoder so that it outlives it: the encoder works on its device.
    std::optional<gpu_interop::SharedTextureBridge> bridge;
    std::unique_ptr<VideoEncoder> encoder;
    EncodePath path = EncodePath::CpuUpload;
    EncodeBackend backend = EncodeBackend::Os;
};

// The first row the preference's steps open. InvalidInput for a zero size (nothing tried);
// NoBackend for a preference naming a backend without rows; otherwise the error of the last
// step that failed, or Unsupported when no step ran. Each failed attempt releases what it made
// before the next one runs.
Result<OpenedBackend, EncodeError> open_video_backend(const AutoVideoEncodeConfig& config,
                                                      std::span<const VideoBackendRow> rows, platform::Clock& clock);

}  // namespace tavrinel::encoder
