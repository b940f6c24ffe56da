#pragma once
// The one video encoder the exports hold: exactly one backend, chosen at open by a preference and
// the costliest input path the caller admits, with the shared texture of the GPU-copy path.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/encode_device.hpp"
#include "encoder/encode_backend.hpp"
#include "encoder/gpu_interop/shared_texture_bridge.hpp"
#include "encoder/mf/mf_video_encoder.hpp"
#include "encoder/video_encode_config.hpp"
#include "encoder/video_encoder.hpp"

namespace tavrinel::encoder {

enum class BackendPreference : std::uint8_t {
    Os = 0,               // the caller's device with Media Foundation, then Media Foundation from memory
    Nvenc = 1,
    QuickSync = 2,
    Amf = 3,              // nothing: NoBackend
    Vulkan = 4,
    Software = 5,
    Auto = 6,             // as Os, then the software encoder
    AutoWithVendors = 7,  // the caller's device, the vendors' encoders, then Media Foundation from memory
};

struct AutoVideoEncodeConfig {
    EncodeDevice device;
    std::uint64_t time_base_num = 0;
    std::uint32_t time_base_den = 0;
    std::optional<RateControlOverride> rate_control;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitrate = 0;
    std::uint32_t keyframe_interval = 0;
    std::uint8_t reserved = 0;
    std::uint8_t input_format = 0;  // 0 NV12, 2 BGRA
    EncodePath max_path = EncodePath::CpuUpload;
    BackendPreference preference = BackendPreference::Auto;
    std::uint8_t codec = 0;  // 0 H.264, 1 HEVC, 2 AV1, 3 VP9
};

// The Media Foundation backend; empty once released.
struct OsBackend {
    std::optional<mf::MfVideoEncoder> encoder;
};

// One alternative per backend built into the library.
using VideoBackendEncoder = std::variant<OsBackend>;

class ChainOpener;

class AutoVideoEncoder final : public VideoEncoder {
public:
    // The clock paces the waits of the Media Foundation backend.
    static Result<AutoVideoEncoder, EncodeError> open(const AutoVideoEncodeConfig& config,
                                                      platform::Clock& clock = platform::system_clock());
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
    friend class ChainOpener;
    AutoVideoEncoder(VideoBackendEncoder inner, std::optional<gpu_interop::SharedTextureBridge> bridge, EncodePath path,
                     EncodeBackend backend);

    VideoBackendEncoder inner_;
    std::optional<gpu_interop::SharedTextureBridge> bridge_;
    EncodePath path_;
    EncodeBackend backend_;
};

}  // namespace tavrinel::encoder
