#pragma once
// Media Foundation: attribute stores and capture-device enumeration. Kept apart from the WASAPI
// headers (the Media Foundation headers must come before audioclient.h).

#include "platform/com.hpp"

#ifdef _WIN32
#include <mfapi.h>
#include <mfidl.h>
#else
#include "platform/win32/media_foundation.hpp"
#endif
