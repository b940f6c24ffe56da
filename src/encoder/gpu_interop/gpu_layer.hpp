#pragma once
// What the GPU interop bridge asks of a GPU abstraction layer running on Direct3D 12: the native
// device under a layer device, wrapping a native texture as a layer texture, recording a texture
// copy, submitting it to a queue, and waiting for submitted work. The layer itself is the host's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/d3d12.hpp"

namespace tavrinel::encoder::gpu_interop {

enum class LayerBackend : std::uint8_t { D3d12, Vulkan, Metal, OpenGl, Other };

enum class LayerFormat : std::uint8_t { Nv12, Bgra8Unorm, Rgba8Unorm, Other };

// Usage bits of a layer texture.
inline constexpr std::uint32_t kUsageCopySource = 0x1;
inline constexpr std::uint32_t kUsageCopyDestination = 0x2;
inline constexpr std::uint32_t kUsageSampled = 0x4;
inline constexpr std::uint32_t kUsageRenderTarget = 0x10;

// A two-dimensional texture of one layer, one mip level and one sample, as the bridge describes
// the native textures it hands to the layer.
struct LayerTextureDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    LayerFormat format = LayerFormat::Other;
    std::uint32_t usage = 0;
    std::string label;
};

class LayerTexture {
public:
    virtual ~LayerTexture() = default;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    virtual LayerFormat format() const = 0;
};

// Recorded commands, finished and ready to submit.
class LayerCommandBuffer {
public:
    virtual ~LayerCommandBuffer() = default;
};

class LayerCommandEncoder {
public:
    virtual ~LayerCommandEncoder() = default;
    // Mip level 0, origin (0, 0, 0) on both sides, width x height x 1.
    virtual void copy_texture(const LayerTexture& source, const LayerTexture& destination, std::uint32_t width,
                              std::uint32_t height) = 0;
    virtual std::unique_ptr<LayerCommandBuffer> finish() = 0;
};

class LayerQueue {
public:
    virtual ~LayerQueue() = default;
    // The submission's index, for LayerDevice::wait.
    virtual std::uint64_t submit(std::unique_ptr<LayerCommandBuffer> commands) = 0;
};

class LayerDevice {
public:
    virtual ~LayerDevice() = default;
    virtual LayerBackend backend() const = 0;
    // The Direct3D 12 device under a Direct3D 12 layer device (borrowed); null when it gives none.
    virtual ID3D12Device* d3d12_device() const = 0;
    // The native resource as a layer texture, which takes its own reference; null on failure.
    virtual std::shared_ptr<LayerTexture> wrap_d3d12_texture(ID3D12Resource* resource, const LayerTextureDesc& desc) = 0;
    virtual std::unique_ptr<LayerCommandEncoder> create_command_encoder(std::string_view label) = 0;
    // Blocks until the submission (none: all submitted work) completed; false when the layer
    // reports anything but success.
    virtual bool wait(std::optional<std::uint64_t> submission) = 0;
};

}  // namespace tavrinel::encoder::gpu_interop
