#pragma once
// Linux stand-in for the window functions of user32 the library calls.

#include "platform/win32/base.hpp"

inline constexpr DWORD WDA_NONE = 0x00000000;
inline constexpr DWORD WDA_MONITOR = 0x00000001;
inline constexpr DWORD WDA_EXCLUDEFROMCAPTURE = 0x00000011;

BOOL SetWindowDisplayAffinity(HWND window, DWORD affinity);
