#include "fakes/fake_d3d_sharing.hpp"

#include <map>
#include <mutex>
#include <optional>

#include "fakes/call_log.hpp"
#include "fakes/fake_com_object.hpp"
#include "platform/mf_transform.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

using platform::win32::Registry;
using platform::win32::with_registry;

struct FakeGpuSharing::State : CallLog {
    mutable std::mutex mutex;
    std::vector<ResourceRequest> resources;
    std::vector<SharingDeviceRequest> devices;
    std::vector<LUID> adapters;
    std::map<std::uintptr_t, bool> handles;  // handle value -> still open
    std::uintptr_t next_handle = 0x100;
};

namespace {

using State = FakeGpuSharing::State;

bool same_luid(const LUID& a, const LUID& b) { return a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

class FakeD3D11 final : public FakeComObject<ID3D11Device1>, public ID3D10Multithread {
public:
    FakeD3D11(std::shared_ptr<State> state, LUID luid, bool device1, bool multithread)
        : state_(std::move(state)), luid_(luid), device1_(device1), multithread_(multithread) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (multithread_ && riid == IID_ID3D10Multithread) {
            *object = static_cast<ID3D10Multithread*>(this);
            AddRef();
            return S_OK;
        }
        return FakeComObject<ID3D11Device1>::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject<ID3D11Device1>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject<ID3D11Device1>::Release(); }

    HRESULT STDMETHODCALLTYPE OpenSharedResource1(HANDLE resource, REFIID riid, void** object) override;
    // Textures come only from shared handles here (tests/fakes/fake_desktop makes others).
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*,
                                              ID3D11Texture2D** texture) override {
        if (texture != nullptr) *texture = nullptr;
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** context) override { *context = nullptr; }
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return S_OK; }

    void STDMETHODCALLTYPE Enter() override {}
    void STDMETHODCALLTYPE Leave() override {}
    BOOL STDMETHODCALLTYPE GetMultithreadProtected() override { return protected_; }
    BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL protect) override {
        state_->enter("ID3D10Multithread::SetMultithreadProtected");
        const BOOL was = protected_;
        protected_ = protect;
        return was;
    }

    LUID luid() const { return luid_; }
    bool is_protected() const { return protected_ != 0; }

private:
    bool answers(REFIID riid) const override {
        return riid == IID_ID3D11Device || (device1_ && riid == IID_ID3D11Device1);
    }
    std::shared_ptr<State> state_;
    LUID luid_;
    bool device1_;
    bool multithread_;
    BOOL protected_ = 0;
};

class FakeTexture final : public FakeComObject<ID3D11Texture2D> {
public:
    explicit FakeTexture(ID3D11Device* device) : device_(device) { device_->AddRef(); }
    ~FakeTexture() override { device_->Release(); }

    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override {
        device_->AddRef();
        *device = device_;
    }
    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* desc) override { *desc = D3D11_TEXTURE2D_DESC{}; }

private:
    bool answers(REFIID riid) const override {
        return riid == IID_ID3D11Resource || riid == IID_ID3D11Texture2D;
    }
    ID3D11Device* device_;
};

HRESULT FakeD3D11::OpenSharedResource1(HANDLE resource, REFIID riid, void** object) {
    if (auto hr = state_->enter("ID3D11Device1::OpenSharedResource1")) return *hr;
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        const auto it = state_->handles.find(reinterpret_cast<std::uintptr_t>(resource));
        if (it == state_->handles.end() || !it->second) return E_INVALIDARG;
    }
    auto* texture = new FakeTexture(this);
    const HRESULT hr = texture->QueryInterface(riid, object);
    texture->Release();
    return hr;
}

class FakeResource final : public FakeComObject<ID3D12Resource> {
public:
    explicit FakeResource(bool shared) : shared_(shared) {}
    bool shared() const { return shared_; }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D12Resource; }
    bool shared_;
};

class FakeD3D12 final : public FakeComObject<ID3D12Device> {
public:
    FakeD3D12(std::shared_ptr<State> state, D3d12Options options) : state_(std::move(state)), options_(options) {}

    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS flags,
                                                      const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initial,
                                                      const D3D12_CLEAR_VALUE* clear, REFIID riid,
                                                      void** resource) override {
        if (auto hr = state_->enter("ID3D12Device::CreateCommittedResource")) return *hr;
        if (heap == nullptr || desc == nullptr) return E_INVALIDARG;
        {
            std::lock_guard lock(state_->mutex);
            state_->resources.push_back({*heap, flags, *desc, initial, clear != nullptr});
        }
        if (resource == nullptr) return S_FALSE;  // documented: a NULL out only checks the arguments
        *resource = nullptr;
        if (desc->Width == 0 || desc->Height == 0) return E_INVALIDARG;
        const bool shared = (flags & D3D12_HEAP_FLAG_SHARED) != 0;
        if (shared && options_.refuses_shared_heap) return E_INVALIDARG;
        if (desc->Format == DXGI_FORMAT_B8G8R8A8_UNORM &&
            (desc->Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0 && options_.refuses_bgra_target) {
            return E_INVALIDARG;
        }
        auto* made = new FakeResource(shared);
        const HRESULT hr = made->QueryInterface(riid, resource);
        made->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE CreateSharedHandle(ID3D12DeviceChild* object, const SECURITY_ATTRIBUTES*, DWORD access,
                                                 const WCHAR*, HANDLE* handle) override {
        if (auto hr = state_->enter("ID3D12Device::CreateSharedHandle")) return *hr;
        if (object == nullptr || handle == nullptr || access != GENERIC_ALL) return DXGI_ERROR_INVALID_CALL;
        auto* resource = dynamic_cast<FakeResource*>(object);
        if (resource == nullptr || !resource->shared()) return E_INVALIDARG;
        std::lock_guard lock(state_->mutex);
        const std::uintptr_t value = state_->next_handle++;
        state_->handles[value] = true;
        *handle = reinterpret_cast<HANDLE>(value);
        return S_OK;
    }

    LUID STDMETHODCALLTYPE GetAdapterLuid() override {
        state_->enter("ID3D12Device::GetAdapterLuid");
        return options_.luid;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D12Device; }
    std::shared_ptr<State> state_;
    D3d12Options options_;
};

class FakeLuidAdapter final : public FakeComObject<IDXGIAdapter> {
public:
    explicit FakeLuidAdapter(LUID luid) : luid_(luid) {}
    LUID luid() const { return luid_; }
    // Found by identifier only; its outputs are not modelled.
    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT, IDXGIOutput** output) override {
        if (output != nullptr) *output = nullptr;
        return DXGI_ERROR_NOT_FOUND;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IDXGIAdapter; }
    LUID luid_;
};

class FakeFactory4 final : public FakeComObject<IDXGIFactory4> {
public:
    explicit FakeFactory4(std::shared_ptr<State> state) : state_(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT, IDXGIAdapter1** adapter) override {
        if (adapter != nullptr) *adapter = nullptr;
        return DXGI_ERROR_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE EnumAdapterByLuid(LUID luid, REFIID riid, void** adapter) override {
        if (auto hr = state_->enter("IDXGIFactory4::EnumAdapterByLuid")) return *hr;
        if (adapter == nullptr) return DXGI_ERROR_INVALID_CALL;
        *adapter = nullptr;
        for (const LUID& known : state_->adapters) {
            if (!same_luid(known, luid)) continue;
            auto* made = new FakeLuidAdapter(known);
            const HRESULT hr = made->QueryInterface(riid, adapter);
            made->Release();
            return hr;
        }
        return DXGI_ERROR_NOT_FOUND;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IDXGIFactory1 || riid == IID_IDXGIFactory4; }
    std::shared_ptr<State> state_;
};

HRESULT create_device(const std::shared_ptr<State>& state, IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type,
                      UINT flags, const D3D_FEATURE_LEVEL* levels, UINT level_count, UINT sdk_version,
                      ID3D11Device** device, ID3D11DeviceContext** context) {
    SharingDeviceRequest request;
    auto* known = dynamic_cast<FakeLuidAdapter*>(adapter);
    if (known != nullptr) request.adapter = known->luid();
    request.driver_type = driver_type;
    request.flags = flags;
    if (levels != nullptr) request.levels.assign(levels, levels + level_count);
    request.sdk_version = sdk_version;
    request.wanted_context = context != nullptr;
    {
        std::lock_guard lock(state->mutex);
        state->devices.push_back(request);
    }
    if (auto hr = state->enter("D3D11CreateDevice")) return *hr;
    if (known == nullptr || driver_type != D3D_DRIVER_TYPE_UNKNOWN) return E_INVALIDARG;
    if (sdk_version != D3D11_SDK_VERSION || (levels == nullptr && level_count != 0)) return E_INVALIDARG;
    if (device != nullptr) *device = new FakeD3D11(state, known->luid(), true, true);
    return S_OK;
}

}  // namespace

FakeGpuSharing::FakeGpuSharing(std::vector<LUID> adapters) : state_(std::make_shared<State>()) {
    state_->adapters = std::move(adapters);
    std::shared_ptr<State> state = state_;
    with_registry([&](Registry& r) {
        r.create_dxgi_factory2 = [state](UINT flags, REFIID riid, void** factory) -> HRESULT {
            if (auto hr = state->enter("CreateDXGIFactory2")) return *hr;
            if (flags != 0) return DXGI_ERROR_INVALID_CALL;  // only the debug flag is defined
            auto* made = new FakeFactory4(state);
            const HRESULT hr = made->QueryInterface(riid, factory);
            made->Release();
            return hr;
        };
        r.d3d11_create_device = [state](IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE, UINT flags,
                                        const D3D_FEATURE_LEVEL* levels, UINT count, UINT sdk,
                                        ID3D11Device** device, D3D_FEATURE_LEVEL*, ID3D11DeviceContext** context) {
            return create_device(state, adapter, type, flags, levels, count, sdk, device, context);
        };
        r.close_handle = [state](HANDLE handle) -> BOOL {
            state->enter("CloseHandle");
            std::lock_guard lock(state->mutex);
            const auto it = state->handles.find(reinterpret_cast<std::uintptr_t>(handle));
            if (it == state->handles.end() || !it->second) return 0;
            it->second = false;
            return 1;
        };
    });
}

FakeGpuSharing::~FakeGpuSharing() { platform::win32::reset_registry(); }

ID3D12Device* FakeGpuSharing::make_d3d12_device(D3d12Options options) { return new FakeD3D12(state_, options); }

ID3D11Device* FakeGpuSharing::make_d3d11_device(bool with_device1, bool multithread) {
    return new FakeD3D11(state_, LUID{0, 0}, with_device1, multithread);
}

ID3D11Texture2D* FakeGpuSharing::make_texture(ID3D11Device* device) { return new FakeTexture(device); }

void FakeGpuSharing::fail(const std::string& call, HRESULT hr) { state_->CallLog::fail(call, hr); }

std::vector<std::string> FakeGpuSharing::calls() const { return state_->CallLog::calls(); }

std::vector<ResourceRequest> FakeGpuSharing::resource_requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->resources;
}

std::vector<SharingDeviceRequest> FakeGpuSharing::device_requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->devices;
}

std::size_t FakeGpuSharing::open_handles() const {
    std::lock_guard lock(state_->mutex);
    std::size_t open = 0;
    for (const auto& [value, is_open] : state_->handles) open += is_open ? 1 : 0;
    return open;
}

LUID FakeGpuSharing::adapter_of(ID3D11Device* device) {
    auto* fake = dynamic_cast<FakeD3D11*>(device);
    return fake != nullptr ? fake->luid() : LUID{0, 0};
}

bool FakeGpuSharing::multithread_protected(ID3D11Device* device) {
    auto* fake = dynamic_cast<FakeD3D11*>(device);
    return fake != nullptr && fake->is_protected();
}

}  // namespace tavrinel::fakes
