#pragma once
// The registry behind the Linux stand-in's entry points. Tests fill it with scripted fakes of
// platform components; an entry left empty answers as a machine without that component does
// (class not registered, module not found), so the library's failure paths run on Linux too.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/bound_entry_point.hpp"
#include "platform/win32/audioclient.hpp"
#include "platform/win32/cfgmgr32.hpp"
#include "platform/win32/com.hpp"
#include "platform/win32/d3d11.hpp"
#include "platform/win32/d3d12.hpp"
#include "platform/win32/direct3d11_interop.hpp"
#include "platform/win32/media_foundation.hpp"
#include "platform/win32/mf_transform.hpp"
#include "platform/win32/source_reader.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/winrt.hpp"

namespace tavrinel::platform::win32 {

struct Registry;

// A device the configuration manager knows: its setup class (a GUID in braces, as
// StringFromGUID2 writes it), its instance identifier and the values of its software key.
struct DeviceNode {
    struct Value {
        std::u16string name;
        DWORD type = REG_SZ;
        std::vector<BYTE> data;
    };
    std::u16string class_guid;
    std::u16string instance_id;
    bool present = true;
    std::vector<Value> software_values;
};

namespace detail {
// The hooks installed through tokens over one registry entry: what was there before the first
// token, and each token's hook in installation order (the last one answers).
struct HookSlot {
    std::function<void(Registry&)> restore_base;
    std::vector<std::pair<std::uint64_t, std::function<void(Registry&)>>> layers;
};
}  // namespace detail

struct Registry {
    // CoInitializeEx; empty: COM is present and keeps per-thread apartments itself.
    std::function<HRESULT(DWORD coinit)> co_initialize_ex;
    // Called by CoUninitialize once the apartment is left; empty: nothing more happens. Tests use
    // it to see threads leave their apartments, or to make them leave late.
    std::function<void()> co_uninitialize;
    // CoCreateInstance by class; a class without an entry is not registered.
    using ClassFactory = std::function<HRESULT(REFIID riid, void** object)>;
    std::vector<std::pair<CLSID, ClassFactory>> classes;
    // ActivateAudioInterfaceAsync (mmdevapi).
    std::function<HRESULT(LPCWSTR, REFIID, PROPVARIANT*, IActivateAudioInterfaceCompletionHandler*,
                          IActivateAudioInterfaceAsyncOperation**)>
        activate_audio_interface_async;
    // Media Foundation (mfplat, mf).
    std::function<HRESULT(IMFAttributes**, UINT32)> mf_create_attributes;
    std::function<HRESULT(IMFAttributes*, IMFActivate***, UINT32*)> mf_enum_device_sources;
    std::function<HRESULT(ULONG, DWORD)> mf_startup;
    // Called by MFShutdown after it counted the shutdown; empty: it answers S_OK.
    std::function<HRESULT()> mf_shutdown;
    std::function<HRESULT(IMFMediaType**)> mf_create_media_type;
    std::function<HRESULT(IMFMediaSource*, IMFAttributes*, IMFSourceReader**)>
        mf_create_source_reader_from_media_source;
    // Media Foundation transforms, samples and buffers, the DXGI device manager (mfplat).
    std::function<HRESULT(GUID, UINT32, const MFT_REGISTER_TYPE_INFO*, const MFT_REGISTER_TYPE_INFO*,
                          IMFActivate***, UINT32*)>
        mft_enum_ex;
    std::function<HRESULT(IMFSample**)> mf_create_sample;
    std::function<HRESULT(DWORD, IMFMediaBuffer**)> mf_create_memory_buffer;
    std::function<HRESULT(UINT*, IMFDXGIDeviceManager**)> mf_create_dxgi_device_manager;
    std::function<HRESULT(REFIID, IUnknown*, UINT, BOOL, IMFMediaBuffer**)>
        mf_create_dxgi_surface_buffer;
    // DXGI and Direct3D 11.
    std::function<HRESULT(REFIID, void**)> create_dxgi_factory1;
    std::function<HRESULT(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*,
                          UINT, UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**)>
        d3d11_create_device;
    std::function<HRESULT(UINT, REFIID, void**)> create_dxgi_factory2;
    // CloseHandle of the handles fakes hand out; empty: every handle closes.
    std::function<BOOL(HANDLE)> close_handle;
    // Kernel events (CreateEventW, SetEvent, WaitForSingleObject) of the fakes that signal them;
    // empty: no event can be made, and a wait fails.
    std::function<HANDLE(BOOL manual_reset, BOOL initial_state)> create_event;
    std::function<BOOL(HANDLE)> set_event;
    std::function<DWORD(HANDLE, DWORD)> wait_for_single_object;
    // The Windows Runtime (combase): RoInitialize (empty: it enters the multithreaded apartment as
    // CoInitializeEx does) and activation factories by class name (a class without an entry is
    // not registered), each served by a module that activation loads into the caller's apartment.
    std::function<HRESULT(RO_INIT_TYPE)> ro_initialize;
    using ActivationFactory = std::function<HRESULT(REFIID riid, void** factory)>;
    struct RuntimeClass {
        std::u16string name;
        std::u16string module;
    };
    std::vector<std::pair<RuntimeClass, ActivationFactory>> activation_factories;
    // CreateDirect3D11DeviceFromDXGIDevice (d3d11); empty: the export is missing.
    std::function<HRESULT(IDXGIDevice*, IInspectable**)> create_direct3d11_device_from_dxgi_device;
    // SetWindowDisplayAffinity (user32); empty: no such window.
    std::function<BOOL(HWND, DWORD)> set_window_display_affinity;

    // The devices the configuration manager lists (cfgmgr32) with their software keys' values
    // (read through advapi32); empty: no device at all.
    std::function<std::vector<DeviceNode>()> device_nodes;

    // The token-installed layers, by entry (see HookToken).
    std::map<const void*, detail::HookSlot> hook_slots;
};

Registry& registry_unlocked();
std::mutex& registry_mutex();

// Runs f with the process-wide registry under its lock. Entry points copy what they need and
// call it after the lock is released, so a fake may call other entry points.
template <class F>
decltype(auto) with_registry(F&& f) {
    std::lock_guard lock(registry_mutex());
    return std::forward<F>(f)(registry_unlocked());
}

// Empties the registry: every component is absent again, and live tokens no longer own anything.
void reset_registry();

// One hook installed in the registry for as long as the token lives. Tokens stack: the newest
// token's hook answers, and when a token goes, the hook of the newest token still alive over
// the same entry answers again, or, once none is left, what was there before the first one. So
// scripted components combine in one test and leave the registry as they found it, whatever
// order they go in.
class HookToken {
public:
    HookToken() = default;
    explicit HookToken(std::function<void()> remove) : remove_(std::move(remove)) {}
    HookToken(HookToken&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
    HookToken& operator=(HookToken&& other) noexcept {
        if (this != &other) {
            release();
            remove_ = std::exchange(other.remove_, {});
        }
        return *this;
    }
    HookToken(const HookToken&) = delete;
    HookToken& operator=(const HookToken&) = delete;
    ~HookToken() { release(); }

private:
    void release() {
        if (remove_) std::exchange(remove_, {})();
    }
    std::function<void()> remove_;
};

namespace detail {
using Restore = std::function<void(Registry&)>;
// Adds a layer to the slot and makes it answer; capture_base gives what restores the entry as it
// was before the slot's first layer.
HookToken add_layer(const void* slot, std::function<Restore(Registry&)> capture_base, Restore apply);
template <auto Member>
inline constexpr char kSlotKey = 0;
}  // namespace detail

// Installs a hook over one entry: install_hook<&Registry::mft_enum_ex>(hook).
template <auto Member, class Hook>
[[nodiscard]] HookToken install_hook(Hook hook) {
    using Entry = std::remove_reference_t<decltype(std::declval<Registry&>().*Member)>;
    return detail::add_layer(
        &detail::kSlotKey<Member>,
        [](Registry& r) -> detail::Restore { return [before = r.*Member](Registry& r2) { r2.*Member = before; }; },
        [entry = Entry(std::move(hook))](Registry& r) { r.*Member = entry; });
}

// Registers a class for CoCreateInstance ahead of any earlier registration of the same class.
[[nodiscard]] HookToken install_class(const CLSID& clsid, Registry::ClassFactory factory);
// Registers a Windows Runtime activation factory, served by `module`, ahead of any earlier one of
// the same name.
[[nodiscard]] HookToken install_activation_factory(std::u16string name, std::u16string module,
                                                   Registry::ActivationFactory factory);

// How many CoInitializeEx calls on this thread still wait for their CoUninitialize.
int com_initializations_on_this_thread();

// Loads the module into the calling thread's apartment (nothing on a thread in none); it stays
// while that apartment does (entry_points.cpp says how long, as Microsoft documents it).
void load_module(const std::u16string& module);
// Whether some apartment still holds the module: code of a module no apartment holds has been
// unloaded, and a call into it would land in freed memory.
bool module_loaded(std::u16string_view module);
// CoIncrementMTAUsage cookies not yet given back with CoDecrementMTAUsage.
int mta_usages_outstanding();

// Successful MFStartup calls less MFShutdown calls, in the whole process: Media Foundation keeps
// this count and runs while it is above zero. Below zero, something shut down what it had not
// started. reset_registry() leaves it alone.
int media_foundation_starts_outstanding();

// Device keys opened through CM_Open_DevNode_Key and not yet closed with RegCloseKey.
int device_keys_open();

// What an entry point of an absent module answers, as the Windows build's entry points bound at
// first use do.
using platform::kModuleNotFound;

}  // namespace tavrinel::platform::win32
