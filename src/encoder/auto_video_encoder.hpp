#pragma once
// The one video encoder the exports hold: exactly one backend, chosen at open by a preference and
// the costliest input path the caller admits, with the shared texture of the GPU-copy path.

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "encoder/auto_video_encode_config.hpp"
#include "encoder/encode_backend.hpp"
#include "encoder/gpu_interop/shared_texture_bridge.hpp"
#include "encoder/video_backend_table.hpp"
#include "encoder/video_encoder.hpp"
#include "platform/clock.hpp"

namespace tavrinel::encoder {

struct OpenedBackend;

class AutoVideoEncoder final : public VideoEncoder {
public:
    // The clock paces the backends' waits.
    static Result<AutoVideoEncoder, EncodeError> open(const AutoVideoEncodeConfig& config,
                                                      platform::Clock& clock = platform::system_clock());
    // The same over the given backend rows instead of the library's own.
    static Result<AutoVideoEncoder, EncodeError> open(const AutoVideoEncodeConfig& config,
                                                      std::span<const VideoBackendRow> rows, platform::Clock& clock);
    // The opened encoder moved into a box of its own.
    static Result<std::unique_ptr<VideoEncoder>, EncodeError> open_boxed(const AutoVideoEncodeConfig& config);

    AutoVideoEncoder(AutoVideoEncoder&&) noexcept = default;
    // The backend first, then the shared texture.
    ~AutoVideoEncoder() override;

    const StreamInfo& stream_info() const override;
    Status<EncodeError> encode(const VideoFrame& frame) override;
    Result<std::optional<MediaPacket>, EncodeError> poll_packet() override;
    Status<EncodeError> finish() override;

    EncodePath path() const { return path_; }
    EncodeBackend backend() const { return backend_; }
    // "AutoVideoEncoder { path: CpuUpload, backend: Os }"
    std::string debug_text() const;

    // The GPU-copy path: the Direct3D 12 texture a caller writes its frame into, and the frame
    // naming the Direct3D 11 side of it to pass to encode; none without a bridge.
    std::optional<ID3D12Resource*> shared_texture() const;
    std::optional<VideoFrame> shared_texture_frame() const;

    // Gives the backend's state up; the encoder then answers Closed and the default description.
    void release_backend();

private:
    explicit AutoVideoEncoder(OpenedBackend opened);

    std::unique_ptr<VideoEncoder> inner_;
    std::optional<gpu_interop::SharedTextureBridge> bridge_;
    EncodePath path_;
    EncodeBackend backend_;
};

}  // namespace tavrinel::encoder
