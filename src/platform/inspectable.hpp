#pragma once
// IInspectable, the Windows Runtime's base interface. The Windows SDK on Windows, our stand-in on
// Linux.

#include "platform/com.hpp"

#ifdef _WIN32
#include <inspectable.h>
#else
#include "platform/win32/inspectable.hpp"
#endif
