#pragma once
// Scripted Direct3D 12, DXGI 1.4 and Direct3D 11.1 for sharing a texture between devices, written
// from the documented contracts: committed resources in a shared heap, NT handles from
// CreateSharedHandle (GENERIC_ALL only), adapters found by LUID, devices created on a given
// adapter with the unknown driver type, OpenSharedResource1 of a live handle, and textures that
// know their device. Any call can fail with a chosen HRESULT; calls are logged
// ("ID3D12Device::CreateCommittedResource", "CloseHandle", ...).
//
// Installs CreateDXGIFactory2, D3D11CreateDevice and CloseHandle; the registry is emptied when the
// object goes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/d3d12.hpp"

namespace tavrinel::fakes {

struct D3d12Options {
    LUID luid{7, 0};                  // the device's adapter
    bool refuses_shared_heap = false;  // CreateCommittedResource with the shared flag: E_INVALIDARG
    bool refuses_bgra_target = false;  // BGRA render targets: E_INVALIDARG
};

// What one CreateCommittedResource call was given.
struct ResourceRequest {
    D3D12_HEAP_PROPERTIES heap{};
    D3D12_HEAP_FLAGS heap_flags{};
    D3D12_RESOURCE_DESC desc{};
    D3D12_RESOURCE_STATES state{};
    bool clear_value = false;
};

// What one D3D11CreateDevice call was given.
struct SharingDeviceRequest {
    std::optional<LUID> adapter;
    D3D_DRIVER_TYPE driver_type{};
    UINT flags = 0;
    std::vector<D3D_FEATURE_LEVEL> levels;
    UINT sdk_version = 0;
    bool wanted_context = false;
};

class FakeGpuSharing {
public:
    // The machine's adapters by LUID; EnumAdapterByLuid finds only these.
    explicit FakeGpuSharing(std::vector<LUID> adapters);
    ~FakeGpuSharing();
    FakeGpuSharing(const FakeGpuSharing&) = delete;
    FakeGpuSharing& operator=(const FakeGpuSharing&) = delete;

    // A new Direct3D 12 device (one reference, the caller's).
    ID3D12Device* make_d3d12_device(D3d12Options options = {});
    // A new Direct3D 11 device outside the factory (one reference, the caller's); with_device1
    // false: it does not answer ID3D11Device1; multithread false: nor ID3D10Multithread.
    ID3D11Device* make_d3d11_device(bool with_device1 = true, bool multithread = true);
    // A texture on the device (one reference, the caller's).
    ID3D11Texture2D* make_texture(ID3D11Device* device);

    void fail(const std::string& call, HRESULT hr);
    std::vector<std::string> calls() const;
    std::vector<ResourceRequest> resource_requests() const;
    std::vector<SharingDeviceRequest> device_requests() const;
    // Handles handed out and not closed yet.
    std::size_t open_handles() const;
    // The adapter LUID a Direct3D 11 device of this fake was created on (a zero LUID for one
    // made by make_d3d11_device).
    static LUID adapter_of(ID3D11Device* device);
    // Whether SetMultithreadProtected(TRUE) was called on the device.
    static bool multithread_protected(ID3D11Device* device);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tavrinel::fakes
