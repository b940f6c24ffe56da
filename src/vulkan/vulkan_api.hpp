#pragma once
// The Vulkan API as the video backends see it: the Khronos headers without prototypes (every
// command is looked up at run time through the loader) and the AV1 decode declarations they
// predate.

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include "platform/decl/vulkan_video_av1.hpp"
