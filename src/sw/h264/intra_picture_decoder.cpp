/*
 * Decodes a single-slice intra picture of I_PCM and Intra 16x16 macroblocks into a cropped,
 * tightly packed 4:2:0 frame. Unsupported streams and sizes are refused before the planes and
 * output are allocated. Macroblocks are then decoded in raster order into working planes, with the
 * luma quantiser carried from one to the next. At the end of each macroblock row, the visible
 * lines are copied out before the planes move on, because the same plane area serves the next row.
 * The frame is handed over only after the last macroblock, so an error yields no partial picture.
 */
#include "sw/h264/intra_picture_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "codec/h264/h264_slice_header.hpp"
#include "codec/h264/read_macros.hpp"
#include "sw/h264/intra_picture_planes.hpp"
#include "sw/h264/intra_prediction.hpp"
#include "sw/h264/reconstruction.hpp"

namespace tavrinel::sw::h264 {

using codec::h264::BitReader;
using codec::h264::H264Error;
using codec::h264::H264Pps;
using codec::h264::H264Sps;

namespace {

constexpr std::uint32_t kMbTypeINxN = 0;
constexpr std::uint32_t kMbTypeIPcm = 25;
constexpr std::uint32_t kMaxChromaPredMode = 3;
constexpr int kQpRange = 52;
constexpr int kMaxQp = 51;

// QPc for qPI 30 to 51; below 30 it equals qPI.
constexpr std::array<std::uint8_t, 22> kChromaQpAbove29 = {29, 30, 31, 32, 32, 33, 34, 34,
                                                           35, 35, 36, 36, 37, 37, 37, 38,
                                                           38, 38, 39, 39, 39, 39};

int chroma_qp(int qp, std::int32_t offset) {
    // The sum is formed in 64 bits so that no offset can overflow it before the clamp. With qp 28
    // and offset 4, qPI is 32 and the table gives 31.
    const auto qpi = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{qp} + offset, 0, kMaxQp));
    return qpi < 30 ? qpi : kChromaQpAbove29[static_cast<unsigned>(qpi - 30)];
}

// I_PCM: byte-aligned raw samples, 256 luma and 64 of each chroma plane.
Status<H264Error> read_pcm(BitReader& reader, IntraPicturePlanes& planes,
                           const MacroblockPosition& mb) {
    constexpr std::uint64_t kPcmBytes = 256 + 2 * 64;
    reader.align_to_byte();
    // The whole macroblock is checked at once, since the copies below read through a raw pointer
    // and bypass the reader's own bounds.
    if (reader.bits_left() < kPcmBytes * 8) return Err(reader.truncate());
    const std::uint8_t* samples = reader.data().data() + reader.position() / 8;
    // The source pointer is captured by reference and keeps advancing, so the order of the three
    // calls must match the stream: luma, Cb, Cr.
    const auto copy = [&](std::uint8_t* origin, std::size_t stride, unsigned size) {
        for (unsigned row = 0; row < size; ++row, samples += size) {
            std::memcpy(origin + row * stride, samples, size);
        }
    };
    copy(planes.luma_at(mb), planes.luma_stride(), 16);
    copy(planes.chroma_at(false, mb), planes.chroma_stride(), 8);
    copy(planes.chroma_at(true, mb), planes.chroma_stride(), 8);
    reader.skip(kPcmBytes * 8);
    // The flag alone makes neighbours see 16 coefficients per block; the individual counts stay
    // zero.
    planes.counts[mb.address] = MacroblockCounts{};
    planes.counts[mb.address].pcm = 1;
    return {};
}

// qp is the running luma value that the next qp_delta applies to. An I_PCM macroblock leaves it
// unchanged.
struct Quantisers {
    int qp = 0;
    std::int32_t cb_offset = 0;
    std::int32_t cr_offset = 0;
};

Status<H264Error> decode_intra_16x16(BitReader& reader, IntraPicturePlanes& planes,
                                     const MacroblockPosition& mb, std::uint32_t mb_type,
                                     Quantisers& quantisers) {
    // Types 1 to 24 pack three fields. For type 18, 17 % 4 gives prediction mode 1, 17 / 4 % 3
    // gives chroma pattern 1, and being at least 13 it has luma coefficients in all four
    // quadrants.
    const unsigned pred_mode = (mb_type - 1) % 4;
    const unsigned cbp_chroma = ((mb_type - 1) / 4) % 3;
    const unsigned cbp_luma = mb_type >= 13 ? 15 : 0;
    std::uint32_t chroma_pred_mode = 0;
    TAV_H264_READ(chroma_pred_mode, reader.read_ue());
    if (chroma_pred_mode > kMaxChromaPredMode) return Err(H264Error::InvalidMbType);
    std::int32_t qp_delta = 0;
    TAV_H264_READ(qp_delta, reader.read_se());
    std::int32_t qp = 0;
    if (__builtin_add_overflow(quantisers.qp, qp_delta, &qp)) return Err(H264Error::FieldOverflow);
    // The quantiser wraps within 0 to 51: 50 + 5 gives 3. The remainder of a negative sum is
    // negative in C++, so 2 - 5 = -3 needs 52 added to give 49.
    qp %= kQpRange;
    if (qp < 0) qp += kQpRange;
    quantisers.qp = qp;
    // The prediction has to be in the plane before the residual is added to it. It also reads
    // neighbouring samples, so earlier macroblocks must be finished.
    TAV_H264_CHECK(predict_intra_16x16(planes.luma_at(mb), planes.luma_stride(), mb, pred_mode));
    TAV_H264_CHECK(reconstruct_luma(reader, planes, mb, qp, cbp_luma));
    const std::array<int, 2> qpc = {chroma_qp(qp, quantisers.cb_offset),
                                    chroma_qp(qp, quantisers.cr_offset)};
    return reconstruct_chroma(reader, planes, mb, chroma_pred_mode, cbp_chroma, qpc);
}

// The frame being filled: the window of the decoded rows the SPS's cropping leaves, Y then U
// then V tightly packed.
class CroppedOutput {
public:
    // Keeps a reference to the SPS, which must outlive this object. The chroma sizes round up, so
    // an odd display size keeps its last chroma column or row.
    CroppedOutput(const H264Sps& sps)
        : sps_(sps),
          width_(sps.display_width),
          height_(sps.display_height),
          chroma_width_((width_ + 1) / 2),
          chroma_height_((height_ + 1) / 2),
          bytes_(width_ * height_ + 2 * chroma_width_ * chroma_height_) {}

    // The lines of macroblock row `row` that fall in the window.
    void take_row(IntraPicturePlanes& planes, std::uint32_t row) {
        // Reading starts one line into the plane for each row, so this must run before next_row
        // reuses the area.
        copy_lines(planes.luma.data() + planes.luma_stride(), planes.luma_stride(), 16 * row, 16,
                   sps_.crop_left, sps_.crop_top, width_, height_, bytes_.data());
        std::uint8_t* const cb_out = bytes_.data() + width_ * height_;
        std::uint8_t* const cr_out = cb_out + chroma_width_ * chroma_height_;
        for (const auto& [plane, out] : {std::pair{&planes.cb, cb_out}, std::pair{&planes.cr, cr_out}}) {
            // Chroma has half the resolution, so the row position and the crop offsets are halved
            // too.
            copy_lines(plane->data() + planes.chroma_stride(), planes.chroma_stride(), 8 * row, 8,
                       sps_.crop_left / 2, sps_.crop_top / 2, chroma_width_, chroma_height_, out);
        }
    }

    // Callable only on an rvalue, because it moves the pixel buffer out and leaves the object
    // spent.
    VideoFrame frame() && {
        VideoFrame frame;
        frame.width = sps_.display_width;
        frame.height = sps_.display_height;
        frame.pixel_format = PixelFormat::Yuv420Planar;
        frame.storage = Bytes::adopt(std::move(bytes_));
        return frame;
    }

private:
    // Lines first_line to first_line + count - 1 of a plane (given from first_line on), where
    // they lie in the window of width x height at (left, top).
    static void copy_lines(const std::uint8_t* lines, std::size_t stride, std::size_t first_line,
                           std::size_t count, std::size_t left, std::size_t top,
                           std::size_t width, std::size_t height, std::uint8_t* out) {
        if (width == 0) return;  // a crop that leaves nothing
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t line = first_line + i;
            if (line < top || line - top >= height) continue;
            // window_fits has already ensured that left + width stays within the decoded luma
            // width.
            std::memcpy(out + (line - top) * width, lines + i * stride + left, width);
        }
    }

    const H264Sps& sps_;
    std::size_t width_;
    std::size_t height_;
    std::size_t chroma_width_;
    std::size_t chroma_height_;
    // Declared last because members are initialised in declaration order and its size is computed
    // from the ones above.
    std::vector<std::uint8_t> bytes_;
};

// The window must lie inside the decoded picture.
bool window_fits(const H264Sps& sps) {
    // The sums and products are 64-bit, so large header values cannot wrap into an apparent fit. A
    // height of 1080 with no top crop fits 68 macroblock rows, which give 1088 lines.
    return std::uint64_t{sps.crop_left} + sps.display_width <= 16 * std::uint64_t{sps.pic_width_in_mbs} &&
           std::uint64_t{sps.crop_top} + sps.display_height <= 16 * std::uint64_t{sps.frame_height_in_mbs};
}

}  // namespace

Result<VideoFrame, H264Error> decode_intra_picture(const H264Sps& sps, const H264Pps& pps,
                                                   const codec::h264::NalUnit& slice) {
    if (pps.entropy_coding_mode_flag) return Err(H264Error::UnsupportedCabac);
    if (sps.chroma_format_idc != 1) return Err(H264Error::UnsupportedChromaFormat);
    BitReader reader(slice.payload);
    const auto header =
        codec::h264::H264SliceHeader::parse(reader, sps, pps, slice.kind, slice.nal_ref_idc);
    if (!header) return Err(header.error());
    if (header->first_mb_in_slice != 0) return Err(H264Error::UnsupportedMultiSlice);
    // Widened before multiplying, so the limit below is tested against the true product.
    const std::uint64_t macroblocks = std::uint64_t{sps.pic_width_in_mbs} * sps.frame_height_in_mbs;
    if (macroblocks == 0 || macroblocks > codec::h264::kMaxPictureMacroblocks || !window_fits(sps)) {
        return Err(H264Error::FieldOverflow);
    }
    // Every macroblock takes at least one bit: a slice too short to cover the picture is refused
    // before its size drives any allocation.
    if (reader.bits_left() < macroblocks) return Err(H264Error::Truncated);
    Quantisers quantisers{0, pps.chroma_qp_index_offset, pps.second_chroma_qp_index_offset};
    // The starting quantiser comes from two parsed values, so their sum is checked for overflow.
    // It is brought into 0 to 51 when the first Intra 16x16 macroblock applies its delta.
    if (__builtin_add_overflow(pps.pic_init_qp, header->slice_qp_delta, &quantisers.qp)) {
        return Err(H264Error::FieldOverflow);
    }
    IntraPicturePlanes planes(sps.pic_width_in_mbs, sps.frame_height_in_mbs);
    CroppedOutput output(sps);
    const std::uint64_t stop_bit = codec::h264::rbsp_stop_bit(slice.payload);
    for (std::uint32_t address = 0; address < macroblocks; ++address) {
        // A slice whose data ends before the picture does is one of several slices.
        if (address > 0 && reader.position() >= stop_bit) return Err(H264Error::UnsupportedMultiSlice);
        const MacroblockPosition mb{address, address % planes.width_in_mbs,
                                    address / planes.width_in_mbs};
        std::uint32_t mb_type = 0;
        TAV_H264_READ(mb_type, reader.read_ue());
        if (mb_type == kMbTypeINxN) return Err(H264Error::UnsupportedINxN);
        if (mb_type > kMbTypeIPcm) return Err(H264Error::InvalidMbType);
        if (mb_type == kMbTypeIPcm) {
            TAV_H264_CHECK(read_pcm(reader, planes, mb));
        } else {
            TAV_H264_CHECK(decode_intra_16x16(reader, planes, mb, mb_type, quantisers));
        }
        // The last macroblock of a row completes its lines. They are copied out first, and only
        // then do the planes advance.
        if (mb.x + 1 == planes.width_in_mbs) {
            output.take_row(planes, mb.y);
            planes.next_row();
        }
    }
    return std::move(output).frame();
}

}  // namespace tavrinel::sw::h264
