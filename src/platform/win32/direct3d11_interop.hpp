#pragma once
// Linux stand-in for d3d11.dll's bridge to the Windows Runtime's Direct3D device.

#include "platform/win32/dxgi.hpp"
#include "platform/win32/runtime_object.hpp"

HRESULT CreateDirect3D11DeviceFromDXGIDevice(IDXGIDevice* device, IInspectable** graphics_device);
