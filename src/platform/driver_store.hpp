#pragma once
// Where a display driver keeps a runtime of its own: the folder in the driver store that the
// driver names in a value of its software key, found as Intel's media dispatcher finds it
// (libvpl, src/windows/mfx_driver_store_loader.cpp, DriverStoreLoader::GetDriverStorePath): the
// present devices of the display class from the configuration manager, those of the vendor, each
// one's software key, and the value read there.

#include <string>
#include <string_view>
#include <vector>

namespace tavrinel::platform {

// The folders (UTF-8, as stored) that the present display devices whose instance identifier
// holds `vendor` (such as "VEN_8086", in either case) name in their software key's string value
// `value_name`, in the configuration manager's order, each once. A device without the key or the
// value, a value that is not a string, and a folder that is not absolute are passed over.
std::vector<std::string> driver_store_folders(std::u16string_view vendor, std::u16string_view value_name);

}  // namespace tavrinel::platform
