#include "encoder/gpu_interop/shared_texture_bridge.hpp"

#include <utility>

#include "platform/d3d/adapters.hpp"
#include "platform/owned_handle.hpp"
#include "platform/d3d/device.hpp"
#include "platform/d3d/textures.hpp"

namespace tavrinel::encoder::gpu_interop {

using platform::ComPtr;

namespace {

// A Direct3D 11 device on the adapter for the encoders: BGRA and video support, at 11.1 or 11.0.
Result<ComPtr<ID3D11Device>, EncodeError> d3d11_device_on(IDXGIAdapter* adapter) {
    static constexpr D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    auto device = platform::d3d::create_d3d11_device(
        adapter, D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, kLevels);
    if (!device.ok()) return Err(platform::to_family_error<EncodeError>(device.error()));
    return std::move(device).value();
}

}  // namespace

SharedTextureBridge::SharedTextureBridge(ComPtr<ID3D12Resource> d3d12_texture, ComPtr<ID3D11Device> d3d11_device,
                                         ComPtr<ID3D11Texture2D> d3d11_texture, HANDLE shared_handle)
    : d3d12_texture_(std::move(d3d12_texture)),
      d3d11_device_(std::move(d3d11_device)),
      d3d11_texture_(std::move(d3d11_texture)),
      shared_handle_(shared_handle) {}

SharedTextureBridge::SharedTextureBridge(SharedTextureBridge&& other) noexcept
    : d3d12_texture_(std::move(other.d3d12_texture_)),
      d3d11_device_(std::move(other.d3d11_device_)),
      d3d11_texture_(std::move(other.d3d11_texture_)),
      shared_handle_(std::exchange(other.shared_handle_, nullptr)) {}

SharedTextureBridge::~SharedTextureBridge() {
    if (platform::closable_handle(shared_handle_)) CloseHandle(shared_handle_);  // a failure to close changes nothing
    d3d12_texture_.reset();
    d3d11_device_.reset();
    d3d11_texture_.reset();
}

Result<ID3D12Resource*, EncodeError> SharedTextureBridge::d3d12_texture() const {
    if (!d3d12_texture_) return Err(EncodeError::backend_failure().at("SharedTextureBridge::d3d12_texture"));
    return d3d12_texture_.get();
}

Result<ID3D11Device*, EncodeError> SharedTextureBridge::d3d11_device() const {
    if (!d3d11_device_) return Err(EncodeError::backend_failure().at("SharedTextureBridge::d3d11_device"));
    return d3d11_device_.get();
}

Result<ID3D11Texture2D*, EncodeError> SharedTextureBridge::d3d11_texture() const {
    if (!d3d11_texture_) return Err(EncodeError::backend_failure().at("SharedTextureBridge::d3d11_texture"));
    return d3d11_texture_.get();
}

Result<SharedTextureBridge, EncodeError> create_d3d12_shared_texture(ID3D12Device* device, std::uint32_t width,
                                                                     std::uint32_t height) {
    if (width == 0 || height == 0) return Err(EncodeError::invalid_input());
    if (device == nullptr) return Err(EncodeError::backend_failure());
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
    heap.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Alignment = 0;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    ComPtr<ID3D12Resource> resource;
    const HRESULT hr = device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_SHARED, &desc, D3D12_RESOURCE_STATE_COMMON,
                                                       nullptr, IID_ID3D12Resource, resource.put_void());
    if (FAILED(hr) || !resource) return Err(call_failed(hr, "ID3D12Device::CreateCommittedResource"));
    return open_shared_texture_on_d3d11(ComPtr<ID3D12Device>::retain(device), std::move(resource));
}

Result<SharedTextureBridge, EncodeError> open_shared_texture_on_d3d11(ComPtr<ID3D12Device> device,
                                                                      ComPtr<ID3D12Resource> resource) {
    if (!device || !resource) return Err(EncodeError::backend_failure());
    platform::OwnedHandle handle;
    if (HRESULT hr = device->CreateSharedHandle(resource.get(), nullptr, GENERIC_ALL, nullptr, handle.put()); FAILED(hr)) {
        return Err(call_failed(hr, "ID3D12Device::CreateSharedHandle"));
    }
    auto adapter = platform::d3d::adapter_by_luid(platform::adapter_luid(*device.get()));
    if (!adapter.ok()) return Err(platform::to_family_error<EncodeError>(adapter.error()));
    auto d3d11 = d3d11_device_on(adapter.value().get());
    if (!d3d11.ok()) return Err(d3d11.error());
    auto texture = platform::d3d::open_shared_texture(*d3d11.value().get(), handle.get());
    if (!texture.ok()) return Err(platform::to_family_error<EncodeError>(texture.error(), *d3d11.value().get()));
    return SharedTextureBridge(std::move(resource), std::move(d3d11).value(), std::move(texture).value(),
                               handle.release());
}

Result<SharedTextureBridge, EncodeError> open_shared_texture_on_d3d11_retained(ID3D12Device* device,
                                                                               ID3D12Resource* resource) {
    return open_shared_texture_on_d3d11(ComPtr<ID3D12Device>::retain(device), ComPtr<ID3D12Resource>::retain(resource));
}

}  // namespace tavrinel::encoder::gpu_interop
