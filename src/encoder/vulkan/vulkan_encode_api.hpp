#pragma once
// The Vulkan API as the encoder sees it: the decoder's view (no prototypes, AV1 declarations) and
// the video encode declarations the Debian headers lack.

#include "decoder/vulkan/vulkan_api.hpp"
#include "platform/decl/vulkan_video_encode.hpp"
