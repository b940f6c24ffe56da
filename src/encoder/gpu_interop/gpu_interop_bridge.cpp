#include "encoder/gpu_interop/gpu_interop_bridge.hpp"

#include <utility>

namespace tavrinel::encoder::gpu_interop {

namespace {

// The Direct3D 12 device under the layer device.
Result<ID3D12Device*, GpuInteropError> native_device(LayerDevice& layer) {
    if (layer.backend() != LayerBackend::D3d12) return Err(GpuInteropError::wrong_backend());
    ID3D12Device* device = layer.d3d12_device();
    if (device == nullptr) return Err(GpuInteropError::invalid_input());
    return device;
}

Result<ID3D11Texture2D*, GpuInteropError> d3d11_texture_of(const EncodeTextureBridge& bridge) {
    auto texture = bridge.shared.d3d11_texture();
    if (!texture.ok()) return Err(GpuInteropError::encode(texture.error()));
    return texture.value();
}

Result<EncodeTextureBridge, GpuInteropError> wrapped(LayerDevice& layer, SharedTextureBridge shared,
                                                     std::uint32_t width, std::uint32_t height) {
    auto texture = wrap_d3d12_texture(layer, shared, width, height);
    if (!texture.ok()) return Err(texture.error());  // the shared texture goes with `shared`
    return EncodeTextureBridge(std::move(shared), std::move(texture).value(), width, height);
}

}  // namespace

Result<std::shared_ptr<LayerTexture>, GpuInteropError> wrap_d3d12_texture(LayerDevice& layer,
                                                                          const SharedTextureBridge& shared,
                                                                          std::uint32_t width, std::uint32_t height) {
    auto resource = shared.d3d12_texture();
    if (!resource.ok()) return Err(GpuInteropError::encode(resource.error()));
    auto texture = layer.wrap_d3d12_texture(
        resource.value(), {width, height, LayerFormat::Bgra8Unorm, kUsageCopyDestination | kUsageRenderTarget,
                           "tavrinel interop bridge destination"});
    if (!texture) return Err(GpuInteropError::encode(EncodeError::backend_failure().at("wrap_d3d12_texture")));
    return texture;
}

Result<DecodeTextureBridge, GpuInteropError> GpuInteropBridge::import_decode_destination(
    LayerDevice& layer, const EncodeDevice& decoder_device, std::uint32_t width, std::uint32_t height,
    platform::Clock& clock) {
    if (width == 0 || height == 0 || decoder_device.kind != EncodeDevice::Kind::D3d11 ||
        decoder_device.pointer == nullptr) {
        return Err(GpuInteropError::invalid_input());
    }
    auto device = native_device(layer);
    if (!device.ok()) return Err(device.error());
    auto shared = create_d3d12_decode_destination(
        static_cast<ID3D11Device*>(decoder_device.pointer), device.value(), width, height, clock);
    if (!shared.ok()) return Err(GpuInteropError::decode(shared.error()));
    auto resource = com_ptr_or_failure(shared->d3d12_resource());
    if (!resource.ok()) return Err(GpuInteropError::decode(resource.error()));
    auto texture = layer.wrap_d3d12_texture(resource.value(), {width, height, LayerFormat::Nv12,
                                                               kUsageCopySource | kUsageSampled,
                                                               "tavrinel decode bridge destination"});
    if (!texture) return Err(GpuInteropError::decode(DecodeBridgeError::backend_failure().at("wrap_d3d12_texture")));
    return DecodeTextureBridge(std::move(shared).value(), std::move(texture), width, height);
}

Result<std::shared_ptr<LayerTexture>, GpuInteropError> GpuInteropBridge::hand_off_d3d11_decode_texture(
    DecodeTextureBridge& bridge, LayerDevice& layer, const VideoFrame& frame) {
    const GpuFrameHandle* gpu = frame.gpu();
    if (frame.width != bridge.width || frame.height != bridge.height || frame.pixel_format != PixelFormat::Nv12 ||
        gpu == nullptr || gpu->kind != GpuFrameHandle::kD3d11Texture || gpu->pointer == nullptr) {
        return Err(GpuInteropError::invalid_input());
    }
    // Direct3D 11 must not overwrite the picture while the layer's Direct3D 12 work still reads it.
    if (!layer.wait(std::nullopt)) {
        return Err(GpuInteropError::decode(DecodeBridgeError::backend_failure().at("wait")));
    }
    auto copied = bridge.shared.copy_frame(static_cast<ID3D11Texture2D*>(gpu->pointer), gpu->subresource);
    if (!copied.ok()) return Err(GpuInteropError::decode(copied.error()));
    return bridge.texture;
}

Result<EncodeTextureBridge, GpuInteropError> GpuInteropBridge::import_shared_texture(LayerDevice& layer,
                                                                                     ID3D12Resource* resource,
                                                                                     std::uint32_t width,
                                                                                     std::uint32_t height) {
    if (width == 0 || height == 0) return Err(GpuInteropError::invalid_input());
    auto device = native_device(layer);
    if (!device.ok()) return Err(device.error());
    if (resource == nullptr) return Err(GpuInteropError::invalid_input());
    auto shared = open_shared_texture_on_d3d11_retained(device.value(), resource);
    if (!shared.ok()) return Err(GpuInteropError::encode(shared.error()));
    return wrapped(layer, std::move(shared).value(), width, height);
}

Result<EncodeTextureBridge, GpuInteropError> GpuInteropBridge::create_bridge_destination(LayerDevice& layer,
                                                                                         std::uint32_t width,
                                                                                         std::uint32_t height) {
    if (width == 0 || height == 0) return Err(GpuInteropError::invalid_input());
    auto device = native_device(layer);
    if (!device.ok()) return Err(device.error());
    auto shared = create_d3d12_shared_texture(device.value(), width, height);
    if (!shared.ok()) return Err(GpuInteropError::encode(shared.error()));
    return wrapped(layer, std::move(shared).value(), width, height);
}

Result<ID3D11Texture2D*, GpuInteropError> GpuInteropBridge::copy_into_bridge(EncodeTextureBridge& bridge,
                                                                             LayerDevice& layer, LayerQueue& queue,
                                                                             const LayerTexture& source) {
    if (source.width() != bridge.width || source.height() != bridge.height ||
        source.format() != LayerFormat::Bgra8Unorm || !bridge.texture) {
        return Err(GpuInteropError::invalid_input());
    }
    auto encoder = layer.create_command_encoder("tavrinel interop bridge copy");
    if (!encoder) return Err(GpuInteropError::encode(EncodeError::backend_failure().at("create_command_encoder")));
    encoder->copy_texture(source, *bridge.texture, bridge.width, bridge.height);
    const std::uint64_t submission = queue.submit(encoder->finish());
    if (!layer.wait(submission)) return Err(GpuInteropError::encode(EncodeError::backend_failure().at("wait")));
    return d3d11_texture_of(bridge);
}

Result<ID3D11Texture2D*, GpuInteropError> GpuInteropBridge::finish_copy(EncodeTextureBridge& bridge,
                                                                        LayerDevice& layer) {
    if (!layer.wait(std::nullopt)) return Err(GpuInteropError::encode(EncodeError::backend_failure().at("wait")));
    return d3d11_texture_of(bridge);
}

Result<ID3D11Device*, GpuInteropError> GpuInteropBridge::d3d11_device(const EncodeTextureBridge& bridge) {
    auto device = bridge.shared.d3d11_device();
    if (!device.ok()) return Err(GpuInteropError::encode(device.error()));
    return device.value();
}

}  // namespace tavrinel::encoder::gpu_interop
