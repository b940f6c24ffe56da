#include "codec/avc.hpp"

#include "codec/annex_b.hpp"
#include "core/byte_reader.hpp"
#include "codec/length_prefixed.hpp"
#include "codec/nal_header.hpp"
#include "codec/parameter_set_fields.hpp"
#include "codec/record_writer.hpp"
#include "codec/sized_unit.hpp"

namespace tavrinel::codec {

namespace {

// Baseline, Main and Extended records end after the PPS; every other profile needs the chroma and
// bit-depth fields after it.
bool takes_format_extension(std::uint8_t profile_indication) {
    return profile_indication != 66 && profile_indication != 77 && profile_indication != 88;
}

// configurationVersion 1, profile/compatibility/level from the SPS, 4-byte lengths, one SPS and
// one PPS; then, for the profiles that take it, the SPS's chroma format and bit depths and no SPS
// extension units. An SPS whose format fields cannot be read gets no extension.
Bytes build_avcc(std::span<const std::uint8_t> sps, std::span<const std::uint8_t> pps) {
    const bool has_profile = sps.size() > 3;
    std::optional<PictureFormat> format;
    if (has_profile && takes_format_extension(sps[1])) {
        format = avc_sps_picture_format(unescape_unit(sps));
    }
    RecordWriter record(sps.size() + pps.size() + 11 + (format ? 4 : 0));
    record.put({1});
    if (has_profile) {
        record.put(sps.subspan(1, 3));
    } else {
        record.put({0x42, 0x00, 0x1E});  // Baseline, level 3.0
    }
    record.put({0xFF, 0xE1});
    record.put_sized_unit(sps);
    record.put({1});
    record.put_sized_unit(pps);
    if (format) {
        record.put({static_cast<std::uint8_t>(0xFC | format->chroma_format_idc),
                    static_cast<std::uint8_t>(0xF8 | format->bit_depth_luma_minus8),
                    static_cast<std::uint8_t>(0xF8 | format->bit_depth_chroma_minus8), 0x00});
    }
    return record.finish();
}

}  // namespace

ConvertedPayload avc_annex_b_to_length_prefixed(std::span<const std::uint8_t> access_unit) {
    if (!starts_with_annex_b(access_unit)) return {Bytes::copy_of(access_unit), std::nullopt};
    std::optional<std::span<const std::uint8_t>> sps;  // the last of each wins
    std::optional<std::span<const std::uint8_t>> pps;
    auto payload = annex_b_to_length_prefixed_units(access_unit, [&](auto unit) {
        if (avc_nal_type(unit[0]) == kAvcSps) sps = unit;
        if (avc_nal_type(unit[0]) == kAvcPps) pps = unit;
        return true;
    });
    if (!payload) return {Bytes::copy_of(access_unit), std::nullopt};
    ConvertedPayload converted{Bytes::adopt(std::move(*payload)), std::nullopt};
    if (sps && pps && fits_sized_unit(*sps) && fits_sized_unit(*pps)) {
        converted.config = build_avcc(*sps, *pps);
    }
    return converted;
}

std::optional<AvcConfig> parse_avcc(std::span<const std::uint8_t> record) {
    if (record.size() < 7 || record[0] != 1) return std::nullopt;
    AvcConfig config;
    config.nal_length_size = static_cast<std::uint8_t>((record[4] & 3) + 1);
    ByteReader cursor(record.subspan(5));
    const std::uint8_t sps_count = *cursor.u8() & 0x1F;
    if (!read_sized_units(cursor, sps_count, &config.sps)) return std::nullopt;
    const auto pps_count = cursor.u8();
    if (!pps_count || !read_sized_units(cursor, *pps_count, &config.pps)) return std::nullopt;
    return config;
}

Bytes avc_parameter_sets_to_annex_b(const AvcConfig& config) {
    return units_to_annex_b({config.sps, config.pps});
}

}  // namespace tavrinel::codec
