#include "encoder/backend_chain.hpp"

#include <utility>

namespace tavrinel::encoder {

namespace {

// The platform's own encoder: the chains try it on the caller's device and fall back to it
// from memory.
constexpr EncodeBackend kPlatform = EncodeBackend::Os;

bool admits(EncodePath max_path, EncodePath path) {
    return static_cast<std::uint8_t>(path) <= static_cast<std::uint8_t>(max_path);
}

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

// The backend a preference names alone; none for the chains, among them the platform's own.
std::optional<EncodeBackend> named_backend(BackendPreference preference) {
    const std::optional<EncodeBackend> backend = backend_of(preference);
    if (backend == kPlatform) return std::nullopt;
    return backend;
}

bool from_memory(EncodePath path) { return path == EncodePath::CpuUpload || path == EncodePath::Software; }

// The steps of one open: each failed attempt sets the last error (unless the step says
// otherwise) and releases what it made before the next one runs.
class BackendChain {
public:
    BackendChain(const AutoVideoEncodeConfig& config, std::span<const VideoBackendRow> rows, platform::Clock& clock)
        : config_(config), rows_(rows), clock_(clock) {}

    Result<OpenedBackend, EncodeError> run_named(EncodeBackend backend);
    Result<OpenedBackend, EncodeError> run_chain();

private:
    std::optional<OpenedBackend> try_caller_device();
    std::optional<OpenedBackend> try_gpu_copy(const VideoBackendRow& row, ID3D12Device* device);
    std::optional<OpenedBackend> try_vendors();
    std::optional<OpenedBackend> try_rows(EncodeBackend backend, EncodePath path, EncodeDevice device);
    std::optional<OpenedBackend> try_software();
    std::optional<OpenedBackend> try_row(const VideoBackendRow& row, EncodeDevice device,
                                         std::optional<gpu_interop::SharedTextureBridge> bridge = std::nullopt);

    const AutoVideoEncodeConfig& config_;
    std::span<const VideoBackendRow> rows_;
    platform::Clock& clock_;
    std::optional<EncodeError> last_error_;
};

std::optional<OpenedBackend> BackendChain::try_row(const VideoBackendRow& row, EncodeDevice device,
                                                   std::optional<gpu_interop::SharedTextureBridge> bridge) {
    auto opened = row.open(backend_config(config_, device, from_memory(row.path)), clock_);
    if (!opened.ok()) {
        last_error_ = opened.error();
        return std::nullopt;
    }
    return OpenedBackend{std::move(bridge), std::move(opened).value(), row.path, row.backend};
}

std::optional<OpenedBackend> BackendChain::try_rows(EncodeBackend backend, EncodePath path, EncodeDevice device) {
    for (const VideoBackendRow& row : rows_) {
        if (!row.serves(backend, path)) continue;
        if (auto opened = try_row(row, device)) return opened;
    }
    return std::nullopt;
}

std::optional<OpenedBackend> BackendChain::try_caller_device() {
    switch (config_.device.kind) {
        case EncodeDevice::Kind::None: return std::nullopt;
        case EncodeDevice::Kind::D3d11: return try_rows(kPlatform, EncodePath::ZeroCopy, config_.device);
        case EncodeDevice::Kind::D3d12:
            if (!admits(config_.max_path, EncodePath::GpuCopy)) break;
            for (const VideoBackendRow& row : rows_) {
                if (!row.serves(kPlatform, EncodePath::GpuCopy)) continue;
                if (auto opened = try_gpu_copy(row, static_cast<ID3D12Device*>(config_.device.pointer))) return opened;
            }
            return std::nullopt;
    }
    last_error_ = EncodeError::unsupported();
    return std::nullopt;
}

std::optional<OpenedBackend> BackendChain::try_gpu_copy(const VideoBackendRow& row, ID3D12Device* device) {
    // The frames arrive as the bridge's BGRA texture; an encoder told of another format would
    // read them wrongly.
    if (config_.input_format != PixelFormat::Bgra) {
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
        last_error_ = d3d11.error();
        return std::nullopt;
    }
    return try_row(row, EncodeDevice{EncodeDevice::Kind::D3d11, d3d11.value()}, std::move(bridge).value());
}

// The vendors' encoders from memory, in row order; their failures leave the last error as it was.
std::optional<OpenedBackend> BackendChain::try_vendors() {
    const auto kept = last_error_;
    for (const VideoBackendRow& row : rows_) {
        if (row.backend == kPlatform || row.path != EncodePath::CpuUpload) continue;
        if (auto opened = try_row(row, EncodeDevice{})) return opened;
    }
    last_error_ = kept;
    return std::nullopt;
}

std::optional<OpenedBackend> BackendChain::try_software() {
    for (const VideoBackendRow& row : rows_) {
        if (row.path != EncodePath::Software) continue;
        if (auto opened = try_row(row, EncodeDevice{})) return opened;
    }
    return std::nullopt;
}

// A preference naming one backend ignores the device and the path limit: the backend's rows
// from memory, its own error when they fail, NoBackend when it has none.
Result<OpenedBackend, EncodeError> BackendChain::run_named(EncodeBackend backend) {
    for (const VideoBackendRow& row : rows_) {
        if (row.backend != backend || !from_memory(row.path)) continue;
        if (auto opened = try_row(row, EncodeDevice{})) return std::move(*opened);
    }
    return Err(last_error_.value_or(EncodeError::no_backend()));
}

Result<OpenedBackend, EncodeError> BackendChain::run_chain() {
    if (auto opened = try_caller_device()) return std::move(*opened);
    if (config_.preference == BackendPreference::AutoWithVendors) {
        if (auto opened = try_vendors()) return std::move(*opened);
    }
    if (admits(config_.max_path, EncodePath::CpuUpload)) {
        if (auto opened = try_rows(kPlatform, EncodePath::CpuUpload, EncodeDevice{})) return std::move(*opened);
    }
    if (config_.preference == BackendPreference::Auto) {
        // The software encoder's own error is not reported: the chain found no backend.
        if (config_.max_path == EncodePath::Software) {
            if (auto opened = try_software()) return std::move(*opened);
            return Err(EncodeError::no_backend());
        }
        if (config_.max_path == EncodePath::Readback) return Err(EncodeError::no_backend());
    }
    return Err(last_error_.value_or(EncodeError::unsupported()));
}

}  // namespace

Result<OpenedBackend, EncodeError> open_video_backend(const AutoVideoEncodeConfig& config,
                                                      std::span<const VideoBackendRow> rows, platform::Clock& clock) {
    if (config.width == 0 || config.height == 0) return Err(EncodeError::invalid_input());
    BackendChain chain(config, rows, clock);
    if (auto backend = named_backend(config.preference)) return chain.run_named(*backend);
    return chain.run_chain();
}

}  // namespace tavrinel::encoder
