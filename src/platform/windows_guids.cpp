// The one place the Windows build defines the GUIDs and property keys it uses; the headers only
// declare them.
#ifdef _WIN32

#include <initguid.h>

#include "platform/com.hpp"
#include "platform/d3d11.hpp"
#include "platform/d3d12.hpp"
#include "platform/d3d12_video.hpp"
#include "platform/media_foundation.hpp"
#include "platform/mf_transform.hpp"
#include "platform/mmdevice.hpp"
#include "platform/runtime_object.hpp"
#include "platform/source_reader.hpp"
// WASAPI after Media Foundation, as its headers need.
#include "platform/audio_client.hpp"

#endif
