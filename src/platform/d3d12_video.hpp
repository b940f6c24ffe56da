#pragma once
// Direct3D 12 video encoding: the video device, encoder, encoder heap and encode command list with
// their H.264 and HEVC structures (Debian's DirectX headers on Windows, the stand-in on Linux),
// and the AV1 structures those headers lack (decl/, both builds).

#include "platform/d3d12.hpp"
#include "platform/decl/d3d12_video_av1.hpp"

#ifdef _WIN32
#include <d3d12video.h>
#else
#include "platform/win32/d3d12_video.hpp"
#endif
