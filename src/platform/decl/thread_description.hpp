#pragma once
// SetThreadDescription (kernel32, Windows 10 1607 and later). The mingw-w64 headers do not declare
// it, and older systems lack it, so it is looked up at run time through this type.
#ifdef _WIN32

#include <windows.h>

namespace tavrinel::platform::decl {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE thread, PCWSTR description);
using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE thread, PWSTR* description);

}  // namespace tavrinel::platform::decl

#endif
