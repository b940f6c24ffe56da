#pragma once
// Linux stand-in for the configuration manager's device functions (cfgmgr32) and the registry
// reads of a device's key (advapi32) that the library calls, as far as it calls them. The devices
// come from the registry's device_nodes entry; without one no device is present.

#include "platform/win32/base.hpp"

using CONFIGRET = DWORD;
using DEVINST = DWORD;
using PDEVINST = DEVINST*;
using DEVINSTID_W = WCHAR*;
using PZZWSTR = WCHAR*;
using PULONG = ULONG*;
using REGSAM = DWORD;
using REGDISPOSITION = ULONG;
using LSTATUS = LONG;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;

inline constexpr CONFIGRET CR_SUCCESS = 0x00;
inline constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
inline constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
inline constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
inline constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
inline constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
inline constexpr CONFIGRET CR_NO_SUCH_REGISTRY_KEY = 0x2E;

inline constexpr ULONG CM_GETIDLIST_FILTER_CLASS = 0x00000200;
inline constexpr ULONG CM_GETIDLIST_FILTER_PRESENT = 0x00000100;
inline constexpr ULONG CM_LOCATE_DEVNODE_NORMAL = 0x00000000;
inline constexpr ULONG CM_REGISTRY_SOFTWARE = 0x00000001;
inline constexpr REGDISPOSITION RegDisposition_OpenExisting = 0x00000001;
inline constexpr REGSAM KEY_READ = 0x00020019;

inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;

CONFIGRET CM_Get_Device_ID_List_SizeW(PULONG length, PCWSTR filter, ULONG flags);
CONFIGRET CM_Get_Device_ID_ListW(PCWSTR filter, PZZWSTR buffer, ULONG length, ULONG flags);
CONFIGRET CM_Locate_DevNodeW(PDEVINST device, DEVINSTID_W device_id, ULONG flags);
CONFIGRET CM_Open_DevNode_Key(DEVINST device, REGSAM access, ULONG profile, REGDISPOSITION disposition, PHKEY key,
                              ULONG flags);
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegCloseKey(HKEY key);
