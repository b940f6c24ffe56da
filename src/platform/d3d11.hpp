#pragma once
// DXGI adapters, outputs and desktop duplication; Direct3D 11 devices, textures and copies.

#include "platform/com.hpp"

#ifdef _WIN32
#include <d3d11.h>
#include <d3d11_4.h>
#include <dxgi.h>
#include <dxgi1_2.h>
#else
#include "platform/win32/d3d11.hpp"
#endif
