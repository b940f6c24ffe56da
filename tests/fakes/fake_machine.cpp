/*
 * Builds a scripted machine by hooking system entry points and handing out fake COM objects that
 * all share one State. Audio starts at the hooked class for MMDeviceEnumerator: the enumerator
 * filters the installed endpoints into collections, these make devices, and devices make property
 * stores or ask the test's activator for a client. Cameras and the GPU are separate fakes that are
 * given the same State as their log, so calls from all parts land in one sequence. Endpoints are
 * copied into the objects handed out, whereas the activator is looked up again at each Activate.
 */
#include "fakes/fake_machine.hpp"

#include <mutex>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_mf_buffers.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

using platform::win32::Registry;

// Held by shared_ptr in the machine, its hooks and the COM objects, so an object that a test still
// holds keeps it alive after the machine is gone.
struct FakeMachine::State : MfObjectLog {
    mutable std::mutex mutex;  // over the clients and activator

    // The lists and default positions are read and written without the mutex, so install_audio
    // must not run while another thread is enumerating.
    std::vector<FakeEndpoint> render;
    std::vector<FakeEndpoint> capture;
    std::optional<std::size_t> default_render;
    std::optional<std::size_t> default_capture;



    // Notification clients registered with any enumerator, in registration order. The enumerator
    // takes no reference of its own: the client's owner keeps it alive until it unregisters (wine
    // dlls/mmdevapi/tests/mmdevenum.c fails on any AddRef of its client).
    std::vector<IMMNotificationClient*> notification_clients;
    FakeMachine::Activator activator;
};

namespace {

using State = FakeMachine::State;

// A CoTaskMemAlloc copy of the text with its NUL.
LPWSTR task_string(const std::u16string& text) {
    // The size is in bytes and counts the terminator: three characters need four units, 8 bytes.
    // The receiver owns the block and frees it with CoTaskMemFree.
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    text.copy(out, text.size());
    // The copy above writes no terminator, so it is added by hand.
    out[text.size()] = u'\0';
    return out;
}

// ---- MMDevice ----

class FakePropertyStore final : public FakeComObject<IPropertyStore> {
public:
    FakePropertyStore(std::shared_ptr<State> state, FakeEndpoint endpoint)
        : state_(std::move(state)), endpoint_(std::move(endpoint)) {}

    // A property the endpoint lacks reads as VT_EMPTY with S_OK (IPropertyStore::GetValue).
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
        if (auto hr = state_->enter("IPropertyStore::GetValue")) return *hr;
        if (value == nullptr) return E_POINTER;
        // Sets VT_EMPTY before the lookup, so an unknown key or a missing name can simply fall
        // through to S_OK.
        PropVariantInit(value);
        const std::optional<std::u16string>* text = nullptr;
        if (key == PKEY_Device_FriendlyName) text = &endpoint_.friendly_name;
        if (key == PKEY_DeviceInterface_FriendlyName) text = &endpoint_.interface_name;
        if (text != nullptr && text->has_value()) {
            value->vt = VT_LPWSTR;
            // The string now belongs to the caller's PROPVARIANT, and PropVariantClear frees it.
            value->pwszVal = task_string(**text);
        }
        return S_OK;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IPropertyStore; }
    std::shared_ptr<State> state_;
    FakeEndpoint endpoint_;
};

// Holds its own copy of the endpoint, so a later install_audio does not change a device already
// handed out. The flow is stored beside it because FakeEndpoint does not record one.
class FakeDevice final : public FakeComObject<IMMDevice>, public IMMEndpoint {
public:
    FakeDevice(std::shared_ptr<State> state, FakeEndpoint endpoint, EDataFlow flow)
        : state_(std::move(state)), endpoint_(std::move(endpoint)), flow_(flow) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // IMMEndpoint is a second base with its own pointer value, so it needs this cast; other
        // identifiers go to the base class.
        if (object != nullptr && riid == IID_IMMEndpoint) {
            *object = static_cast<IMMEndpoint*>(this);
            AddRef();
            return S_OK;
        }
        return FakeComObject<IMMDevice>::QueryInterface(riid, object);
    }
    // Overrides the pair from both interfaces, so that references taken through IMMEndpoint and
    // IMMDevice count together.
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject<IMMDevice>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject<IMMDevice>::Release(); }

    HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* flow) override {
        if (auto hr = state_->enter("IMMEndpoint::GetDataFlow")) return *hr;
        if (flow == nullptr) return E_POINTER;
        *flow = flow_;
        return S_OK;
    }

    // Audio clients come from the test's activator; without one the endpoint has none: E_NOINTERFACE,
    // as for an interface the device does not offer (IMMDevice::Activate; mmdevenum.c
    // test_DeviceTopology).
    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) override {
        if (auto hr = state_->enter("IMMDevice::Activate")) return *hr;
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        FakeMachine::Activator activator;
        {
            // The activator is copied under the lock and called after it is released. It may then
            // call set_activator or notification_clients, which take the same non-recursive mutex
            // and would otherwise deadlock.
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
        if (access != STGM_READ) return E_INVALIDARG;  // only reads are modelled
        *store = new FakePropertyStore(state_, endpoint_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
        if (auto hr = state_->enter("IMMDevice::GetId")) return *hr;
        if (id == nullptr) return E_POINTER;
        *id = nullptr;
        // An endpoint scripted without an identifier makes GetId fail, with the out pointer
        // already null.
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

// A snapshot taken when the endpoints were enumerated: count and order stay fixed whatever is
// installed later. Each entry carries its flow, since an eAll collection mixes both.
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
    // Past the last device E_INVALIDARG with a null device (IMMDeviceCollection::Item;
    // mmdevenum.c test_collection).
    HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override {
        if (auto hr = state_->enter("IMMDeviceCollection::Item")) return *hr;
        if (device == nullptr) return E_POINTER;
        *device = nullptr;
        // The index is unsigned, so this one comparison covers an empty collection too.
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

    // A flow or state mask out of range is E_INVALIDARG, and the collection pointer is nulled
    // (IMMDeviceEnumerator::EnumAudioEndpoints; mmdevenum.c).
    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD state_mask,
                                                 IMMDeviceCollection** devices) override {
        if (auto hr = state_->enter("IMMDeviceEnumerator::EnumAudioEndpoints")) return *hr;
        if (devices == nullptr) return E_POINTER;
        *devices = nullptr;
        // The four device state bits make up 0xF, so a mask of zero or one with a higher bit is
        // refused.
        if (flow < eRender || flow > eAll || state_mask == 0 || state_mask > 0xF) return E_INVALIDARG;
        std::vector<std::pair<FakeEndpoint, EDataFlow>> matching;
        auto take = [&](const std::vector<FakeEndpoint>& list, EDataFlow list_flow) {
            for (const FakeEndpoint& e : list) {
                // One shared bit is enough: mask 0x9 (active or unplugged) keeps endpoints in
                // state 1 or 8 and drops a disabled one in state 2.
                if ((e.state & state_mask) != 0) matching.emplace_back(e, list_flow);
            }
        };
        // eAll passes both tests, so render endpoints are listed before capture ones.
        if (flow != eCapture) take(state_->render, eRender);
        if (flow != eRender) take(state_->capture, eCapture);
        *devices = new FakeCollection(state_, std::move(matching));
        return S_OK;
    }
    // E_NOTFOUND when no device is available (IMMDeviceEnumerator::GetDefaultAudioEndpoint;
    // mmdevenum.c skips on it: "No sound card available").
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role,
                                                      IMMDevice** endpoint) override {
        if (auto hr = state_->enter("IMMDeviceEnumerator::GetDefaultAudioEndpoint")) return *hr;
        if (endpoint == nullptr) return E_POINTER;
        *endpoint = nullptr;
        // eAll is refused here, because a default belongs to one direction. The role is only
        // checked for range; all three roles get the same endpoint.
        if ((flow != eRender && flow != eCapture) || role < eConsole || role > eCommunications) {
            return E_INVALIDARG;
        }
        const auto& list = flow == eRender ? state_->render : state_->capture;
        const auto& index = flow == eRender ? state_->default_render : state_->default_capture;
        // A default position past the end of the list counts as no default, which also keeps the
        // lookup below in bounds. The endpoint's state is not tested, so a disabled one can be the
        // default.
        if (!index || *index >= list.size()) return E_NOTFOUND;
        *endpoint = new FakeDevice(state_, list[*index], flow);
        return S_OK;
    }
    // Any endpoint the machine knows, whatever its state; E_NOTFOUND for an ID that names no audio
    // device (IMMDeviceEnumerator::GetDevice).
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** device) override {
        if (auto hr = state_->enter("IMMDeviceEnumerator::GetDevice")) return *hr;
        if (id == nullptr || device == nullptr) return E_POINTER;
        *device = nullptr;
        // Makes the search compare text and not pointers. An endpoint without an identifier cannot
        // match, because an empty optional is unequal to any string.
        const std::u16string wanted(id);
        // Render is searched first, so an identifier present in both flows finds the render
        // endpoint.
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
    // A client may be registered twice and is then unregistered twice; unregistering one that is
    // not registered is E_NOTFOUND (mmdevenum.c).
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
                // Only the first match goes: with clients A, B, A, removing A leaves B, A.
                // Returning at once also matters because erase invalidates the iterator.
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

}  // namespace

FakeMachine::FakeMachine() : state_(std::make_shared<State>()) {
    // The hook captures the shared State and not the machine, so it does not depend on the
    // machine's address or lifetime.
    std::shared_ptr<State> state = state_;
    hooks_.set<&Registry::co_initialize_ex>([state](DWORD) -> HRESULT {
        if (auto hr = state->enter("CoInitializeEx")) return *hr;
        return S_OK;
    });
}

FakeMachine::~FakeMachine() = default;

// Replaces both lists and defaults as a whole; collections and devices handed out earlier keep
// their copies.
void FakeMachine::install_audio(std::vector<FakeEndpoint> render, std::optional<std::size_t> default_render,
                                std::vector<FakeEndpoint> capture, std::optional<std::size_t> default_capture) {
    state_->render = std::move(render);
    state_->default_render = default_render;
    state_->capture = std::move(capture);
    state_->default_capture = default_capture;
    std::shared_ptr<State> state = state_;
    hooks_.add_class(CLSID_MMDeviceEnumerator, [state](REFIID riid, void** object) -> HRESULT {
        if (auto hr = state->enter("CoCreateInstance(MMDeviceEnumerator)")) return *hr;
        auto* enumerator = new FakeEnumerator(state);
        // QueryInterface takes the caller's reference and the Release below gives up the
        // creator's. If the interface is refused, that Release destroys the enumerator.
        const HRESULT hr = enumerator->QueryInterface(riid, object);
        enumerator->Release();
        return hr;
    });
}

void FakeMachine::install_cameras(std::vector<FakeCamera> cameras, std::vector<bool> null_before) {
    std::vector<FakeSourceCamera> listed;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        FakeSourceCamera camera;
        camera.symbolic_link = std::move(cameras[i].symbolic_link);
        camera.friendly_name = std::move(cameras[i].friendly_name);
        // A null_before shorter than the camera list counts as false for the rest: three cameras
        // with {false, true} get a null entry only before camera 1.
        camera.null_before = i < null_before.size() && null_before[i];
        listed.push_back(std::move(camera));
    }
    // The old system is destroyed before the new one is built. Assignment alone would construct
    // the new one while the old still existed and tear the old one down afterwards.
    cameras_.reset();
    cameras_ = std::make_unique<FakeCameraSystem>(std::move(listed), state_);
}

void FakeMachine::install_gpu(std::vector<FakeAdapter> adapters, bool debug_layer) {
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (adapters[i].luid.LowPart == 0 && adapters[i].luid.HighPart == 0) {
            // A zero LUID is replaced by one derived from the position, so the second adapter gets
            // 0x201. LUIDs given by the test are not compared with these, so they should stay
            // clear of the range from 0x200.
            adapters[i].luid = LUID{static_cast<DWORD>(0x200 + i), 0};
        }
    }
    // Emptied first for the same reason as the cameras; pointers from an earlier gpu() call are
    // invalid from here on.
    gpu_.reset();
    gpu_ = std::make_unique<FakeGpu>(std::move(adapters), state_);
    gpu_->set_debug_layer(debug_layer);
}

// The machine keeps ownership, so the pointer lasts only until the next install_gpu or the
// machine's end.
FakeGpu* FakeMachine::gpu() const { return gpu_.get(); }

std::vector<IMMNotificationClient*> FakeMachine::notification_clients() const {
    // Returns a copy made under the lock, so a test can walk it while clients register or
    // unregister.
    std::lock_guard lock(state_->mutex);
    return state_->notification_clients;
}

// Devices already handed out use the new activator too, and an empty function brings back
// E_NOINTERFACE.
void FakeMachine::set_activator(Activator activator) {
    std::lock_guard lock(state_->mutex);
    state_->activator = std::move(activator);
}

// The GPU and camera fakes log through this same State, so a failure for one of their calls is
// scripted here as well.
void FakeMachine::fail(const std::string& call, HRESULT hr) { state_->CallLog::fail(call, hr); }

std::vector<std::string> FakeMachine::calls() const { return state_->CallLog::calls(); }

std::vector<DeviceRequest> FakeMachine::device_requests() const {
    // Without an installed GPU there is nothing to ask, so the list is empty.
    return gpu_ ? gpu_->device_requests() : std::vector<DeviceRequest>{};
}

}  // namespace tavrinel::fakes
