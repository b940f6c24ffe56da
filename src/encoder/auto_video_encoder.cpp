/*
 * Puts one video encoder, picked by open_video_backend, behind the common interface and forwards
 * encode, poll_packet and finish to it. Once release_backend has run, or the object has been moved
 * from, the encoder pointer is null: those calls answer Closed and stream_info falls back to the
 * default description. The bridge has its own lifetime and stays until destruction, so the shared
 * texture can still be asked for after the backend is gone.
 */
#include "encoder/auto_video_encoder.hpp"

#include <utility>

#include "encoder/backend_chain.hpp"
#include "encoder/default_stream_info.hpp"

namespace tavrinel::encoder {

AutoVideoEncoder::AutoVideoEncoder(OpenedBackend opened)
    : inner_(std::move(opened.encoder)), bridge_(std::move(opened.bridge)), path_(opened.path), backend_(opened.backend) {}

Result<AutoVideoEncoder, EncodeError> AutoVideoEncoder::open(const AutoVideoEncodeConfig& config, platform::Clock& clock) {
    return open(config, video_backend_rows(), clock);
}

Result<AutoVideoEncoder, EncodeError> AutoVideoEncoder::open(const AutoVideoEncodeConfig& config,
                                                             std::span<const VideoBackendRow> rows,
                                                             platform::Clock& clock) {
    auto opened = open_video_backend(config, rows, clock);
    if (!opened.ok()) return Err(opened.error());
    return AutoVideoEncoder(std::move(opened).value());
}

Result<std::unique_ptr<VideoEncoder>, EncodeError> AutoVideoEncoder::open_boxed(const AutoVideoEncodeConfig& config) {
    auto opened = open(config);
    if (!opened.ok()) return Err(opened.error());
    return std::unique_ptr<VideoEncoder>(std::make_unique<AutoVideoEncoder>(std::move(opened).value()));
}

// The encoder pointer is declared before the bridge, so implicit destruction, which runs in
// reverse, would drop the bridge while the encoder still exists. The explicit resets turn that
// order round.
AutoVideoEncoder::~AutoVideoEncoder() {
    release_backend();
    bridge_.reset();
}

void AutoVideoEncoder::release_backend() { inner_.reset(); }

const StreamInfo& AutoVideoEncoder::stream_info() const {
    return inner_ ? inner_->stream_info() : default_video_stream_info();
}

Status<EncodeError> AutoVideoEncoder::encode(const VideoFrame& frame) {
    if (!inner_) return Err(EncodeError::closed());
    return inner_->encode(frame);
}

Result<std::optional<MediaPacket>, EncodeError> AutoVideoEncoder::poll_packet() {
    if (!inner_) return Err(EncodeError::closed());
    return inner_->poll_packet();
}

Status<EncodeError> AutoVideoEncoder::finish() {
    if (!inner_) return Err(EncodeError::closed());
    return inner_->finish();
}

// The path and backend were copied at open, so the text still names them after release_backend.
std::string AutoVideoEncoder::debug_text() const {
    return "AutoVideoEncoder { path: " + std::string(encode_path_name(path_)) +
           ", backend: " + std::string(encode_backend_name(backend_)) + " }";
}

// A bridge that fails to give its texture also answers nothing; its error is dropped, so callers
// cannot tell that from having no bridge.
std::optional<ID3D12Resource*> AutoVideoEncoder::shared_texture() const {
    if (!bridge_) return std::nullopt;
    auto texture = bridge_->d3d12_texture();
    if (!texture.ok()) return std::nullopt;
    return texture.value();
}

std::optional<VideoFrame> AutoVideoEncoder::shared_texture_frame() const {
    if (!bridge_) return std::nullopt;
    auto texture = bridge_->d3d11_texture();
    if (!texture.ok()) return std::nullopt;
    // Only the storage is set here; the frame's other fields keep their defaults.
    VideoFrame frame;
    GpuFrameHandle handle;
    handle.kind = GpuFrameHandle::kD3d11Texture;
    handle.pointer = texture.value();
    handle.subresource = 0;
    frame.storage = handle;
    return frame;
}

}  // namespace tavrinel::encoder
