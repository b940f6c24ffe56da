/*
 * Cuts a byte buffer into NAL units and turns one unit into its header fields and RBSP. Splitting
 * comes first, on the bytes as stored, because start codes and length prefixes count the emulation
 * prevention bytes that parse_nal_unit then removes. Both splitters return views into the caller's
 * buffer, which must outlive them. They can yield empty units, which parse_nal_unit rejects as
 * Truncated.
 */
#include "codec/h264/nal_unit.hpp"

#include "codec/annex_b.hpp"
#include "codec/nal_header.hpp"
#include "codec/parameter_set_fields.hpp"

namespace tavrinel::codec::h264 {

NalKind nal_kind(std::uint8_t nal_unit_type) {
    switch (nal_unit_type) {
        case 1: return NalKind::NonIdrSlice;
        case 2:
        case 3:
        case 4: return NalKind::DataPartition;
        case 5: return NalKind::IdrSlice;
        case 6: return NalKind::Sei;
        case 7: return NalKind::Sps;
        case 8: return NalKind::Pps;
        case 9: return NalKind::AccessUnitDelimiter;
        case 10: return NalKind::EndOfSequence;
        case 11: return NalKind::EndOfStream;
        case 12: return NalKind::FillerData;
        default: return NalKind::Other;
    }
}

Result<NalUnit, H264Error> parse_nal_unit(std::span<const std::uint8_t> unit) {
    if (unit.empty()) return Err(H264Error::Truncated);
    NalUnit nal;
    nal.nal_unit_type = avc_nal_type(unit[0]);
    // The mask drops forbidden_zero_bit: 0x65 and 0xE5 both give 3.
    nal.nal_ref_idc = (unit[0] >> 5) & 3;
    nal.kind = nal_kind(nal.nal_unit_type);
    nal.payload = Bytes::adopt(unescape_unit(unit.subspan(1)));
    return nal;
}

Result<std::vector<std::span<const std::uint8_t>>, H264Error> split_annex_b(
    std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kCodeLength = 3;
    // Where each 00 00 01 begins (a 4-byte code's leading zero belongs to the unit before it,
    // whose trailing zeros are cut off below).
    std::vector<std::size_t> codes;
    std::size_t from = 0;
    while (from < bytes.size()) {
        const auto code = find_start_code(bytes.subspan(from));
        if (!code) break;
        // Counting back from the match's end finds the 00 00 01 for either code length: in 00 00
        // 00 01 65 the match ends at 4, so the code begins at 1.
        const std::size_t at = from + code->end() - kCodeLength;
        codes.push_back(at);
        from = at + kCodeLength;
    }
    if (codes.empty()) return Err(H264Error::NoStartCode);
    std::vector<std::span<const std::uint8_t>> units;
    units.reserve(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::size_t begin = codes[i] + kCodeLength;
        // In 00 00 01 09 F0 00 00 00 01 65 the codes begin at 0 and 6, so the first unit spans 3
        // to 6 and trims to 09 F0.
        std::size_t end = i + 1 < codes.size() ? codes[i + 1] : bytes.size();
        while (end > begin && bytes[end - 1] == 0) --end;
        units.push_back(bytes.subspan(begin, end - begin));
    }
    return units;
}

Result<std::vector<std::span<const std::uint8_t>>, H264Error> split_avcc(
    std::span<const std::uint8_t> bytes, std::uint8_t length_size) {
    if (length_size < 1 || length_size > 4) return Err(H264Error::InvalidAvccLengthSize);
    std::vector<std::span<const std::uint8_t>> units;
    std::size_t at = 0;
    // Empty input gives an empty list here, while split_annex_b answers NoStartCode.
    while (at < bytes.size()) {
        if (bytes.size() - at < length_size) return Err(H264Error::AvccLengthOverrun);
        std::uint64_t length = 0;
        for (std::uint8_t i = 0; i < length_size; ++i) length = (length << 8) | bytes[at + i];
        at += length_size;
        // Comparing with the bytes left, not adding length to at, cannot wrap, since at never
        // passes the end.
        if (length > bytes.size() - at) return Err(H264Error::AvccLengthOverrun);
        units.push_back(bytes.subspan(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
    return units;
}

}  // namespace tavrinel::codec::h264
