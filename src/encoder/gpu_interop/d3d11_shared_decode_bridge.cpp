/*
 * Moves decoded pictures from Direct3D 11 to Direct3D 12 through one shared NV12 texture. Creation
 * checks the adapters, makes the texture, shares it through an NT handle and opens that handle on
 * the Direct3D 12 device. copy_frame then queues a GPU copy into the texture and blocks until an
 * event query reports it finished. Each picture overwrites the one before, so a reader must be
 * done with the Direct3D 12 resource before the next copy_frame.
 */
#include "encoder/gpu_interop/d3d11_shared_decode_bridge.hpp"

#include <chrono>
#include <utility>

#include "platform/d3d/adapters.hpp"
#include "platform/lost_device.hpp"
#include "platform/owned_handle.hpp"

namespace tavrinel::encoder::gpu_interop {

using platform::ComPtr;

namespace {

constexpr std::chrono::nanoseconds kCopyDeadline = std::chrono::milliseconds(500);
constexpr std::chrono::nanoseconds kPollStep = std::chrono::milliseconds(1);

bool same_luid(const LUID& a, const LUID& b) { return a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

// The adapter of the Direct3D 11 device, compared with the Direct3D 12 device's.
Status<DecodeBridgeError> check_same_adapter(ID3D11Device& d3d11, ID3D12Device& d3d12) {
    const LUID wanted = platform::adapter_luid(d3d12);
    auto adapter = platform::d3d::adapter_of_device(d3d11);
    if (!adapter.ok()) return Err(platform::to_family_error<DecodeBridgeError>(adapter.error(), d3d11));
    DXGI_ADAPTER_DESC desc{};
    if (HRESULT hr = adapter.value()->GetDesc(&desc); FAILED(hr)) return Err(platform::to_family_error<DecodeBridgeError>(hr, "IDXGIAdapter::GetDesc"));
    if (!same_luid(desc.AdapterLuid, wanted)) return Err(DecodeBridgeError::invalid_input());
    return {};
}

D3D11_TEXTURE2D_DESC shared_nv12_desc(std::uint32_t width, std::uint32_t height) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // CreateSharedHandle needs the NT handle flag. There is no keyed mutex, so the two devices are
    // ordered by the wait in copy_frame and not by the texture itself.
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_NTHANDLE;
    return desc;
}

}  // namespace

D3d11SharedDecodeBridge::D3d11SharedDecodeBridge(ComPtr<ID3D12Resource> resource, ComPtr<ID3D11Device> device,
                                                 ComPtr<ID3D11DeviceContext> context, ComPtr<ID3D11Texture2D> texture,
                                                 HANDLE shared_handle, platform::Clock& clock)
    : resource_(std::move(resource)),
      device_(std::move(device)),
      context_(std::move(context)),
      texture_(std::move(texture)),
      shared_handle_(shared_handle),
      clock_(&clock) {}

// The raw handle is exchanged for null because a plain copy would leave two destructors closing
// it.
D3d11SharedDecodeBridge::D3d11SharedDecodeBridge(D3d11SharedDecodeBridge&& other) noexcept
    : resource_(std::move(other.resource_)),
      device_(std::move(other.device_)),
      context_(std::move(other.context_)),
      texture_(std::move(other.texture_)),
      shared_handle_(std::exchange(other.shared_handle_, nullptr)),
      clock_(other.clock_) {}

D3d11SharedDecodeBridge::~D3d11SharedDecodeBridge() {
    if (platform::closable_handle(shared_handle_)) CloseHandle(shared_handle_);  // a failure to close changes nothing
    resource_.reset();
    device_.reset();
    context_.reset();
    texture_.reset();
}

Result<D3d11SharedDecodeBridge, DecodeBridgeError> create_d3d12_decode_destination(ID3D11Device* d3d11, ID3D12Device* d3d12,
                                                                             std::uint32_t width, std::uint32_t height,
                                                                             platform::Clock& clock) {
    if (width == 0 || height == 0) return Err(DecodeBridgeError::invalid_input());
    if (d3d11 == nullptr || d3d12 == nullptr) return Err(DecodeBridgeError::backend_failure());
    auto device = ComPtr<ID3D11Device>::retain(d3d11);
    auto device12 = ComPtr<ID3D12Device>::retain(d3d12);
    // Settled before anything is created, since this kind of shared texture lives in one adapter's
    // memory.
    if (auto same = check_same_adapter(*device.get(), *device12.get()); !same.ok()) return Err(same.error());
    ComPtr<ID3D11Texture2D> texture;
    const D3D11_TEXTURE2D_DESC desc = shared_nv12_desc(width, height);
    if (HRESULT hr = device->CreateTexture2D(&desc, nullptr, texture.put()); FAILED(hr) || !texture) {
        return Err(platform::to_family_error<DecodeBridgeError>(hr, "ID3D11Device::CreateTexture2D"));
    }
    auto shareable = texture.query<IDXGIResource1>(IID_IDXGIResource1);
    if (!shareable) return Err(DecodeBridgeError::backend_failure().at("ID3D11Texture2D::QueryInterface(IDXGIResource1)"));
    // Closes the handle on the early returns below; the last line releases it into the bridge,
    // whose destructor then closes it.
    platform::OwnedHandle handle;
    if (HRESULT hr = shareable->CreateSharedHandle(nullptr, DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE,
                                                   nullptr, handle.put());
        FAILED(hr)) {
        return Err(platform::to_family_error<DecodeBridgeError>(hr, "IDXGIResource1::CreateSharedHandle"));
    }
    ComPtr<ID3D12Resource> resource;
    if (HRESULT hr = device12->OpenSharedHandle(handle.get(), IID_ID3D12Resource, resource.put_void());
        FAILED(hr) || !resource) {
        return Err(platform::to_family_error<DecodeBridgeError>(hr, "ID3D12Device::OpenSharedHandle"));
    }
    ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.put());
    return D3d11SharedDecodeBridge(std::move(resource), std::move(device), std::move(context), std::move(texture),
                                   handle.release(), clock);
}

Status<DecodeBridgeError> D3d11SharedDecodeBridge::copy_frame(ID3D11Texture2D* source, std::uint32_t subresource) {
    if (source == nullptr || !device_ || !context_ || !texture_) return Err(DecodeBridgeError::invalid_input());
    ComPtr<ID3D11Device> owner;
    source->GetDevice(owner.put());
    if (!owner) return Err(DecodeBridgeError::backend_failure().at("ID3D11DeviceChild::GetDevice"));
    // A context can only copy between resources of its own device, so the owner is compared by
    // pointer.
    if (owner.get() != device_.get()) return Err(DecodeBridgeError::invalid_input());
    // The null box takes the whole subresource, for example slice 5 of a decoder's texture array
    // with one mip level, to the origin of the shared texture's only subresource.
    context_->CopySubresourceRegion(texture_.get(), 0, 0, 0, 0, source, subresource, nullptr);
    const D3D11_QUERY_DESC desc{D3D11_QUERY_EVENT, 0};
    ComPtr<ID3D11Query> query;
    if (HRESULT hr = device_->CreateQuery(&desc, query.put()); FAILED(hr) || !query) {
        return Err(platform::to_family_error<DecodeBridgeError>(hr, "ID3D11Device::CreateQuery"));
    }
    // An event query has no Begin. It signals once the GPU has finished everything queued before
    // this End, hence the copy has to come first.
    context_->End(query.get());
    return wait_for(query.get());
}

// Polls every 1 ms for at most 500 ms; a failing GetData does not end the wait early.
Status<DecodeBridgeError> D3d11SharedDecodeBridge::wait_for(ID3D11Query* query) {
    const auto deadline = clock_->now() + kCopyDeadline;
    while (true) {
        BOOL done = FALSE;
        // GetData answers S_FALSE while the GPU is still busy, which SUCCEEDED would accept, so
        // the result is compared with S_OK. Flags of 0 let the call flush the queued commands;
        // without that flush the copy might stay unsubmitted while this loop waits.
        if (context_->GetData(query, &done, sizeof(done), 0) == S_OK && done) return {};
        // Tested after the poll, so the query is read once more after the last sleep, and a copy
        // that finishes during that sleep still counts as done.
        if (clock_->now() >= deadline) return Err(DecodeBridgeError::backend_failure().at("ID3D11DeviceContext::GetData"));
        clock_->sleep_for(kPollStep);
    }
}

}  // namespace tavrinel::encoder::gpu_interop
