#pragma once
// HEVC between Annex B and the length-prefixed form with an hvcC decoder configuration record.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/converted_payload.hpp"
#include "core/bytes.hpp"

namespace tavrinel::codec {

// The parameter sets of an hvcC record, in record order.
struct HevcConfig {
    std::vector<Bytes> vps;
    std::vector<Bytes> sps;
    std::vector<Bytes> pps;
    std::uint8_t nal_length_size = 4;  // 1 to 4
};

// One access unit from Annex B to 4-byte length prefixes; units shorter than the 2-byte NAL
// header are dropped, every other unit is kept. The config is an hvcC built from the last VPS,
// SPS and PPS, when the access unit has all three and each fits a 16-bit length; it states the
// profile, chroma format and bit depths the SPS declares (4:2:0, 8 bits when the SPS cannot be
// read that far). Input that does not begin with a start code comes back as a copy, without
// config; so does an access unit holding a unit too long for a 4-byte length (4 GiB or more).
ConvertedPayload hevc_annex_b_to_length_prefixed(std::span<const std::uint8_t> access_unit);

// None when the record is shorter than 23 bytes, is not version 1, or an array or unit does not
// fit in it. Units of types other than VPS, SPS and PPS are read and dropped.
std::optional<HevcConfig> parse_hvcc(std::span<const std::uint8_t> record);

// Every VPS, then every SPS, then every PPS, each behind 00 00 00 01.
Bytes hevc_parameter_sets_to_annex_b(const HevcConfig& config);

}  // namespace tavrinel::codec
