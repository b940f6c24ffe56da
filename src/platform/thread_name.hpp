#pragma once
// Names the calling thread, so debuggers and profilers show the library's workers by name.

#include <string>
#include <string_view>

namespace tavrinel::platform {

// Windows: SetThreadDescription, looked up in kernel32 at run time (absent before Windows 10
// 1607: the thread stays unnamed). Linux: the first 15 bytes (the kernel's limit).
void set_current_thread_name(std::string_view name);

// The name as the system reports it; empty when it has none or cannot say.
std::string current_thread_name();

}  // namespace tavrinel::platform
