#pragma once
// IInspectable, which the library's agile COM objects answer beside IUnknown: the Windows SDK's
// declaration on Windows, our stand-in on Linux.

#include "platform/com.hpp"

#ifdef _WIN32
#include <inspectable.h>
#else
#include "platform/win32/runtime_object.hpp"
#endif
