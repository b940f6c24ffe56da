#pragma once
// The working state of one intra picture: one row of macroblocks of each plane with the last line
// of the row above it (all that intra prediction reads), and per macroblock the coefficient counts
// that later blocks predict their code tables from. Finished rows go to the output frame, so the
// whole picture is held once, in the frame's own buffer.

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

// A macroblock's place in the picture.
struct MacroblockPosition {
    std::uint32_t address = 0;
    std::uint32_t x = 0;  // column, in macroblocks
    std::uint32_t y = 0;  // row
};

struct IntraPicturePlanes {
    std::uint32_t width_in_mbs = 0;
    std::uint32_t height_in_mbs = 0;
    // Line 0: the last line of the row above; lines 1 to 16 (8 for chroma): the current row.
    std::vector<std::uint8_t> luma;
    std::vector<std::uint8_t> cb;
    std::vector<std::uint8_t> cr;
    std::vector<MacroblockCounts> counts;

    // For a picture the caller has checked to be of a sane size.
    IntraPicturePlanes(std::uint32_t width, std::uint32_t height)
        : width_in_mbs(width),
          height_in_mbs(height),
          luma(std::size_t{17} * 16 * width),
          cb(std::size_t{9} * 8 * width),
          cr(std::size_t{9} * 8 * width),
          counts(std::size_t{width} * height) {}

    std::size_t luma_stride() const { return std::size_t{16} * width_in_mbs; }
    std::size_t chroma_stride() const { return std::size_t{8} * width_in_mbs; }

    // The top left sample of the macroblock in its row (the row above lies one line up).
    std::uint8_t* luma_at(const MacroblockPosition& mb) {
        return luma.data() + luma_stride() + std::size_t{16} * mb.x;
    }
    std::uint8_t* chroma_at(bool cr_plane, const MacroblockPosition& mb) {
        return (cr_plane ? cr : cb).data() + chroma_stride() + std::size_t{8} * mb.x;
    }
    // The current row's last lines become the row above the next one.
    void next_row();
};

}  // namespace tavrinel::sw::h264
