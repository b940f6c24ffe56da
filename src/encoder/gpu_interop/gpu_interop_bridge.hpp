#pragma once
// The bridge between the library's Direct3D textures and a GPU abstraction layer on Direct3D 12.
// Decode side: pictures a hardware decoder made as Direct3D 11 textures are copied into a shared
// NV12 texture that the layer sees as its own. Encode side: a BGRA texture of the layer is copied
// into a texture shared with a Direct3D 11 device, whose view a Direct3D 11 encoder reads.

#include <cstdint>
#include <memory>

#include "core/encode_device.hpp"
#include "core/result.hpp"
#include "core/video_frame.hpp"
#include "encoder/gpu_interop/d3d11_shared_decode_bridge.hpp"
#include "encoder/gpu_interop/gpu_interop_error.hpp"
#include "encoder/gpu_interop/gpu_layer.hpp"
#include "encoder/gpu_interop/shared_texture_bridge.hpp"

namespace tavrinel::encoder::gpu_interop {

// Dropping it drops the layer texture, then the shared texture (handle closed, interfaces released).
struct DecodeTextureBridge {
    std::shared_ptr<LayerTexture> texture;  // declared first: destroyed last
    D3d11SharedDecodeBridge shared;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    DecodeTextureBridge(D3d11SharedDecodeBridge bridge, std::shared_ptr<LayerTexture> layer_texture,
                        std::uint32_t w, std::uint32_t h)
        : texture(std::move(layer_texture)), shared(std::move(bridge)), width(w), height(h) {}
    DecodeTextureBridge(DecodeTextureBridge&&) noexcept = default;
    ~DecodeTextureBridge() { texture.reset(); }
};

struct EncodeTextureBridge {
    std::shared_ptr<LayerTexture> texture;
    SharedTextureBridge shared;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    EncodeTextureBridge(SharedTextureBridge bridge, std::shared_ptr<LayerTexture> layer_texture, std::uint32_t w,
                        std::uint32_t h)
        : texture(std::move(layer_texture)), shared(std::move(bridge)), width(w), height(h) {}
    EncodeTextureBridge(EncodeTextureBridge&&) noexcept = default;
    ~EncodeTextureBridge() { texture.reset(); }
};

class GpuInteropBridge {
public:
    // Decode side. `decoder_device` is of the kinds of VideoDecodeConfig::gpu_device; only a
    // Direct3D 11 device is taken.
    static Result<DecodeTextureBridge, GpuInteropError> import_decode_destination(
        LayerDevice& layer, const EncodeDevice& decoder_device, std::uint32_t width, std::uint32_t height,
        platform::Clock& clock = platform::system_clock());
    // Copies a decoded Direct3D 11 picture into the bridge; a new reference to its layer texture.
    // The layer's work submitted before (which may still read the previous picture) is waited for
    // first, and the layer reads the new picture only after the copy finished on Direct3D 11.
    static Result<std::shared_ptr<LayerTexture>, GpuInteropError> hand_off_d3d11_decode_texture(
        DecodeTextureBridge& bridge, LayerDevice& layer, const VideoFrame& frame);

    // Encode side.
    static Result<EncodeTextureBridge, GpuInteropError> import_shared_texture(LayerDevice& layer,
                                                                              ID3D12Resource* resource,
                                                                              std::uint32_t width,
                                                                              std::uint32_t height);
    static Result<EncodeTextureBridge, GpuInteropError> create_bridge_destination(LayerDevice& layer,
                                                                                  std::uint32_t width,
                                                                                  std::uint32_t height);
    // Copies the layer's BGRA texture into the bridge and waits for it: the Direct3D 11 texture.
    static Result<ID3D11Texture2D*, GpuInteropError> copy_into_bridge(EncodeTextureBridge& bridge, LayerDevice& layer,
                                                                      LayerQueue& queue, const LayerTexture& source);
    // Waits for all the layer's work: the Direct3D 11 texture.
    static Result<ID3D11Texture2D*, GpuInteropError> finish_copy(EncodeTextureBridge& bridge, LayerDevice& layer);
    static Result<ID3D11Device*, GpuInteropError> d3d11_device(const EncodeTextureBridge& bridge);
};

// The shared texture's Direct3D 12 side as the layer's BGRA texture of the size.
Result<std::shared_ptr<LayerTexture>, GpuInteropError> wrap_d3d12_texture(LayerDevice& layer,
                                                                          const SharedTextureBridge& shared,
                                                                          std::uint32_t width, std::uint32_t height);

}  // namespace tavrinel::encoder::gpu_interop
