#pragma once
// The Vulkan API as the encoder sees it: the shared core's view (no prototypes, AV1 declarations) and
// the video encode declarations the Debian headers lack.

#include "platform/decl/vulkan_video_encode.hpp"
#include "vulkan/vulkan_api.hpp"
