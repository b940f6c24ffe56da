#pragma once
// The meeting point of a caller's Direct3D 12 device and a Direct3D 11 encoder: a BGRA texture
// made on the Direct3D 12 device in a shared heap, shared through an NT handle and opened on a
// Direct3D 11 device created on the same adapter.

#include <cstdint>

#include "core/result.hpp"
#include "encoder/encode_error.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d12.hpp"

namespace tavrinel::encoder::gpu_interop {

class SharedTextureBridge {
public:
    SharedTextureBridge(platform::ComPtr<ID3D12Resource> d3d12_texture, platform::ComPtr<ID3D11Device> d3d11_device,
                        platform::ComPtr<ID3D11Texture2D> d3d11_texture, HANDLE shared_handle);
    SharedTextureBridge(SharedTextureBridge&& other) noexcept;
    SharedTextureBridge& operator=(SharedTextureBridge&&) = delete;
    SharedTextureBridge(const SharedTextureBridge&) = delete;
    // Closes the handle, then releases the Direct3D 12 texture, the device and the Direct3D 11
    // texture in that order.
    ~SharedTextureBridge();

    // Each field, or BackendFailure at the accessor's name when it is empty.
    Result<ID3D12Resource*, EncodeError> d3d12_texture() const;
    Result<ID3D11Device*, EncodeError> d3d11_device() const;
    Result<ID3D11Texture2D*, EncodeError> d3d11_texture() const;

private:
    platform::ComPtr<ID3D12Resource> d3d12_texture_;
    platform::ComPtr<ID3D11Device> d3d11_device_;
    platform::ComPtr<ID3D11Texture2D> d3d11_texture_;
    HANDLE shared_handle_ = nullptr;
};

// A width x height BGRA render-target texture on the device, opened on Direct3D 11.
// InvalidInput for a zero size (before any device call); BackendFailure for a failed call.
Result<SharedTextureBridge, EncodeError> create_d3d12_shared_texture(ID3D12Device* device, std::uint32_t width,
                                                                     std::uint32_t height);

// Shares the resource and opens it on a new Direct3D 11 device on the device's adapter. Takes
// over the two references given.
Result<SharedTextureBridge, EncodeError> open_shared_texture_on_d3d11(platform::ComPtr<ID3D12Device> device,
                                                                      platform::ComPtr<ID3D12Resource> resource);

// The same with borrowed pointers: its own references are taken first.
Result<SharedTextureBridge, EncodeError> open_shared_texture_on_d3d11_retained(ID3D12Device* device,
                                                                               ID3D12Resource* resource);

}  // namespace tavrinel::encoder::gpu_interop
