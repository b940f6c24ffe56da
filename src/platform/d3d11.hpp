#pragma once
// DXGI adapter enumeration and Direct3D 11 device creation.

#include "platform/com.hpp"

#ifdef _WIN32
#include <d3d11.h>
#include <dxgi.h>
#else
#include "platform/win32/d3d11.hpp"
#endif
