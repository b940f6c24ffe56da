#pragma once
// PES packets: the header the writer puts in front of each access unit, and the reader's view of
// a gathered PES packet. Timestamps are 33-bit values in 90 kHz units.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/mpegts/ts_error.hpp"
#include "core/bytes.hpp"
#include "core/result.hpp"

namespace tavrinel::container::mpegts {

inline constexpr std::uint64_t kTimestampMask = (std::uint64_t{1} << 33) - 1;

// Five bytes: the 4-bit prefix, then t modulo 2^33 split by marker bits.
std::array<std::uint8_t, 5> encode_pes_timestamp(std::uint8_t prefix, std::int64_t t);

// The 33-bit value; the prefix and marker bits are not examined.
std::uint64_t parse_pes_timestamp(std::span<const std::uint8_t, 5> bytes);

struct PesHeader {
    std::array<std::uint8_t, 19> bytes{};
    std::size_t size = 0;  // 14 with a PTS only, 19 with a DTS as well

    std::span<const std::uint8_t> span() const { return std::span(bytes).first(size); }
};

// The header of a PES packet carrying payload_length bytes; PES_packet_length is 0 when the
// packet is longer than the field can say.
PesHeader build_pes_header(std::uint8_t stream_id, std::uint64_t payload_length, std::int64_t pts,
                           bool has_dts, std::int64_t dts);

struct TsPesPacket {
    std::uint64_t pts = 0;             // 0 when the header carries none
    std::optional<std::uint64_t> dts;  // only when the header carries both
    Bytes payload;                     // after the PES header
    std::uint16_t pid = 0;
    bool keyframe = false;  // the random_access_indicator of the packet that started it

    friend bool operator==(const TsPesPacket&, const TsPesPacket&) = default;
};

// A gathered PES packet; its bytes become the payload's storage without a copy.
Result<TsPesPacket, TsError> parse_pes(std::uint16_t pid, std::vector<std::uint8_t>&& bytes,
                                       bool random_access);

}  // namespace tavrinel::container::mpegts
