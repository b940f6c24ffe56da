/*
 * Walks from the display devices that are present to the folders their drivers name in the
 * registry. The configuration manager yields instance identifiers, the vendor text filters them,
 * and each remaining one is resolved to its software key, whose string value becomes a UTF-8 path.
 * Failures along the way yield an empty list or skip the one device, so callers see no error, only
 * fewer folders.
 */
#include "platform/driver_store.hpp"

#include <algorithm>
#include <optional>

#ifdef _WIN32
#include <windows.h>

#include <cfgmgr32.h>
#else
#include "platform/win32/cfgmgr32.hpp"
#endif

#include "platform/dyn_lib.hpp"
#include "platform/utf16.hpp"
#include "platform/wide_text.hpp"

namespace tavrinel::platform {

namespace {

// GUID_DEVCLASS_DISPLAY (devguid.h) as StringFromGUID2 writes it.
constexpr char16_t kDisplayClass[] = u"{4d36e968-e325-11ce-bfc1-08002be10318}";
constexpr ULONG kListFlags = CM_GETIDLIST_FILTER_CLASS | CM_GETIDLIST_FILTER_PRESENT;
// Registry strings are short paths; anything longer is not one.
constexpr DWORD kMaxValueBytes = 64 * 1024;

// Folds ASCII letters only, which is enough for identifiers such as "VEN_8086" and does not depend
// on the locale.
bool contains_ignoring_case(std::u16string_view text, std::u16string_view part) {
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char16_t a, char16_t b) { return upper(a) == upper(b); }) != text.end();
}

// The display devices' instance identifiers; the list may grow between its size and its read.
std::vector<std::u16string> display_devices() {
    std::u16string list;
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG length = 0;
        if (CM_Get_Device_ID_List_SizeW(&length, reinterpret_cast<PCWSTR>(kDisplayClass), kListFlags) != CR_SUCCESS ||
            length == 0) {
            return {};
        }
        list.assign(length, u'\0');
        const CONFIGRET result = CM_Get_Device_ID_ListW(reinterpret_cast<PCWSTR>(kDisplayClass),
                                                       reinterpret_cast<PZZWSTR>(list.data()), length, kListFlags);
        // The list grew after its size was read, so ask for the size again; after four attempts
        // the result is empty.
        if (result == CR_BUFFER_SMALL) continue;
        if (result != CR_SUCCESS) return {};
        std::vector<std::u16string> ids;
        // The identifiers stand one after another, each ended by a NUL, with an empty one closing
        // the list. For "A", NUL, "B", NUL, NUL the starts are 0 and 2, and the NUL at 4 ends the
        // loop.
        for (std::size_t at = 0; at < list.size() && list[at] != u'\0';) {
            // If no NUL is found, npos becomes the list's size, so the last identifier is still
            // cut within bounds.
            const std::size_t end = std::min(list.find(u'\0', at), list.size());
            ids.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return ids;
    }
    return {};
}

// The string value of the device's software key, up to its first NUL (a stored string need not
// end in one); none when the key, the value or a string is missing.
std::optional<std::u16string> software_value(std::u16string id, std::u16string_view name) {
    DEVINST device = 0;
    if (CM_Locate_DevNodeW(&device, reinterpret_cast<DEVINSTID_W>(id.data()), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) {
        return std::nullopt;
    }
    HKEY key = nullptr;
    if (CM_Open_DevNode_Key(device, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_SOFTWARE) != CR_SUCCESS) {
        return std::nullopt;
    }
    const std::u16string value_name(name);
    DWORD type = 0;
    DWORD size = 0;
    std::optional<std::u16string> out;
    if (RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(value_name.c_str()), nullptr, &type, nullptr, &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && size <= kMaxValueBytes) {
        // The size is in bytes and may be odd: 7 bytes give 7 / 2 + 1 = 4 units, or 8 bytes, so
        // the read always fits.
        std::u16string text(size / sizeof(char16_t) + 1, u'\0');
        DWORD read = size;
        // The value may change between the two calls, so its type is checked again and the length
        // comes from `read`, not from the earlier size.
        if (RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(value_name.c_str()), nullptr, &type,
                             reinterpret_cast<LPBYTE>(text.data()), &read) == ERROR_SUCCESS &&
            type == REG_SZ) {
            out = std::u16string(wide_view(reinterpret_cast<const WCHAR*>(text.data()), read / sizeof(char16_t)));
        }
    }
    RegCloseKey(key);
    return out;
}

}  // namespace

std::vector<std::string> driver_store_folders(std::u16string_view vendor, std::u16string_view value_name) {
    std::vector<std::string> folders;
    // The identifier is moved away below, so the vendor check has to come first.
    for (std::u16string& id : display_devices()) {
        if (!contains_ignoring_case(id, vendor)) continue;
        const auto value = software_value(std::move(id), value_name);
        if (!value || value->empty()) continue;
        std::string folder = utf16_to_utf8_lossy(*value);
        if (!DynLib::absolute_path(folder)) continue;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    }
    return folders;
}

}  // namespace tavrinel::platform
