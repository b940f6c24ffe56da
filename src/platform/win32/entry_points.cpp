// The Linux stand-in's entry points: each routes to the registry and, when nothing is registered,
// answers as a machine without that component. COM apartments, task memory and the PROPVARIANT
// helpers behave as documented, since every Windows machine has them.
#ifndef _WIN32

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/activation_factories.hpp"
#include "platform/win32/audioclient.hpp"
#include "platform/win32/d3d11.hpp"
#include "platform/win32/media_foundation.hpp"
#include "platform/win32/mf_transform.hpp"
#include "platform/win32/mmdevice.hpp"
#include "platform/win32/registry.hpp"
#include "platform/win32/source_reader.hpp"

namespace tavrinel::platform::win32 {

namespace {

// The apartment of this thread: how many initialisations are open, of which kind, and the modules
// loaded in it while it is single-threaded.
struct Apartment {
    int depth = 0;
    DWORD kind = COINIT_MULTITHREADED;
    std::set<std::u16string> modules;
};
thread_local Apartment t_apartment;

// Modules (DLLs) that COM loaded to serve classes, and how long they stay, as Microsoft documents
// it. CoUninitialize "unloads all DLLs loaded by the thread" when it closes the thread's COM library
// (the call that balances its first initialisation). What a thread loads in the multithreaded
// apartment belongs to that apartment, which lasts while a thread is in it or CoIncrementMTAUsage
// keeps it: that call "ensures that the system doesn't free resources related to MTA support, even
// if the MTA thread count goes to 0". A thread that entered no apartment is in none here (the
// implicit multithreaded apartment is not modelled, so such a thread cannot use COM).
struct Modules {
    std::mutex mutex;
    int mta_threads = 0;
    int mta_usages = 0;
    std::set<std::u16string> in_mta;
    std::map<std::u16string, int, std::less<>> holders;  // apartments each module is loaded in
};

Modules& modules() {
    static Modules made;
    return made;
}

// Under the lock: the multithreaded apartment ends once nothing keeps it, and its modules go.
void end_mta_if_unused(Modules& m) {
    if (m.mta_threads > 0 || m.mta_usages > 0) return;
    for (const std::u16string& module : m.in_mta) --m.holders[module];
    m.in_mta.clear();
}

void enter_apartment(DWORD kind) {
    if (t_apartment.depth++ > 0) return;
    t_apartment.kind = kind;
    if (kind != COINIT_MULTITHREADED) return;
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    ++m.mta_threads;
}

void leave_apartment() {
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    if (t_apartment.kind == COINIT_MULTITHREADED) {
        --m.mta_threads;
        end_mta_if_unused(m);
        return;
    }
    for (const std::u16string& module : t_apartment.modules) --m.holders[module];
    t_apartment.modules.clear();
}

// MFStartup's count (documented: "call MFShutdown once for every call to MFStartup").
std::atomic<int> g_media_foundation_starts{0};

template <class Hook>
Hook copy_hook(Hook Registry::*member) {
    return with_registry([&](Registry& r) { return r.*member; });
}

}  // namespace

Registry& registry_unlocked() {
    static Registry registry;
    return registry;
}

std::mutex& registry_mutex() {
    static std::mutex mutex;
    return mutex;
}

void reset_registry() {
    with_registry([](Registry& r) { r = Registry{}; });
}

int com_initializations_on_this_thread() { return t_apartment.depth; }

void load_module(const std::u16string& module) {
    if (t_apartment.depth == 0) return;
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    std::set<std::u16string>& apartment = t_apartment.kind == COINIT_MULTITHREADED ? m.in_mta : t_apartment.modules;
    if (apartment.insert(module).second) ++m.holders[module];
}

bool module_loaded(std::u16string_view module) {
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    const auto it = m.holders.find(module);
    return it != m.holders.end() && it->second > 0;
}

int mta_usages_outstanding() {
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    return m.mta_usages;
}

namespace {

std::uint64_t next_hook_id() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// A registered factory with the token that owns it, so the token finds it again.
template <class Factory>
struct Owned {
    std::uint64_t id;
    Factory factory;
    HRESULT operator()(REFIID riid, void** object) const { return factory(riid, object); }
};

template <class Key, class Factory>
HookToken prepend(std::vector<std::pair<Key, Factory>> Registry::*list, Key key, Factory factory) {
    const std::uint64_t id = next_hook_id();
    with_registry([&](Registry& r) {
        auto& entries = r.*list;
        entries.insert(entries.begin(), {std::move(key), Factory(Owned<Factory>{id, std::move(factory)})});
    });
    return HookToken([list, id] {
        with_registry([&](Registry& r) {
            std::erase_if(r.*list, [id](const auto& entry) {
                const auto* owned = entry.second.template target<Owned<Factory>>();
                return owned != nullptr && owned->id == id;
            });
        });
    });
}

}  // namespace

namespace detail {

HookToken add_layer(const void* slot, std::function<Restore(Registry&)> capture_base, Restore apply) {
    const std::uint64_t id = next_hook_id();
    with_registry([&](Registry& r) {
        auto [it, first] = r.hook_slots.try_emplace(slot);
        if (first) it->second.restore_base = capture_base(r);
        apply(r);
        it->second.layers.emplace_back(id, std::move(apply));
    });
    return HookToken([slot, id] {
        with_registry([&](Registry& r) {
            const auto it = r.hook_slots.find(slot);
            if (it == r.hook_slots.end()) return;  // the registry was emptied since
            auto& layers = it->second.layers;
            std::erase_if(layers, [id](const auto& layer) { return layer.first == id; });
            if (!layers.empty()) {
                layers.back().second(r);
                return;
            }
            const Restore restore = std::move(it->second.restore_base);
            r.hook_slots.erase(it);
            restore(r);
        });
    });
}

}  // namespace detail

HookToken install_class(const CLSID& clsid, Registry::ClassFactory factory) {
    return prepend(&Registry::classes, clsid, std::move(factory));
}

HookToken install_activation_factory(std::u16string name, std::u16string module, Registry::ActivationFactory factory) {
    // Classes registered or taken back make another machine: the factories the library kept of the
    // last one go.
    forget_activation_factories();
    auto token = std::make_shared<HookToken>(prepend(&Registry::activation_factories,
                                                     Registry::RuntimeClass{std::move(name), std::move(module)},
                                                     std::move(factory)));
    return HookToken([token] {
        *token = HookToken();
        forget_activation_factories();
    });
}

int media_foundation_starts_outstanding() { return g_media_foundation_starts.load(); }

}  // namespace tavrinel::platform::win32

using namespace tavrinel::platform::win32;

HRESULT CoInitializeEx(LPVOID, DWORD coinit) {
    const DWORD kind = coinit & COINIT_APARTMENTTHREADED;
    if (auto hook = copy_hook(&Registry::co_initialize_ex)) {
        const HRESULT hr = hook(coinit);
        if (SUCCEEDED(hr)) enter_apartment(kind);
        return hr;
    }
    if (t_apartment.depth > 0 && t_apartment.kind != kind) return RPC_E_CHANGED_MODE;
    const bool first = t_apartment.depth == 0;
    enter_apartment(kind);
    return first ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_apartment.depth > 0 && --t_apartment.depth == 0) leave_apartment();
    if (auto hook = copy_hook(&Registry::co_uninitialize)) hook();
}

HRESULT CoGetApartmentType(APTTYPE* type, APTTYPEQUALIFIER* qualifier) {
    if (type == nullptr || qualifier == nullptr) return E_INVALIDARG;
    if (t_apartment.depth == 0) return CO_E_NOTINITIALIZED;
    *type = t_apartment.kind == COINIT_MULTITHREADED ? APTTYPE_MTA : APTTYPE_STA;
    *qualifier = APTTYPEQUALIFIER_NONE;
    return S_OK;
}

HRESULT CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie) {
    if (cookie == nullptr) return E_POINTER;
    static std::atomic<std::uintptr_t> next{1};
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    ++m.mta_usages;
    *cookie = reinterpret_cast<CO_MTA_USAGE_COOKIE>(next++);
    return S_OK;
}

HRESULT CoDecrementMTAUsage(CO_MTA_USAGE_COOKIE cookie) {
    if (cookie == nullptr) return E_INVALIDARG;
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    if (m.mta_usages == 0) return E_INVALIDARG;
    --m.mta_usages;
    end_mta_if_unused(m);
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown*, DWORD, REFIID riid, LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (t_apartment.depth == 0) return CO_E_NOTINITIALIZED;
    Registry::ClassFactory factory = with_registry([&](Registry& r) {
        for (const auto& [registered, make] : r.classes) {
            if (registered == clsid) return make;
        }
        return Registry::ClassFactory{};
    });
    if (!factory) return REGDB_E_CLASSNOTREG;
    return factory(riid, object);
}

LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void CoTaskMemFree(LPVOID block) { std::free(block); }

HRESULT PropVariantClear(PROPVARIANT* value) {
    if (value == nullptr) return E_INVALIDARG;
    if (value->vt == VT_LPWSTR) CoTaskMemFree(value->pwszVal);
    PropVariantInit(value);
    return S_OK;
}

namespace {

PWSTR task_copy(const std::u16string& text) {
    auto* out = static_cast<PWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (out == nullptr) return nullptr;
    text.copy(out, text.size());
    out[text.size()] = u'\0';
    return out;
}

}  // namespace

// VT_LPWSTR is copied, VT_EMPTY becomes "", a 32-bit unsigned number its decimal text; other
// types cannot be converted here.
HRESULT PropVariantToStringAlloc(REFPROPVARIANT value, PWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    std::u16string text;
    switch (value.vt) {
        case VT_EMPTY: break;
        case VT_LPWSTR:
            if (value.pwszVal != nullptr) text = value.pwszVal;
            break;
        case VT_UI4:
            for (char c : std::to_string(value.ulVal)) text.push_back(static_cast<char16_t>(c));
            break;
        default: return hresult_of(0x80020005u);  // DISP_E_TYPEMISMATCH
    }
    *out = task_copy(text);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT WINAPI ActivateAudioInterfaceAsync(LPCWSTR path, REFIID riid, PROPVARIANT* params,
                                           IActivateAudioInterfaceCompletionHandler* handler,
                                           IActivateAudioInterfaceAsyncOperation** operation) {
    if (operation == nullptr) return E_POINTER;
    *operation = nullptr;
    auto hook = copy_hook(&Registry::activate_audio_interface_async);
    return hook ? hook(path, riid, params, handler, operation) : kModuleNotFound;
}

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 initial_size) {
    if (attributes == nullptr) return E_POINTER;
    *attributes = nullptr;
    auto hook = copy_hook(&Registry::mf_create_attributes);
    return hook ? hook(attributes, initial_size) : kModuleNotFound;
}

HRESULT MFEnumDeviceSources(IMFAttributes* attributes, IMFActivate*** sources, UINT32* count) {
    if (sources == nullptr || count == nullptr) return E_POINTER;
    *sources = nullptr;
    *count = 0;
    auto hook = copy_hook(&Registry::mf_enum_device_sources);
    return hook ? hook(attributes, sources, count) : kModuleNotFound;
}

HRESULT MFStartup(ULONG version, DWORD flags) {
    auto hook = copy_hook(&Registry::mf_startup);
    const HRESULT hr = hook ? hook(version, flags) : kModuleNotFound;
    if (SUCCEEDED(hr)) ++g_media_foundation_starts;
    return hr;
}

HRESULT MFShutdown() {
    --g_media_foundation_starts;
    auto hook = copy_hook(&Registry::mf_shutdown);
    return hook ? hook() : S_OK;
}

HRESULT MFCreateMediaType(IMFMediaType** type) {
    if (type == nullptr) return E_POINTER;
    *type = nullptr;
    auto hook = copy_hook(&Registry::mf_create_media_type);
    return hook ? hook(type) : kModuleNotFound;
}

HRESULT MFCreateSourceReaderFromMediaSource(IMFMediaSource* source, IMFAttributes* attributes,
                                            IMFSourceReader** reader) {
    if (reader == nullptr) return E_POINTER;
    *reader = nullptr;
    auto hook = copy_hook(&Registry::mf_create_source_reader_from_media_source);
    return hook ? hook(source, attributes, reader) : kModuleNotFound;
}

HRESULT MFTEnumEx(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* input_type,
                  const MFT_REGISTER_TYPE_INFO* output_type, IMFActivate*** activates,
                  UINT32* count) {
    if (activates == nullptr || count == nullptr) return E_POINTER;
    *activates = nullptr;
    *count = 0;
    auto hook = copy_hook(&Registry::mft_enum_ex);
    // A machine without transforms of the category lists none.
    return hook ? hook(category, flags, input_type, output_type, activates, count) : S_OK;
}

HRESULT MFCreateSample(IMFSample** sample) {
    if (sample == nullptr) return E_POINTER;
    *sample = nullptr;
    auto hook = copy_hook(&Registry::mf_create_sample);
    return hook ? hook(sample) : kModuleNotFound;
}

HRESULT MFCreateMemoryBuffer(DWORD max_length, IMFMediaBuffer** buffer) {
    if (buffer == nullptr) return E_POINTER;
    *buffer = nullptr;
    auto hook = copy_hook(&Registry::mf_create_memory_buffer);
    return hook ? hook(max_length, buffer) : kModuleNotFound;
}

HRESULT MFCreateDXGIDeviceManager(UINT* reset_token, IMFDXGIDeviceManager** manager) {
    if (reset_token == nullptr || manager == nullptr) return E_POINTER;
    *manager = nullptr;
    auto hook = copy_hook(&Registry::mf_create_dxgi_device_manager);
    return hook ? hook(reset_token, manager) : kModuleNotFound;
}

HRESULT MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown* surface, UINT subresource_index,
                                  BOOL bottom_up_when_linear, IMFMediaBuffer** buffer) {
    if (buffer == nullptr) return E_POINTER;
    *buffer = nullptr;
    auto hook = copy_hook(&Registry::mf_create_dxgi_surface_buffer);
    return hook ? hook(riid, surface, subresource_index, bottom_up_when_linear, buffer)
                : kModuleNotFound;
}

HRESULT CreateDXGIFactory1(REFIID riid, void** factory) {
    if (factory == nullptr) return E_POINTER;
    *factory = nullptr;
    auto hook = copy_hook(&Registry::create_dxgi_factory1);
    return hook ? hook(riid, factory) : kModuleNotFound;
}

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type, HMODULE software,
                          UINT flags, const D3D_FEATURE_LEVEL* feature_levels, UINT level_count,
                          UINT sdk_version, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context) {
    if (device != nullptr) *device = nullptr;
    if (context != nullptr) *context = nullptr;
    auto hook = copy_hook(&Registry::d3d11_create_device);
    if (!hook) return kModuleNotFound;
    return hook(adapter, driver_type, software, flags, feature_levels, level_count, sdk_version,
                device, level, context);
}

#endif
