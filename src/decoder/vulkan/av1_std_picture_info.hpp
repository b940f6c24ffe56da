#pragma once
// The Std records of the Vulkan AV1 decode extension that describe one frame, filled from the
// frame header the decoder read.

#include <array>
#include <cstdint>

#include "codec/av1/av1_frame_header.hpp"
#include "platform/decl/vulkan_video_av1.hpp"

namespace tavrinel::decoder::vulkan {

// The records and the arrays the tile record points at, kept together so that they live as long
// as the decode command that reads them.
struct Av1StdPictureInfo {
    StdVideoAV1Quantization quantization{};
    StdVideoAV1TileInfo tile_info{};
    StdVideoAV1Segmentation segmentation{};
    StdVideoAV1LoopFilter loop_filter{};
    StdVideoAV1GlobalMotion global_motion{};
    StdVideoAV1LoopRestoration loop_restoration{};
    std::array<std::uint16_t, 2> MiColStarts{};
    std::array<std::uint16_t, 2> MiRowStarts{};
    StdVideoAV1CDEF cdef{};
    std::array<std::uint16_t, 1> WidthInSbsMinus1{};
    std::array<std::uint16_t, 1> HeightInSbsMinus1{};

    // Points the tile record at the arrays above; once the bundle stands where the command will
    // read it (a copy points at the original's arrays until this runs again).
    void point_tile_arrays() {
        tile_info.pMiColStarts = MiColStarts.data();
        tile_info.pMiRowStarts = MiRowStarts.data();
        tile_info.pWidthInSbsMinus1 = WidthInSbsMinus1.data();
        tile_info.pHeightInSbsMinus1 = HeightInSbsMinus1.data();
    }
};

// The tile record's pointers are left null: see point_tile_arrays.
Av1StdPictureInfo fill_std_picture_info(const codec::av1::Av1FrameHeader& header);

}  // namespace tavrinel::decoder::vulkan
