// The Linux stand-in's Windows Runtime entry points, the Direct3D device bridge and the window
// display affinity: string references behave as documented; the rest routes to the registry and,
// when nothing is registered, answers as a machine without the component.
#ifndef _WIN32

#include <string_view>

#include "platform/win32/registry.hpp"

using namespace tavrinel::platform::win32;

namespace {

// What a string reference's header holds: the caller's units and their count.
struct StringReference {
    PCWSTR text;
    UINT32 length;
};
static_assert(sizeof(StringReference) <= sizeof(HSTRING_HEADER));

constexpr HRESULT kProcedureNotFound = HRESULT_FROM_WIN32(127);  // ERROR_PROC_NOT_FOUND

}  // namespace

HRESULT WindowsCreateStringReference(PCWSTR text, UINT32 length, HSTRING_HEADER* header, HSTRING* string) {
    if (string == nullptr || header == nullptr) return E_INVALIDARG;
    *string = nullptr;
    if (length == 0) return S_OK;  // the empty string
    if (text == nullptr || text[length] != u'\0') return E_INVALIDARG;
    auto* reference = reinterpret_cast<StringReference*>(header);
    *reference = StringReference{text, length};
    *string = reinterpret_cast<HSTRING>(reference);
    return S_OK;
}

PCWSTR WindowsGetStringRawBuffer(HSTRING string, UINT32* length) {
    const auto* reference = reinterpret_cast<const StringReference*>(string);
    if (length != nullptr) *length = reference == nullptr ? 0 : reference->length;
    return reference == nullptr ? u"" : reference->text;
}

HRESULT RoInitialize(RO_INIT_TYPE type) {
    auto hook = with_registry([](Registry& r) { return r.ro_initialize; });
    if (hook) return hook(type);
    return CoInitializeEx(nullptr, type == RO_INIT_MULTITHREADED ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
}

void RoUninitialize() { CoUninitialize(); }

HRESULT RoGetActivationFactory(HSTRING class_id, REFIID iid, void** factory) {
    if (factory == nullptr) return E_POINTER;
    *factory = nullptr;
    if (com_initializations_on_this_thread() == 0) return CO_E_NOTINITIALIZED;
    UINT32 length = 0;
    const PCWSTR units = WindowsGetStringRawBuffer(class_id, &length);
    const std::u16string_view name(units, length);
    auto [make, module] = with_registry([&](Registry& r) {
        for (const auto& [registered, made] : r.activation_factories) {
            if (registered.name == name) return std::pair(made, registered.module);
        }
        return std::pair(Registry::ActivationFactory{}, std::u16string{});
    });
    if (!make) return REGDB_E_CLASSNOTREG;
    // The class's module is loaded into the caller's apartment before it makes the factory.
    load_module(module);
    return make(iid, factory);
}

HRESULT CreateDirect3D11DeviceFromDXGIDevice(IDXGIDevice* device, IInspectable** graphics_device) {
    if (graphics_device == nullptr) return E_POINTER;
    *graphics_device = nullptr;
    auto hook = with_registry([](Registry& r) { return r.create_direct3d11_device_from_dxgi_device; });
    return hook ? hook(device, graphics_device) : kProcedureNotFound;
}

BOOL SetWindowDisplayAffinity(HWND window, DWORD affinity) {
    auto hook = with_registry([](Registry& r) { return r.set_window_display_affinity; });
    return hook ? hook(window, affinity) : FALSE;
}

#endif
