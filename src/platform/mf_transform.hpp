#pragma once
// Media Foundation transforms: IMFTransform, transform enumeration, samples and memory buffers,
// the event queue of asynchronous transforms, the DXGI device manager and DXGI buffers, and the
// attribute keys of transforms and their media types. The Windows SDK on Windows, our stand-in
// on Linux.

#include "platform/d3d11.hpp"
#include "platform/source_reader.hpp"

#ifdef _WIN32
#include <d3d10.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfobjects.h>
#include <mftransform.h>
#else
#include "platform/win32/mf_transform.hpp"
#endif
