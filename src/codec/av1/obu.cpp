#include "codec/av1/obu.hpp"

namespace tavrinel::codec::av1 {

namespace {

constexpr std::size_t kMaxLeb128Bytes = 8;

Av1SyntaxError body_error(ObuBodyError error) {
    if (error == ObuBodyError::SizeTooLong) {
        return Av1SyntaxError::unsupported("leb128 value exceeds the AV1 spec's own 8-byte cap");
    }
    return h264::H264Error::Truncated;
}

}  // namespace

ObuKind obu_kind(std::uint8_t obu_type) {
    switch (obu_type) {
        case 1: return ObuKind::SequenceHeader;
        case 2: return ObuKind::TemporalDelimiter;
        case 3: return ObuKind::FrameHeader;
        case 4: return ObuKind::TileGroup;
        case 5: return ObuKind::Metadata;
        case 6: return ObuKind::Frame;
        case 7: return ObuKind::RedundantFrameHeader;
        case 8: return ObuKind::TileList;
        case 15: return ObuKind::Padding;
        default: return ObuKind::Reserved;
    }
}

Result<std::uint64_t, ObuBodyError> read_leb128(ByteReader& cursor) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kMaxLeb128Bytes; ++i) {
        const auto byte = cursor.u8();
        if (!byte) return Err(ObuBodyError::Truncated);
        value |= std::uint64_t{*byte & 0x7Fu} << (7 * i);
        if ((*byte & 0x80) == 0) return value;
    }
    return Err(ObuBodyError::SizeTooLong);
}

void write_leb128(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

Result<std::span<const std::uint8_t>, ObuBodyError> read_obu_body(ByteReader& cursor,
                                                                 std::uint8_t header) {
    if ((header & kObuExtensionFlag) != 0 && !cursor.u8()) return Err(ObuBodyError::Truncated);
    if ((header & kObuHasSizeField) == 0) return cursor.rest();
    const auto size = read_leb128(cursor);
    if (!size) return Err(size.error());
    const auto payload = cursor.take(*size);
    if (!payload) return Err(ObuBodyError::Truncated);
    return *payload;
}

Result<std::vector<Obu>, Av1SyntaxError> parse_obu_header(std::span<const std::uint8_t> data) {
    std::vector<Obu> obus;
    ByteReader cursor(data);
    while (cursor.remaining() > 0) {
        const std::uint8_t header = *cursor.u8();
        if ((header & kObuForbiddenBit) != 0) {
            return Err(Av1SyntaxError::unsupported("obu_forbidden_bit != 0"));
        }
        if ((header & kObuExtensionFlag) != 0) {
            return Err(Av1SyntaxError::unsupported(
                "obu_extension_flag != 0 (temporal/spatial scalability) is not supported"));
        }
        const auto payload = read_obu_body(cursor, header);
        if (!payload) return Err(body_error(payload.error()));
        const std::uint8_t type = obu_type_of(header);
        obus.push_back(Obu{*payload, obu_kind(type), type});
    }
    return obus;
}

}  // namespace tavrinel::codec::av1
