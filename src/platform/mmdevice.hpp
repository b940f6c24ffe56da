#pragma once
// The MMDevice API (audio endpoints) with the endpoint property keys.

#include "platform/com.hpp"

#ifdef _WIN32
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>
#else
#include "platform/win32/mmdevice.hpp"
#endif
