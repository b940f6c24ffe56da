#pragma once
// Vulkan Video encode: the VK_KHR_video_encode_queue, VK_KHR_video_encode_h264,
// VK_KHR_video_encode_h265 and VK_KHR_video_encode_av1 extensions and the H.264, H.265 and AV1
// encode Std structures they carry. Debian 12's Vulkan headers (1.3.239) hold only provisional
// drafts of these, whose layouts differ from the final ones, so the final ones are declared here
// from the Khronos registry's definitions; a system header that has them wins, and every
// structure, value and name is pinned beside it to the binary-interface facts either way
// (bitfields by a unit test). The common AV1 Std structures come from the AV1 decode declarations.
//
// One part per job: what every codec shares (the queue extension), then each codec's Std
// structures with its extension.

#include "platform/decl/vulkan_video_encode_queue.hpp"
#include "platform/decl/vulkan_video_encode_h264.hpp"
#include "platform/decl/vulkan_video_encode_h265.hpp"
#include "platform/decl/vulkan_video_encode_av1.hpp"
