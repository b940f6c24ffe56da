#pragma once
// Conversions between the internal frames and the C frame records. Data handed out is a fresh
// allocation of exactly the payload's length (NULL when empty); data handed in is copied.

#include <cstdint>
#include <optional>
#include <variant>

#include "core/audio_frame.hpp"
#include "core/video_frame.hpp"
#include "tavrinel/device.h"
#include "tavrinel/pipeline.h"

namespace tavrinel::ffi {

// The GPU block of a handle, consuming it: kind 0 the texture and its subresource, kinds 1-4 the
// pointer, kind 5 the pointer and the second value, kind 6 handle3; a kind-7 record has no C form
// and gives kind 255 with every other field zero (the record is released).
TavrinelGpuFrame gpu_frame_handle_to_c(GpuFrameHandle&& handle);

// The handle a GPU block describes; none for a kind without a C form or a NULL pointer where one
// is needed (kind 6 takes handle3 unchecked).
std::optional<GpuFrameHandle> gpu_frame_handle_from_c(const TavrinelGpuFrame& gpu);

// A desktop frame, consuming it: storage 0 with a copy of the bytes and an all-zero GPU block,
// or storage 1 with the GPU block. The record is written only once the copy exists.
void desktop_frame_to_c(VideoFrame&& frame, TavrinelVideoFrame& record);

// A camera frame, consuming it: 0 with the record filled, or the device family's
// unsupported-configuration status (3) for a frame without bytes, the record left untouched.
std::int32_t camera_frame_to_c(VideoFrame&& frame, TavrinelCameraFrame& record);

// A decoded picture, consuming it: 0 with the record filled, or the pipeline family's
// unsupported-configuration status (4) for a frame without bytes, the record left untouched.
std::int32_t decoded_video_frame_to_c(VideoFrame&& frame, TavrinelDecodedVideoFrame& record);

// The picture a TavrinelVideoFrame carries: the GPU handle for storage 1, else a copy of the
// bytes (NULL with len 0 is an empty picture). None where the calling export answers invalid
// argument: a GPU block without a handle, or NULL data with a non-zero len.
std::optional<std::variant<Bytes, GpuFrameHandle>> video_storage_from_c(const TavrinelVideoFrame& record);

// An audio block, consuming it; the samples are copied (NULL and 0 when empty).
void audio_frame_to_c(AudioFrame&& frame, TavrinelAudioFrame& record);
void audio_frame_to_c(AudioFrame&& frame, TavrinelDecodedAudioFrame& record);

}  // namespace tavrinel::ffi
