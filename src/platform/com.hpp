#pragma once
// COM: IUnknown, apartments, class creation, task memory, the property store and PROPVARIANT
// helpers. The Windows SDK on Windows, our stand-in on Linux.

#ifdef _WIN32
#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <propvarutil.h>
#else
#include "platform/win32/com.hpp"
#endif
