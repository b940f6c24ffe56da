/*
 * Writes and reads PES headers with their 33-bit timestamps. build_pes_header fills a fixed array
 * with one or two encoded timestamps, while parse_pes checks a gathered packet's lengths before it
 * reads any timestamp and then hands the rest on as payload.
 */
#include "container/mpegts/pes.hpp"

#include <algorithm>

#include "core/byte_writer.hpp"

namespace tavrinel::container::mpegts {

namespace {

constexpr std::size_t kFixedHeaderSize = 9;  // start code, stream_id, length, two flag bytes
constexpr std::uint64_t kMaxPesPacketLength = 0xFFFF;

// The header bytes that PTS_DTS_flags call for.
std::size_t timestamp_bytes(std::uint8_t flags_byte) {
    // The two flags are the top bits, so comparing the whole byte ignores the six below. A DTS
    // flag without a PTS flag (0x40) counts as no timestamps.
    if (flags_byte >= 0xC0) return 10;
    if (flags_byte >= 0x80) return 5;
    return 0;
}

}  // namespace

std::array<std::uint8_t, 5> encode_pes_timestamp(std::uint8_t prefix, std::int64_t t) {
    const std::uint64_t v = static_cast<std::uint64_t>(t) & kTimestampMask;
    // The 33 bits go out as 3, 15 and 15, each group closed by a marker bit of 1. A negative t has
    // already wrapped: -1 becomes 0x1FFFFFFFF.
    return {
        static_cast<std::uint8_t>(prefix << 4 | ((v >> 29) & 0x0E) | 1),
        static_cast<std::uint8_t>(v >> 22),
        static_cast<std::uint8_t>(((v >> 14) & 0xFE) | 1),
        static_cast<std::uint8_t>(v >> 7),
        static_cast<std::uint8_t>(((v << 1) & 0xFE) | 1),
    };
}

std::uint64_t parse_pes_timestamp(std::span<const std::uint8_t, 5> b) {
    // Widened first, because a shift by 30 in a 32-bit int could overflow.
    const auto u = [](std::uint8_t byte) { return std::uint64_t{byte}; };
    return (u(b[0]) >> 1 & 7) << 30 | u(b[1]) << 22 | (u(b[2]) >> 1) << 15 | u(b[3]) << 7 |
           u(b[4]) >> 1;
}

PesHeader build_pes_header(std::uint8_t stream_id, std::uint64_t payload_length, std::int64_t pts,
                           bool has_dts, std::int64_t dts) {
    const std::uint8_t timestamps = has_dts ? 10 : 5;
    // The 3 counts the bytes after the length field: two of flags and the header data length. A
    // 1000-byte payload with only a PTS gives 1008; above 65527 bytes the field becomes 0.
    const std::uint64_t length = payload_length + 3 + timestamps;
    const std::uint64_t field = length > kMaxPesPacketLength ? 0 : length;

    PesHeader header;
    auto& b = header.bytes;
    b[0] = 0x00;
    b[1] = 0x00;
    b[2] = 0x01;
    b[3] = stream_id;
    store_be(b, 4, field, 2);
    b[6] = 0x80;
    b[7] = has_dts ? 0xC0 : 0x80;
    b[8] = timestamps;
    const auto pts_bytes = encode_pes_timestamp(has_dts ? 0x3 : 0x2, pts);
    std::copy(pts_bytes.begin(), pts_bytes.end(), b.begin() + 9);
    if (has_dts) {
        const auto dts_bytes = encode_pes_timestamp(0x1, dts);
        std::copy(dts_bytes.begin(), dts_bytes.end(), b.begin() + 14);
    }
    header.size = kFixedHeaderSize + timestamps;
    return header;
}

Result<TsPesPacket, TsError> parse_pes(std::uint16_t pid, std::vector<std::uint8_t>&& bytes,
                                       bool random_access) {
    if (bytes.size() < kFixedHeaderSize || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1) {
        return Err(TsError::bad_pes_start_code());
    }
    const std::size_t header_data_length = bytes[8];
    const std::size_t needed = timestamp_bytes(bytes[7]);
    const std::size_t payload_at = kFixedHeaderSize + header_data_length;
    // A header data length above what the timestamps need is accepted, and the extra bytes are
    // skipped. This check also keeps the fixed subspans below within the buffer.
    if (header_data_length < needed || payload_at > bytes.size()) {
        return Err(TsError::bad_pes_header());
    }

    TsPesPacket packet;
    packet.pid = pid;
    packet.keyframe = random_access;
    const std::span<const std::uint8_t> fields(bytes);
    if (needed >= 5) packet.pts = parse_pes_timestamp(fields.subspan<9, 5>());
    if (needed == 10) packet.dts = parse_pes_timestamp(fields.subspan<14, 5>());
    // Taken before the move empties bytes; it is 0 when the header fills the whole packet.
    const std::size_t payload_size = bytes.size() - payload_at;
    packet.payload = Bytes::adopt(std::move(bytes)).slice(payload_at, payload_size);
    return packet;
}

}  // namespace tavrinel::container::mpegts
