#include "codec/h264/h264_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::codec::h264 {

std::string_view message(H264Error error) {
    switch (error) {
        case H264Error::Truncated: return "truncated H.264 bitstream data";
        case H264Error::NoStartCode: return "no Annex-B start code found";
        case H264Error::AvccLengthOverrun: return "AVCC NAL unit length exceeds remaining data";
        case H264Error::InvalidAvccLengthSize: return "invalid AVCC NAL length size";
        case H264Error::ExpGolombOutOfRange: return "exponential-Golomb value out of range";
        case H264Error::FieldOverflow: return "parsed field value overflowed its target range";
        case H264Error::InvalidChromaFormatIdc: return "invalid SPS chroma_format_idc value";
        case H264Error::UnsupportedSliceGroups:
            return "PPS slice groups other than one are not supported";
        case H264Error::UnsupportedCabac:
            return "CABAC entropy coding is not supported (CAVLC only)";
        case H264Error::UnsupportedSliceType: return "only I-slices are supported for pixel decode";
        case H264Error::UnsupportedPocType: return "only pic_order_cnt_type 0 is supported";
        case H264Error::UnsupportedFieldCoding: return "field-coded pictures are not supported";
        case H264Error::UnsupportedChromaFormat: return "only 4:2:0 chroma format is supported";
        case H264Error::UnsupportedMultiSlice:
            return "multi-slice pictures are not supported (one slice must cover the whole "
                   "picture)";
        case H264Error::InvalidMbType: return "invalid I-slice mb_type value";
        case H264Error::UnsupportedINxN: return "I_NxN macroblock reconstruction is not supported yet";
        case H264Error::InvalidCavlcCodeword: return "invalid CAVLC codeword";
        case H264Error::UnavailableNeighbour:
            return "intra prediction mode requires an unavailable neighbouring macroblock";
        case H264Error::UnsupportedBitDepth: return "only 8-bit samples are supported";
        case H264Error::UnsupportedScalingMatrix:
            return "scaling matrices are not supported (flat scaling only)";
        case H264Error::UnsupportedDeblocking:
            return "the deblocking filter is not supported (it must be disabled in every slice)";
    }
    raise_fault("H264Error outside its kinds");
}

}  // namespace tavrinel::codec::h264
