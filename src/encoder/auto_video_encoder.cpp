#include "encoder/auto_video_encoder.hpp"

#include <utility>

#include "encoder/default_stream_info.hpp"

namespace tavrinel::encoder {

namespace {

// The pixel format of the bridge texture: the GPU-copy path takes nothing else.
constexpr std::uint8_t kBgra = 2;

VideoEncodeConfig backend_config(const AutoVideoEncodeConfig& c, EncodeDevice device, bool cpu_upload) {
    VideoEncodeConfig out;
    out.device = device;
    out.time_base_num = c.time_base_num;
    out.time_base_den = c.time_base_den;
    out.rate_control = c.rate_control;
    out.width = c.width;
    out.height = c.height;
    out.bitrate = c.bitrate;
    out.keyframe_interval = c.keyframe_interval;
    out.cpu_upload = cpu_upload ? 1 : 0;
    out.input_format = c.input_format;
    out.codec = c.codec;
    return out;
}

bool admits(EncodePath max_path, EncodePath path) {
    return static_cast<std::uint8_t>(path) <= static_cast<std::uint8_t>(max_path);
}

}  // namespace

// The steps of the Os, Auto and AutoWithVendors chains: each step that fails sets the last error
// and releases what it made before the next one runs.
class ChainOpener {
public:
    ChainOpener(const AutoVideoEncodeConfig& config, platform::Clock& clock) : config_(config), clock_(clock) {}

    Result<AutoVideoEncoder, EncodeError> run();

private:
    std::optional<AutoVideoEncoder> try_caller_device();
    std::optional<AutoVideoEncoder> try_gpu_copy(ID3D12Device* device);
    std::optional<AutoVideoEncoder> try_cpu_upload();
    std::optional<mf::MfVideoEncoder> open_mf(EncodeDevice device, bool cpu_upload) {
        auto opened = mf::MfVideoEncoder::open(backend_config(config_, device, cpu_upload), clock_);
        if (!opened.ok()) {
            last_error_ = opened.error();
            return std::nullopt;
        }
        return std::move(opened).value();
    }

    const AutoVideoEncodeConfig& config_;
    platform::Clock& clock_;
    std::optional<EncodeError> last_error_;
};

AutoVideoEncoder::AutoVideoEncoder(VideoBackendEncoder inner, std::optional<gpu_interop::SharedTextureBridge> bridge,
                                   EncodePath path, EncodeBackend backend)
    : inner_(std::move(inner)), bridge_(std::move(bridge)), path_(path), backend_(backend) {}

std::optional<AutoVideoEncoder> ChainOpener::try_caller_device() {
    switch (config_.device.kind) {
        case EncodeDevice::Kind::None: return std::nullopt;
        case EncodeDevice::Kind::D3d11: {
            auto mf = open_mf(config_.device, false);
            if (!mf) return std::nullopt;
            return AutoVideoEncoder(OsBackend{std::move(mf)}, std::nullopt, EncodePath::ZeroCopy, EncodeBackend::Os);
        }
        case EncodeDevice::Kind::D3d12:
            if (admits(config_.max_path, EncodePath::GpuCopy)) {
                return try_gpu_copy(static_cast<ID3D12Device*>(config_.device.pointer));
            }
            break;
        case EncodeDevice::Kind::Further3:
        case EncodeDevice::Kind::Further4:
        case EncodeDevice::Kind::Further5: break;
    }
    last_error_ = EncodeError::unsupported();
    return std::nullopt;
}

std::optional<AutoVideoEncoder> ChainOpener::try_gpu_copy(ID3D12Device* device) {
    // The frames arrive as the bridge's BGRA texture; an encoder told of another format would
    // read them wrongly.
    if (config_.input_format != kBgra) {
        last_error_ = EncodeError::unsupported();
        return std::nullopt;
    }
    auto bridge = gpu_interop::create_d3d12_shared_texture(device, config_.width, config_.height);
    if (!bridge.ok()) {
        last_error_ = bridge.error();
        return std::nullopt;
    }
    auto d3d11 = bridge->d3d11_device();
    if (!d3d11.ok()) {
        last_error_ = EncodeError::backend_failure();
        return std::nullopt;
    }
    auto mf = open_mf(EncodeDevice{EncodeDevice::Kind::D3d11, d3d11.value()}, false);
    if (!mf) return std::nullopt;
    return AutoVideoEncoder(OsBackend{std::move(mf)}, std::move(bridge).value(), EncodePath::GpuCopy, EncodeBackend::Os);
}

std::optional<AutoVideoEncoder> ChainOpener::try_cpu_upload() {
    auto mf = open_mf(EncodeDevice{}, true);
    if (!mf) return std::nullopt;
    return AutoVideoEncoder(OsBackend{std::move(mf)}, std::nullopt, EncodePath::CpuUpload, EncodeBackend::Os);
}

Result<AutoVideoEncoder, EncodeError> ChainOpener::run() {
    if (auto opened = try_caller_device()) return std::move(*opened);
    // The vendors' step of AutoWithVendors has no backend built into this library yet.
    if (admits(config_.max_path, EncodePath::CpuUpload)) {
        if (auto opened = try_cpu_upload()) return std::move(*opened);
    }
    if (config_.preference == BackendPreference::Auto &&
        (config_.max_path == EncodePath::Software || config_.max_path == EncodePath::Readback)) {
        // No software encoder backend is built into this library: the software step fails.
        return Err(EncodeError::no_backend());
    }
    return Err(last_error_.value_or(EncodeError::unsupported()));
}

Result<AutoVideoEncoder, EncodeError> AutoVideoEncoder::open(const AutoVideoEncodeConfig& config, platform::Clock& clock) {
    if (config.width == 0 || config.height == 0) return Err(EncodeError::invalid_input());
    switch (config.preference) {
        case BackendPreference::Os:
        case BackendPreference::Auto:
        case BackendPreference::AutoWithVendors: return ChainOpener(config, clock).run();
        case BackendPreference::Amf:
        case BackendPreference::Nvenc:
        case BackendPreference::QuickSync:
        case BackendPreference::Vulkan:
        case BackendPreference::Software: return Err(EncodeError::no_backend());
    }
    return Err(EncodeError::no_backend());
}

Result<std::unique_ptr<VideoEncoder>, EncodeError> AutoVideoEncoder::open_boxed(const AutoVideoEncodeConfig& config) {
    auto opened = open(config);
    if (!opened.ok()) return Err(opened.error());
    return std::unique_ptr<VideoEncoder>(std::make_unique<AutoVideoEncoder>(std::move(opened).value()));
}

AutoVideoEncoder::~AutoVideoEncoder() {
    release_backend();
    bridge_.reset();
}

void AutoVideoEncoder::release_backend() {
    std::visit([](auto& backend) { backend.encoder.reset(); }, inner_);
}

const StreamInfo& AutoVideoEncoder::stream_info() const {
    return std::visit(
        [](const auto& backend) -> const StreamInfo& {
            return backend.encoder ? backend.encoder->stream_info() : default_video_stream_info();
        },
        inner_);
}

Status<EncodeError> AutoVideoEncoder::encode(const VideoFrame& frame) {
    return std::visit(
        [&](auto& backend) -> Status<EncodeError> {
            if (!backend.encoder) return Err(EncodeError::closed());
            return backend.encoder->encode(frame);
        },
        inner_);
}

Result<std::optional<MediaPacket>, EncodeError> AutoVideoEncoder::poll_packet() {
    return std::visit(
        [](auto& backend) -> Result<std::optional<MediaPacket>, EncodeError> {
            if (!backend.encoder) return Err(EncodeError::closed());
            return backend.encoder->poll_packet();
        },
        inner_);
}

Status<EncodeError> AutoVideoEncoder::finish() {
    return std::visit(
        [](auto& backend) -> Status<EncodeError> {
            if (!backend.encoder) return Err(EncodeError::closed());
            return backend.encoder->finish();
        },
        inner_);
}

std::string AutoVideoEncoder::debug_text() const {
    return "AutoVideoEncoder { path: " + std::string(encode_path_name(path_)) +
           ", backend: " + std::string(encode_backend_name(backend_)) + " }";
}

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
    VideoFrame frame;
    GpuFrameHandle handle;
    handle.kind = GpuFrameHandle::kD3d11Texture;
    handle.pointer = texture.value();
    handle.subresource = 0;
    frame.storage = handle;
    return frame;
}

}  // namespace tavrinel::encoder
