#pragma once
// H.264 between Annex B and the length-prefixed form with an avcC decoder configuration record.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/converted_payload.hpp"
#include "core/bytes.hpp"

namespace tavrinel::codec {

// The parameter sets of an avcC record, in record order.
struct AvcConfig {
    std::vector<Bytes> sps;
    std::vector<Bytes> pps;
    std::uint8_t nal_length_size = 4;  // 1 to 4
};

// One access unit from Annex B to 4-byte length prefixes, every unit kept (delimiters, SEI and
// parameter sets included). The config is an avcC built from the last SPS and PPS of the access
// unit, when it has both and each fits a 16-bit length; for profiles other than Baseline, Main
// and Extended it ends with the chroma format and bit depths the SPS declares. Input that does not
// begin with a start code comes back as a copy, without config; so does an access unit holding a
// unit too long for a 4-byte length (4 GiB or more).
ConvertedPayload avc_annex_b_to_length_prefixed(std::span<const std::uint8_t> access_unit);

// None when the record is shorter than 7 bytes, is not version 1, or a listed parameter set does
// not fit in it. Bytes after the last PPS (the high-profile extension) are not read.
std::optional<AvcConfig> parse_avcc(std::span<const std::uint8_t> record);

// Every SPS, then every PPS, each behind 00 00 00 01.
Bytes avc_parameter_sets_to_annex_b(const AvcConfig& config);

}  // namespace tavrinel::codec
