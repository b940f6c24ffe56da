#pragma once
// Pictures a hardware decoder produced as Direct3D 11 textures, carried over to a Direct3D 12
// device: one NV12 texture on the decoder's device, shared through an NT handle and opened as a
// Direct3D 12 resource on a device of the same adapter. Each picture is copied into it on the
// Direct3D 11 device, which then waits (bounded) until the GPU finished the copy.

#include <cstdint>

#include "core/result.hpp"
#include "encoder/gpu_interop/decode_bridge_error.hpp"
#include "platform/clock.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d12.hpp"

namespace tavrinel::encoder::gpu_interop {

class D3d11SharedDecodeBridge {
public:
    D3d11SharedDecodeBridge(platform::ComPtr<ID3D12Resource> resource, platform::ComPtr<ID3D11Device> device,
                            platform::ComPtr<ID3D11DeviceContext> context, platform::ComPtr<ID3D11Texture2D> texture,
                            HANDLE shared_handle, platform::Clock& clock);
    D3d11SharedDecodeBridge(D3d11SharedDecodeBridge&& other) noexcept;
    D3d11SharedDecodeBridge& operator=(D3d11SharedDecodeBridge&&) = delete;
    D3d11SharedDecodeBridge(const D3d11SharedDecodeBridge&) = delete;
    // Closes the handle, then releases the resource, the device, the context and the texture.
    ~D3d11SharedDecodeBridge();

    // Copies the whole subresource of a texture of the bridge's device into the shared texture and
    // waits until the GPU is done: InvalidInput for a texture of another device; BackendFailure
    // when the copy has not finished 500 ms after the wait began.
    Status<DecodeBridgeError> copy_frame(ID3D11Texture2D* source, std::uint32_t subresource);

    // The Direct3D 12 side of the shared texture (the bridge keeps its reference); may be null.
    ID3D12Resource* d3d12_resource() const { return resource_.get(); }
    ID3D11Texture2D* shared_texture() const { return texture_.get(); }

private:
    Status<DecodeBridgeError> wait_for(ID3D11Query* query);

    platform::ComPtr<ID3D12Resource> resource_;
    platform::ComPtr<ID3D11Device> device_;
    platform::ComPtr<ID3D11DeviceContext> context_;
    platform::ComPtr<ID3D11Texture2D> texture_;
    HANDLE shared_handle_ = nullptr;
    platform::Clock* clock_;
};

// A width x height NV12 texture on the Direct3D 11 device, opened on the Direct3D 12 device.
// InvalidInput for a zero size (before any device call) or devices on two adapters;
// BackendFailure for a failed call. Both devices stay the caller's; the bridge takes its own
// references.
Result<D3d11SharedDecodeBridge, DecodeBridgeError> create_d3d12_decode_destination(
    ID3D11Device* d3d11, ID3D12Device* d3d12, std::uint32_t width, std::uint32_t height,
    platform::Clock& clock = platform::system_clock());

// The interface, or BackendFailure when there is none.
template <class Interface>
Result<Interface*, DecodeBridgeError> com_ptr_or_failure(Interface* pointer) {
    if (pointer == nullptr) return Err(DecodeBridgeError::backend_failure());
    return pointer;
}

}  // namespace tavrinel::encoder::gpu_interop
