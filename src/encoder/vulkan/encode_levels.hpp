#pragma once
// The lowest level of each codec that admits a picture size at a frame rate, from the level
// limits of the codec specifications (H.264 Table A-1, H.265 Table A.8 general tier, AV1 Annex
// A.3), capped by the highest level the driver encodes. Declaring a lower level than the stream
// needs makes decoders that check it refuse the stream.

#include <cstdint>
#include <optional>

#include "encoder/vulkan/vulkan_encode_api.hpp"

namespace tavrinel::encoder::vulkan {

// None when even the driver's highest level does not admit the size and rate.
std::optional<StdVideoH264LevelIdc> h264_level(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                               StdVideoH264LevelIdc max_level);
std::optional<StdVideoH265LevelIdc> h265_level(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                               StdVideoH265LevelIdc max_level);
// The seq_level_idx of the operating point.
std::optional<StdVideoAV1Level> av1_level(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                          StdVideoAV1Level max_level);

}  // namespace tavrinel::encoder::vulkan
