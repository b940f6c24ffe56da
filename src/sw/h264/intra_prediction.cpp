/*
 * Builds a macroblock's prediction from the samples already decoded around it, reading and writing
 * the same plane buffer. Both entry points gather the neighbours first, then switch on the mode,
 * and a mode whose neighbours lie outside the picture is refused before a sample is written. The
 * DC modes need no refusal: they fall back to the side that exists, or to 128. Residuals are added
 * on top afterwards, so the prediction has to be complete before that step.
 */
#include "sw/h264/intra_prediction.hpp"

#include <algorithm>
#include <cstring>

namespace tavrinel::sw::h264 {

using codec::h264::H264Error;

namespace {

// The two numberings differ: 0 is vertical for luma but DC for chroma, so a mode value cannot be
// passed from one switch to the other.
enum : unsigned { kVertical16 = 0, kHorizontal16 = 1, kDc16 = 2, kPlane16 = 3 };
enum : unsigned { kDcChroma = 0, kHorizontalChroma = 1, kVerticalChroma = 2, kPlaneChroma = 3 };

std::uint8_t clip_sample(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// The samples around a square of `size` at `origin`: the row above, the column to the left and
// the corner, where they exist.
struct Neighbours {
    // Points into the plane and is not a copy; it stays valid during prediction because the
    // predictors write from the origin line downwards. It is null in the top row, so has_above has
    // to be tested before it is read.
    const std::uint8_t* above = nullptr;  // size samples
    std::uint8_t left[16] = {};
    std::uint8_t corner = 0;
    bool has_above = false;
    bool has_left = false;
};

// Availability comes from `mb` alone. In column 0 the sample before `origin` is physically the
// right end of the line above, so reading it without the has_left test would predict from the
// wrong edge.
Neighbours gather(const std::uint8_t* origin, std::size_t stride, const MacroblockPosition& mb,
                  unsigned size) {
    Neighbours n;
    n.has_above = mb.y > 0;
    n.has_left = mb.x > 0;
    if (n.has_above) n.above = origin - stride;
    if (n.has_left) {
        const std::uint8_t* const column = origin - 1;
        for (unsigned i = 0; i < size; ++i) n.left[i] = column[i * stride];
    }
    if (n.has_above && n.has_left) n.corner = origin[-static_cast<std::ptrdiff_t>(stride) - 1];
    return n;
}

void fill(std::uint8_t* origin, std::size_t stride, unsigned width, unsigned height,
          std::uint8_t value) {
    for (unsigned y = 0; y < height; ++y) std::memset(origin + y * stride, value, width);
}

// Plane prediction of a size x size square: scale 5 for luma, 34 for 4:2:0 chroma.
void predict_plane(std::uint8_t* origin, std::size_t stride, const Neighbours& n, unsigned size,
                   int scale) {
    const int half = static_cast<int>(size / 2);
    // Index -1 means the corner. The last step of the gradient loop reaches it: for size 16 and i
    // = 7 the pair is sample 15 and sample -1.
    const auto above = [&](int x) { return x < 0 ? int{n.corner} : int{n.above[x]}; };
    const auto left = [&](int y) { return y < 0 ? int{n.corner} : int{n.left[y]}; };
    int h = 0;
    int v = 0;
    for (int i = 0; i < half; ++i) {
        // Pairs samples mirrored around position half - 1 and weights each difference by its
        // distance: for size 16, samples 8 and 6 count once, 9 and 5 twice.
        h += (i + 1) * (above(half + i) - above(half - 2 - i));
        v += (i + 1) * (left(half + i) - left(half - 2 - i));
    }
    const int a = 16 * (left(static_cast<int>(size) - 1) + above(static_cast<int>(size) - 1));
    // The slopes are in 1/32 of a sample. If the row above rises by 1 per sample, h is 408 for
    // luma and 60 for chroma; 5 * 408 and 34 * 60 are both 2040, and (2040 + 32) >> 6 gives 32,
    // one whole step after the final shift by 5.
    const int b = (scale * h + 32) >> 6;
    const int c = (scale * v + 32) >> 6;
    for (int y = 0; y < static_cast<int>(size); ++y) {
        std::uint8_t* row = origin + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < static_cast<int>(size); ++x) {
            // At x = y = half - 1 both slopes drop out and the sample is the rounded mean of the
            // two end samples. Away from there the plane can leave 0..255, hence the clip.
            row[x] = clip_sample((a + b * (x - (half - 1)) + c * (y - (half - 1)) + 16) >> 5);
        }
    }
}

void predict_horizontal(std::uint8_t* origin, std::size_t stride, const Neighbours& n,
                        unsigned size) {
    for (unsigned y = 0; y < size; ++y) std::memset(origin + y * stride, n.left[y], size);
}

void predict_vertical(std::uint8_t* origin, std::size_t stride, const Neighbours& n,
                      unsigned size) {
    for (unsigned y = 0; y < size; ++y) std::memcpy(origin + y * stride, n.above, size);
}

// Chroma DC of the 4x4 block at (bx, by): blocks on the diagonal use both sides, the top right
// one prefers the row above, the bottom left one the column to the left.
std::uint8_t chroma_dc(const Neighbours& n, unsigned bx, unsigned by) {
    int above = 0;
    int left = 0;
    if (n.has_above) {
        for (unsigned i = 0; i < 4; ++i) above += n.above[bx * 4 + i];
    }
    if (n.has_left) {
        for (unsigned i = 0; i < 4; ++i) left += n.left[by * 4 + i];
    }
    const bool diagonal = bx == by;
    // Eight samples go into this mean, so it shifts by 3; the one-sided means below have four
    // samples and shift by 2.
    if (diagonal && n.has_above && n.has_left) return static_cast<std::uint8_t>((above + left + 4) >> 3);
    const bool prefer_above = diagonal || bx == 1;
    // A diagonal block arrives here with at most one side present, so the order of the two tests
    // matters just for the top right block.
    if (prefer_above) {
        if (n.has_above) return static_cast<std::uint8_t>((above + 2) >> 2);
        if (n.has_left) return static_cast<std::uint8_t>((left + 2) >> 2);
    } else {
        if (n.has_left) return static_cast<std::uint8_t>((left + 2) >> 2);
        if (n.has_above) return static_cast<std::uint8_t>((above + 2) >> 2);
    }
    return 128;
}

}  // namespace

Status<H264Error> predict_intra_16x16(std::uint8_t* origin, std::size_t stride,
                                      const MacroblockPosition& mb, unsigned mode) {
    const Neighbours n = gather(origin, stride, mb, 16);
    switch (mode) {
        case kVertical16:
            if (!n.has_above) return Err(H264Error::UnavailableNeighbour);
            predict_vertical(origin, stride, n, 16);
            return {};
        case kHorizontal16:
            if (!n.has_left) return Err(H264Error::UnavailableNeighbour);
            predict_horizontal(origin, stride, n, 16);
            return {};
        case kDc16: {
            int sum = 0;
            // The flag sits in the loop condition so that the null row pointer of a top row
            // macroblock is not read.
            for (unsigned i = 0; n.has_above && i < 16; ++i) sum += n.above[i];
            for (unsigned i = 0; n.has_left && i < 16; ++i) sum += n.left[i];
            int dc = 128;
            if (n.has_above && n.has_left) {
                // 32 samples divide by 32, one side alone by 16. With 100 above and 50 to the left
                // the sum is 2400 and (2400 + 16) >> 5 gives 75.
                dc = (sum + 16) >> 5;
            } else if (n.has_above || n.has_left) {
                dc = (sum + 8) >> 4;
            }
            fill(origin, stride, 16, 16, static_cast<std::uint8_t>(dc));
            return {};
        }
        case kPlane16:
            if (!n.has_above || !n.has_left) return Err(H264Error::UnavailableNeighbour);
            predict_plane(origin, stride, n, 16, 5);
            return {};
        default: return Err(H264Error::InvalidMbType);
    }
}

Status<H264Error> predict_intra_chroma(std::uint8_t* origin, std::size_t stride,
                                       const MacroblockPosition& mb, unsigned mode) {
    const Neighbours n = gather(origin, stride, mb, 8);
    switch (mode) {
        case kDcChroma:
            for (unsigned by = 0; by < 2; ++by) {
                for (unsigned bx = 0; bx < 2; ++bx) {
                    // The neighbours were gathered once for the whole 8x8 square, so each 4x4
                    // block takes its mean from outside the macroblock and not from a block filled
                    // a moment earlier.
                    fill(origin + by * 4 * stride + bx * 4, stride, 4, 4, chroma_dc(n, bx, by));
                }
            }
            return {};
        case kHorizontalChroma:
            if (!n.has_left) return Err(H264Error::UnavailableNeighbour);
            predict_horizontal(origin, stride, n, 8);
            return {};
        case kVerticalChroma:
            if (!n.has_above) return Err(H264Error::UnavailableNeighbour);
            predict_vertical(origin, stride, n, 8);
            return {};
        case kPlaneChroma:
            if (!n.has_above || !n.has_left) return Err(H264Error::UnavailableNeighbour);
            predict_plane(origin, stride, n, 8, 34);
            return {};
        default: return Err(H264Error::InvalidMbType);
    }
}

}  // namespace tavrinel::sw::h264
