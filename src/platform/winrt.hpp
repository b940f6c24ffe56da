#pragma once
// The Windows Runtime's entry points (string references, RoInitialize, activation factories) and
// its boolean: the SDK headers on Windows, our stand-in on Linux.

#include "platform/runtime_object.hpp"

#ifdef _WIN32
#include <roapi.h>
#include <winstring.h>
#else
#include "platform/win32/winrt.hpp"
#endif
