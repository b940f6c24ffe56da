#pragma once
// WASAPI: audio clients, capture and render clients, the wave formats, and the asynchronous
// activation with the process-loopback parameters (declared in decl/ on both systems).

#include "platform/mmdevice.hpp"

#ifdef _WIN32
// The Media Foundation headers (strmif.h, ddraw.h) and ksmedia.h, which audioclient.h brings,
// define some of the same records; only in this order do they agree, so a file that includes both
// (or a unity batch that joins two files) builds.
#include <mfapi.h>
#include <mfidl.h>
#include <audioclient.h>
#include <mmreg.h>
#else
#include "platform/win32/audioclient.hpp"
#endif

#include "platform/decl/audioclient_activation_params.hpp"
