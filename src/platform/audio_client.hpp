#pragma once
// WASAPI: audio clients, capture and render clients, the wave formats, and the asynchronous
// activation with the process-loopback parameters (declared in decl/ on both systems).

#include "platform/mmdevice.hpp"

#ifdef _WIN32
#include <audioclient.h>
#include <mmreg.h>
#else
#include "platform/win32/audioclient.hpp"
#endif

#include "platform/decl/audioclient_activation_params.hpp"
