#pragma once
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 and later), missing from the mingw-w64
// headers: a waitable timer that fires on time instead of on the next 15.6 ms scheduler tick.
#ifdef _WIN32

#include <windows.h>

namespace tavrinel::platform::decl {

inline constexpr DWORD kCreateWaitableTimerHighResolution = 0x00000002;

}  // namespace tavrinel::platform::decl

#endif
