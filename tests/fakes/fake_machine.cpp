#include "fakes/fake_machine.hpp"

#include <mutex>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_dxgi_factory.hpp"
#include "fakes/fake_mf_buffers.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

using platform::win32::Registry;
using platform::win32::with_registry;

struct FakeMachine::State : MfObjectLog {
    mutable std::mutex mutex;  // over the requests, clients and activator
    std::vector<DeviceRequest> device_requests;

    std::vector<FakeEndpoint> render;
    std::vector<FakeEndpoint> capture;
    std::optional<std::size_t> default_render;
    std::optional<std::size_t> default_capture;

    std::vector<FakeCamera> cameras;
    std::vector<bool> null_before;

    std::vector<FakeAdapter> adapters;
    bool debug_layer = false;

    // Notification clients registered with any enumerator, in registration order. The enumerator
    // takes no reference of its own: the client's owner keeps it alive until it unregisters.
    std::vector<IMMNotificationClient*> notification_clients;
    FakeMachine::Activator activator;
};

namespace {

using State = FakeMachine::State;

// A CoTaskMemAlloc copy of the text with its NUL.
LPWSTR task_string(const std::u16string& text) {
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    text.copy(out, text.size());
    out[text.size()] = u'\0';
    return out;
}

// ---- MMDevice ----

class FakePropertyStore final : public FakeComObject<IPropertyStore> {
public:
    FakePropertyStore(std::shared_ptr<State> state, FakeEndpoint endpoint)
        : state_(std::move(state)), endpoint_(std::move(endpoint)) {}

    // A property the endpoint lacks reads as VT_EMPTY with S_OK.
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
        if (auto hr = state_->enter("IPropertyStore::GetValue")) return *hr;
        if (value == nullptr) return E_POINTER;
        PropVariantInit(value);
        const std::optional<std::u16string>* text = nullptr;
        if (key == PKEY_Device_FriendlyName) text = &endpoint_.friendly_name;
        if (key == PKEY_DeviceInterface_FriendlyName) text = &endpoint_.interface_name;
        if (text != nullptr && text->has_value()) {
            value->vt = VT_LPWSTR;
            value->pwszVal = task_string(**text);
        }
        return S_OK;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IPropertyStore; }
    std::shared_ptr<State> state_;
    FakeEndpoint endpoint_;
};

class FakeDevice final : public FakeComObject<IMMDevice>, public IMMEndpoint {
public:
    FakeDevice(std::shared_ptr<State> state, FakeEndpoint endpoint, EDataFlow flow)
        : state_(std::move(state)), endpoint_(std::move(endpoint)), flow_(flow) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object != nullptr && riid == IID_IMMEndpoint) {
            *object = static_cast<IMMEndpoint*>(this);
            AddRef();
            return S_OK;
        }
        return FakeComObject<IMMDevice>::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject<IMMDevice>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject<IMMDevice>::Release(); }

    HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* flow) override {
        if (auto hr = state_->enter("IMMEndpoint::GetDataFlow")) return *hr;
        if (flow == nullptr) return E_POINTER;
        *flow = flow_;
        return S_OK;
    }

    // Audio clients come from the test's activator; without one the endpoint has none.
    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) override {
        if (auto hr = state_->enter("IMMDevice::Activate")) return *hr;
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        FakeMachine::Activator activator;
        {
            std::lock_guard lock(state_->mutex);
            activator = state_->activator;
        }
        if (!activator) return E_NOINTERFACE;
        return activator(flow_, endpoint_.id.value_or(u""), iid, object);
    }

    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) override {
        if (auto hr = state_->enter("IMMDevice::OpenPropertyStore")) return *hr;
        if (store == nullptr) return E_POINTER;
        *store = nullptr;
        if (access != STGM_READ) return E_INVALIDARG;
        *store = new FakePropertyStore(state_, endpoint_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
        if (auto hr = state_->enter("IMMDevice::GetId")) return *hr;
        if (id == nullptr) return E_POINTER;
        *id = nullptr;
        if (!endpoint_.id) return E_OUTOFMEMORY;
        *id = task_string(*endpoint_.id);
        return S_OK;
    }

private:
    bool answers(REFIID) const override { return false; }
    std::shared_ptr<State> state_;
    FakeEndpoint endpoint_;
    EDataFlow flow_;
};

class FakeCollection final : public FakeComObject<IMMDeviceCollection> {
public:
    FakeCollection(std::shared_ptr<State> state, std::vector<std::pair<FakeEndpoint, EDataFlow>> endpoints)
        : state_(std::move(state)), endpoints_(std::move(endpoints)) {}

    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
        if (auto hr = state_->enter("IMMDeviceCollection::GetCount")) return *hr;
        if (count == nullptr) return E_POINTER;
        *count = static_cast<UINT>(endpoints_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override {
        if (auto hr = state_->enter("IMMDeviceCollection::Item")) return *hr;
        if (device == nullptr) return E_POINTER;
        *device = nullptr;
        if (index >= endpoints_.size()) return E_INVALIDARG;
        *device = new FakeDevice(state_, endpoints_[index].first, endpoints_[index].second);
        return S_OK;
    }

private:
    bool answers(REFIID) const override { return false; }
    std::shared_ptr<State> state_;
    std::vector<std::pair<FakeEndpoint, EDataFlow>> endpoints_;
};

class FakeEnumerator final : public FakeComObject<IMMDeviceEnumerator> {
public:
    explicit FakeEnumerator(std::shared_ptr<State> state) : state_(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD state_mask,
                                                 IMMDeviceCollection** devices) override {
        if (auto hr = state_->enter("IMMDeviceEnumerator::EnumAudioEndpoints")) return *hr;
        if (devices == nullptr) return E_POINTER;
        *devices = nullptr;
        if (flow < eRender || flow > eAll || state_mask == 0 || state_mask > 0xF) return E_INVALIDARG;
        std::vector<std::pair<FakeEndpoint, EDataFlow>> matching;
        auto take = [&](const std::vector<FakeEndpoint>& list, EDataFlow list_flow) {
            for (const FakeEndpoint& e : list) {
                if ((e.state & state_mask) != 0) matching.emplace_back(e, list_flow);
            }
        };
        if (flow != eCapture) take(state_->render, eRender);
        if (flow != eRender) take(state_->capture, eCapture);
        *devices = new FakeCollection(state_, std::move(matching));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role,
                                                      IMMDevice** endpoint) override {
        if (auto hr = state_->enter("IMMDeviceEnumerator::GetDefaultAudioEndpoint")) return *hr;
        if (endpoint == nullptr) return E_POINTER;
        *endpoint = nullptr;
        if ((flow != eRender && flow != eCapture) || role < eConsole || role > eCommunications) {
            return E_INVALIDARG;
        }
        const auto& list = flow == eRender ? state_->render : state_->capture;
        const auto& index = flow == eRender ? state_->default_render : state_->default_capture;
        if (!index || *index >= list.size()) return E_NOTFOUND;
        *endpoint = new FakeDevice(state_, list[*index], flow);
        return S_OK;
    }
    // Any endpoint the machine knows, whatever its state; E_NOTFOUND for others.
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** device) override {
        if (auto hr = state_->enter("IMMDeviceEnumerator::GetDevice")) return *hr;
        if (id == nullptr || device == nullptr) return E_POINTER;
        *device = nullptr;
        const std::u16string wanted(id);
        for (EDataFlow flow : {eRender, eCapture}) {
            for (const FakeEndpoint& e : flow == eRender ? state_->render : state_->capture) {
                if (e.id == wanted) {
                    *device = new FakeDevice(state_, e, flow);
                    return S_OK;
                }
            }
        }
        return E_NOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        if (auto hr = state_->enter("IMMDeviceEnumerator::RegisterEndpointNotificationCallback")) return *hr;
        if (client == nullptr) return E_POINTER;
        std::lock_guard lock(state_->mutex);
        state_->notification_clients.push_back(client);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        if (auto hr = state_->enter("IMMDeviceEnumerator::UnregisterEndpointNotificationCallback")) return *hr;
        if (client == nullptr) return E_POINTER;
        std::lock_guard lock(state_->mutex);
        auto& clients = state_->notification_clients;
        for (auto it = clients.begin(); it != clients.end(); ++it) {
            if (*it == client) {
                clients.erase(it);
                return S_OK;
            }
        }
        return E_NOTFOUND;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IMMDeviceEnumerator; }
    std::shared_ptr<State> state_;
};

// ---- Media Foundation ----

// A listed camera: its link and name. These cameras are for listing only; tests that open a
// camera use fakes/fake_camera.
class FakeListedCamera final : public FakeMfStore<IMFActivate> {
public:
    explicit FakeListedCamera(MfLogPtr log) : FakeMfStore(std::move(log), "IMFActivate") {}
    HRESULT STDMETHODCALLTYPE ActivateObject(REFIID, void** object) override {
        if (object != nullptr) *object = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ShutdownObject() override { return S_OK; }

private:
    bool answers(REFIID) const override { return false; }
};

HRESULT enum_device_sources(const std::shared_ptr<State>& state, IMFAttributes* attributes,
                            IMFActivate*** sources, UINT32* count) {
    if (auto hr = state->enter("MFEnumDeviceSources")) return *hr;
    if (attributes == nullptr) return E_POINTER;
    // The source type is required; only our own attribute stores reach here.
    const auto type = static_cast<FakeMfAttributes*>(attributes)->find<GUID>(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE);
    if (!type || !(*type == MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID)) return E_INVALIDARG;
    if (sources == nullptr || count == nullptr) return E_POINTER;

    std::vector<IMFActivate*> entries;
    for (std::size_t i = 0; i < state->cameras.size(); ++i) {
        if (i < state->null_before.size() && state->null_before[i]) entries.push_back(nullptr);
        auto* source = new FakeListedCamera(state);
        const FakeCamera& camera = state->cameras[i];
        if (camera.symbolic_link) source->put(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, *camera.symbolic_link);
        if (camera.friendly_name) source->put(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, *camera.friendly_name);
        entries.push_back(source);
    }
    hand_out_activates(entries, sources, count);
    return S_OK;
}

// ---- DXGI and Direct3D 11 ----

class FakeAdapterObject final : public FakeComObject<IDXGIAdapter1> {
public:
    FakeAdapterObject(std::shared_ptr<State> state, std::size_t position)
        : state_(std::move(state)), position_(position) {}

    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) override {
        if (auto hr = state_->enter("IDXGIAdapter1::GetDesc1")) return *hr;
        if (desc == nullptr) return E_INVALIDARG;
        const FakeAdapter& a = state_->adapters[position_];
        if (a.description_fails) return E_FAIL;
        *desc = DXGI_ADAPTER_DESC1{};
        a.description.copy(desc->Description, std::min<std::size_t>(a.description.size(), 128));
        desc->VendorId = a.vendor_id;
        desc->DeviceId = a.device_id;
        desc->DedicatedVideoMemory = a.dedicated_video_memory;
        desc->Flags = a.flags;
        return S_OK;
    }
    // This machine's adapters drive no display (tests/fakes/fake_desktop has outputs).
    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT, IDXGIOutput** output) override {
        if (auto hr = state_->enter("IDXGIAdapter::EnumOutputs")) return *hr;
        if (output == nullptr) return E_INVALIDARG;
        *output = nullptr;
        return DXGI_ERROR_NOT_FOUND;
    }
    std::size_t position() const { return position_; }

private:
    bool answers(REFIID riid) const override { return riid == IID_IDXGIAdapter || riid == IID_IDXGIAdapter1; }
    std::shared_ptr<State> state_;
    std::size_t position_;
};

class FakeContext final : public FakeComObject<ID3D11DeviceContext> {
public:
    void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource*, UINT, UINT, UINT, UINT, ID3D11Resource*, UINT,
                                                 const D3D11_BOX*) override {}
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource*, ID3D11Resource*) override {}

private:
    bool answers(REFIID) const override { return false; }
};

// A device for creation only: it makes no textures (tests/fakes/fake_desktop models those).
class FakeD3D11Device final : public FakeComObject<ID3D11Device> {
public:
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*,
                                              ID3D11Texture2D** texture) override {
        if (texture != nullptr) *texture = nullptr;
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** context) override {
        if (context != nullptr) *context = new FakeContext();
    }
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return S_OK; }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D11Device; }
};

constexpr HRESULT kSdkComponentMissing = hresult_of(0x887A002Du);  // DXGI_ERROR_SDK_COMPONENT_MISSING

HRESULT create_device(const std::shared_ptr<State>& state, IDXGIAdapter* adapter,
                      D3D_DRIVER_TYPE driver_type, HMODULE software, UINT flags,
                      const D3D_FEATURE_LEVEL* levels, UINT level_count, UINT sdk_version,
                      ID3D11Device** device, D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
    DeviceRequest request;
    if (adapter != nullptr) {
        request.adapter = static_cast<FakeAdapterObject*>(static_cast<IDXGIAdapter1*>(adapter))->position();
    }
    request.driver_type = driver_type;
    request.flags = flags;
    request.feature_levels_given = levels != nullptr;
    request.sdk_version = sdk_version;
    request.wanted_level = level != nullptr;
    request.wanted_context = context != nullptr;
    {
        std::lock_guard lock(state->mutex);
        state->device_requests.push_back(request);
    }
    if (auto hr = state->enter("D3D11CreateDevice")) return *hr;
    // A given adapter needs the unknown driver type, and the unknown type needs an adapter.
    if ((adapter != nullptr) != (driver_type == D3D_DRIVER_TYPE_UNKNOWN)) return E_INVALIDARG;
    if (driver_type == D3D_DRIVER_TYPE_SOFTWARE && software == nullptr) return E_INVALIDARG;
    if (sdk_version != D3D11_SDK_VERSION || (levels == nullptr && level_count != 0)) return E_INVALIDARG;
    if (adapter == nullptr && driver_type == D3D_DRIVER_TYPE_HARDWARE) {
        const bool hardware = !state->adapters.empty() &&
                              (state->adapters.front().flags & DXGI_ADAPTER_FLAG_SOFTWARE) == 0;
        if (!hardware) return E_FAIL;
    }
    if ((flags & D3D11_CREATE_DEVICE_DEBUG) != 0 && !state->debug_layer) return kSdkComponentMissing;
    if (device != nullptr) *device = new FakeD3D11Device();
    if (level != nullptr) *level = D3D_FEATURE_LEVEL_11_0;
    if (context != nullptr) *context = new FakeContext();
    return S_OK;
}

}  // namespace

FakeMachine::FakeMachine() : state_(std::make_shared<State>()) {
    platform::win32::reset_registry();
    std::shared_ptr<State> state = state_;
    with_registry([&](Registry& r) {
        r.co_initialize_ex = [state](DWORD) -> HRESULT {
            if (auto hr = state->enter("CoInitializeEx")) return *hr;
            return S_OK;
        };
    });
}

FakeMachine::~FakeMachine() { platform::win32::reset_registry(); }

void FakeMachine::install_audio(std::vector<FakeEndpoint> render, std::optional<std::size_t> default_render,
                                std::vector<FakeEndpoint> capture, std::optional<std::size_t> default_capture) {
    state_->render = std::move(render);
    state_->default_render = default_render;
    state_->capture = std::move(capture);
    state_->default_capture = default_capture;
    std::shared_ptr<State> state = state_;
    with_registry([&](Registry& r) {
        r.classes.emplace_back(CLSID_MMDeviceEnumerator, [state](REFIID riid, void** object) -> HRESULT {
            if (auto hr = state->enter("CoCreateInstance(MMDeviceEnumerator)")) return *hr;
            auto* enumerator = new FakeEnumerator(state);
            const HRESULT hr = enumerator->QueryInterface(riid, object);
            enumerator->Release();
            return hr;
        });
    });
}

void FakeMachine::install_cameras(std::vector<FakeCamera> cameras, std::vector<bool> null_before) {
    state_->cameras = std::move(cameras);
    state_->null_before = std::move(null_before);
    std::shared_ptr<State> state = state_;
    with_registry([&](Registry& r) {
        r.mf_create_attributes = [state](IMFAttributes** attributes, UINT32) -> HRESULT {
            if (auto hr = state->enter("MFCreateAttributes")) return *hr;
            *attributes = new FakeMfAttributes(state);
            return S_OK;
        };
        r.mf_enum_device_sources = [state](IMFAttributes* attributes, IMFActivate*** sources, UINT32* count) {
            return enum_device_sources(state, attributes, sources, count);
        };
    });
}

void FakeMachine::install_gpu(std::vector<FakeAdapter> adapters, bool debug_layer) {
    state_->adapters = std::move(adapters);
    state_->debug_layer = debug_layer;
    std::shared_ptr<State> state = state_;
    with_registry([&](Registry& r) {
        install_adapter_factory<State, FakeAdapterObject>(r, state);
        r.d3d11_create_device = [state](IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE software,
                                        UINT flags, const D3D_FEATURE_LEVEL* levels, UINT count, UINT sdk,
                                        ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                                        ID3D11DeviceContext** context) {
            return create_device(state, adapter, type, software, flags, levels, count, sdk, device, level,
                                 context);
        };
    });
}

std::vector<IMMNotificationClient*> FakeMachine::notification_clients() const {
    std::lock_guard lock(state_->mutex);
    return state_->notification_clients;
}

void FakeMachine::set_activator(Activator activator) {
    std::lock_guard lock(state_->mutex);
    state_->activator = std::move(activator);
}

void FakeMachine::fail(const std::string& call, HRESULT hr) { state_->CallLog::fail(call, hr); }

std::vector<std::string> FakeMachine::calls() const { return state_->CallLog::calls(); }

std::vector<DeviceRequest> FakeMachine::device_requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->device_requests;
}

}  // namespace tavrinel::fakes
