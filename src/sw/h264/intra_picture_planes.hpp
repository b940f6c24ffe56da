#pragma once
// The working state of one intra picture: its three planes at the full macroblock size and, per
// macroblock, the coefficient counts that later blocks predict their code tables from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrinel::sw::h264 {

struct MacroblockCounts {
    std::array<std::uint8_t, 16> luma{};  // total_coeff of each luma 4x4 block, by block index
    std::array<std::uint8_t, 4> cb{};     // of each Cb AC block, top left, top right, ...
    std::array<std::uint8_t, 4> cr{};
    std::uint8_t pcm = 0;                 // 1 for an I_PCM macroblock: its blocks count 16
};

struct IntraPicturePlanes {
    std::uint32_t width_in_mbs = 0;
    std::uint32_t height_in_mbs = 0;
    std::vector<std::uint8_t> luma;  // stride 16 x width_in_mbs
    std::vector<std::uint8_t> cb;    // stride 8 x width_in_mbs
    std::vector<std::uint8_t> cr;
    std::vector<MacroblockCounts> counts;

    // Zero-filled planes and counts for a picture the caller has checked to be of a sane size.
    IntraPicturePlanes(std::uint32_t width, std::uint32_t height)
        : width_in_mbs(width),
          height_in_mbs(height),
          luma(std::size_t{256} * width * height),
          cb(std::size_t{64} * width * height),
          cr(std::size_t{64} * width * height),
          counts(std::size_t{width} * height) {}

    std::size_t luma_stride() const { return std::size_t{16} * width_in_mbs; }
    std::size_t chroma_stride() const { return std::size_t{8} * width_in_mbs; }
};

// A macroblock's place in the picture.
struct MacroblockPosition {
    std::uint32_t address = 0;
    std::uint32_t x = 0;  // column, in macroblocks
    std::uint32_t y = 0;  // row
};

}  // namespace tavrinel::sw::h264
