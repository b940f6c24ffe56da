#pragma once
// Media Foundation's source reader with the media types, sources, samples and buffers it hands
// out, and start-up. The Windows SDK on Windows, our stand-in on Linux.

#include "platform/media_foundation.hpp"

#ifdef _WIN32
#include <mferror.h>
#include <mfobjects.h>
#include <mfreadwrite.h>
#else
#include "platform/win32/source_reader.hpp"
#endif
