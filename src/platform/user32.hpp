#pragma once
// The window functions of user32: the SDK headers on Windows, our stand-in on Linux.

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/win32/user32.hpp"
#endif
