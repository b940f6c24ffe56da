// The Linux stand-in's configuration manager and device key reads, over the devices of the
// registry's device_nodes entry, with the documented contract: the ID list is double-NUL
// terminated and a short buffer answers CR_BUFFER_SMALL (CM_Get_Device_ID_ListW), only present
// devices are located (CM_LOCATE_DEVNODE_NORMAL), a short value buffer answers ERROR_MORE_DATA
// with the size needed and a string value comes back exactly as stored, terminated or not
// (RegQueryValueExW).
#ifndef _WIN32

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/registry.hpp"

using namespace tavrinel::platform::win32;

namespace {

struct OpenKey {
    std::vector<DeviceNode::Value> values;
};

std::mutex g_keys_mutex;
std::set<OpenKey*> g_keys;

std::vector<DeviceNode> devices() {
    auto hook = with_registry([](Registry& r) { return r.device_nodes; });
    return hook ? hook() : std::vector<DeviceNode>{};
}

// Device instance identifiers and class GUIDs compare without regard to case.
bool same_text(std::u16string_view a, std::u16string_view b) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
               return lower(x) == lower(y);
           });
}

std::u16string id_list(PCWSTR filter, ULONG flags) {
    std::u16string list;
    for (const DeviceNode& node : devices()) {
        if ((flags & CM_GETIDLIST_FILTER_PRESENT) != 0 && !node.present) continue;
        if ((flags & CM_GETIDLIST_FILTER_CLASS) != 0 && (filter == nullptr || !same_text(filter, node.class_guid))) continue;
        list += node.instance_id;
        list += u'\0';
    }
    list += u'\0';
    return list;
}

}  // namespace

CONFIGRET CM_Get_Device_ID_List_SizeW(PULONG length, PCWSTR filter, ULONG flags) {
    if (length == nullptr) return CR_INVALID_POINTER;
    *length = static_cast<ULONG>(id_list(filter, flags).size());
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_ID_ListW(PCWSTR filter, PZZWSTR buffer, ULONG length, ULONG flags) {
    if (buffer == nullptr || length == 0) return CR_INVALID_POINTER;
    const std::u16string list = id_list(filter, flags);
    if (list.size() > length) return CR_BUFFER_SMALL;
    std::copy(list.begin(), list.end(), buffer);
    return CR_SUCCESS;
}

CONFIGRET CM_Locate_DevNodeW(PDEVINST device, DEVINSTID_W device_id, ULONG flags) {
    if (device == nullptr) return CR_INVALID_POINTER;
    *device = 0;
    if (device_id == nullptr || flags != CM_LOCATE_DEVNODE_NORMAL) return CR_NO_SUCH_DEVNODE;
    const std::vector<DeviceNode> nodes = devices();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].present && same_text(device_id, nodes[i].instance_id)) {
            *device = static_cast<DEVINST>(i + 1);
            return CR_SUCCESS;
        }
    }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET CM_Open_DevNode_Key(DEVINST device, REGSAM, ULONG, REGDISPOSITION disposition, PHKEY key, ULONG flags) {
    if (key == nullptr) return CR_INVALID_POINTER;
    *key = nullptr;
    const std::vector<DeviceNode> nodes = devices();
    if (device == 0 || device > nodes.size()) return CR_INVALID_DEVNODE;
    // Only the software (driver) key is modelled, and it exists once a driver wrote values to it.
    const DeviceNode& node = nodes[device - 1];
    if (flags != CM_REGISTRY_SOFTWARE || disposition != RegDisposition_OpenExisting || node.software_values.empty()) {
        return CR_NO_SUCH_REGISTRY_KEY;
    }
    auto* opened = new OpenKey{node.software_values};
    std::lock_guard lock(g_keys_mutex);
    g_keys.insert(opened);
    *key = reinterpret_cast<HKEY>(opened);
    return CR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    std::lock_guard lock(g_keys_mutex);
    auto* opened = reinterpret_cast<OpenKey*>(key);
    if (g_keys.count(opened) == 0) return ERROR_INVALID_HANDLE;
    constexpr LSTATUS kInvalidParameter = 87;
    if (data != nullptr && size == nullptr) return kInvalidParameter;
    for (const DeviceNode::Value& value : opened->values) {
        if (!same_text(name == nullptr ? u"" : name, value.name)) continue;
        if (type != nullptr) *type = value.type;
        if (size == nullptr) return ERROR_SUCCESS;
        const DWORD needed = static_cast<DWORD>(value.data.size());
        const bool fits = *size >= needed;
        *size = needed;
        if (data == nullptr) return ERROR_SUCCESS;
        if (!fits) return ERROR_MORE_DATA;
        if (needed != 0) std::memcpy(data, value.data.data(), needed);
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegCloseKey(HKEY key) {
    std::lock_guard lock(g_keys_mutex);
    auto* opened = reinterpret_cast<OpenKey*>(key);
    if (g_keys.erase(opened) == 0) return ERROR_INVALID_HANDLE;
    delete opened;
    return ERROR_SUCCESS;
}

namespace tavrinel::platform::win32 {

int device_keys_open() {
    std::lock_guard lock(g_keys_mutex);
    return static_cast<int>(g_keys.size());
}

}  // namespace tavrinel::platform::win32

#endif
