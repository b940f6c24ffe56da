#pragma once
// Direct3D 12 resources shared with Direct3D 11 through NT handles: the Direct3D 12 device and
// resource, DXGI adapters by LUID, and Direct3D 11.1's shared-resource opening.

#include "platform/d3d11.hpp"

#ifdef _WIN32
#include <d3d11_1.h>
#include <d3d12.h>
#include <dxgi1_4.h>
#else
#include "platform/win32/d3d12.hpp"
#endif
