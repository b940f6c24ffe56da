#include "codec/hevc.hpp"

#include <array>

#include "codec/annex_b.hpp"
#include "core/byte_reader.hpp"
#include "codec/length_prefixed.hpp"
#include "codec/nal_header.hpp"
#include "codec/parameter_set_fields.hpp"
#include "codec/record_writer.hpp"
#include "codec/sized_unit.hpp"

namespace tavrinel::codec {

namespace {


// The general profile and level fields end at byte 14 of the SPS (NAL header included).
constexpr std::size_t kSpsProfileEnd = 15;

// The record's bit-depth fields hold 3 bits: a 16-bit stream cannot be stated and keeps the
// defaults.
constexpr std::uint8_t kMaxRecordBitDepthMinus8 = 7;


// The SPS's chroma format and bit depths, or 4:2:0, 8 bits when they cannot be read or stated.
PictureFormat record_format(std::span<const std::uint8_t> unescaped_sps) {
    const auto format = hevc_sps_picture_format(unescaped_sps);
    if (!format || format->bit_depth_luma_minus8 > kMaxRecordBitDepthMinus8 ||
        format->bit_depth_chroma_minus8 > kMaxRecordBitDepthMinus8) {
        return PictureFormat{};
    }
    return *format;
}

// General profile fields, chroma format and bit depths from the SPS with emulation prevention
// removed; no segmentation or parallelism stated, no frame rate, 4-byte lengths; one array per
// parameter set, each complete.
Bytes build_hvcc(std::span<const std::uint8_t> vps, std::span<const std::uint8_t> sps,
                 std::span<const std::uint8_t> pps) {
    const std::vector<std::uint8_t> unescaped = unescape_unit(sps);
    const PictureFormat format = record_format(unescaped);
    RecordWriter record(vps.size() + sps.size() + pps.size() + 38);
    record.put({1});
    if (unescaped.size() >= kSpsProfileEnd) {
        record.put(std::span(unescaped).subspan(3, kSpsProfileEnd - 3));
    } else {
        record.put(std::array<std::uint8_t, kSpsProfileEnd - 3>{});
    }
    record.put({0xF0, 0x00, 0xFC});  // min_spatial_segmentation_idc 0, parallelismType 0
    record.put({static_cast<std::uint8_t>(0xFC | format.chroma_format_idc),
                static_cast<std::uint8_t>(0xF8 | format.bit_depth_luma_minus8),
                static_cast<std::uint8_t>(0xF8 | format.bit_depth_chroma_minus8)});
    record.put({0x00, 0x00});  // avgFrameRate
    // numTemporalLayers = sps_max_sub_layers_minus1 + 1, temporalIdNested, lengthSizeMinusOne 3.
    record.put({unescaped.size() >= 3 ? static_cast<std::uint8_t>((unescaped[2] * 4 + 11) & 0x3F)
                                      : std::uint8_t{0x0B}});
    record.put({3});
    const std::uint8_t array_types[3] = {0x80 | kHevcVps, 0x80 | kHevcSps, 0x80 | kHevcPps};
    const std::span<const std::uint8_t> units[3] = {vps, sps, pps};
    for (std::size_t i = 0; i < 3; ++i) {
        record.put({array_types[i], 0x00, 0x01});
        record.put_sized_unit(units[i]);
    }
    return record.finish();
}

}  // namespace

ConvertedPayload hevc_annex_b_to_length_prefixed(std::span<const std::uint8_t> access_unit) {
    if (!starts_with_annex_b(access_unit)) return {Bytes::copy_of(access_unit), std::nullopt};
    std::optional<std::span<const std::uint8_t>> vps;  // the last of each wins
    std::optional<std::span<const std::uint8_t>> sps;
    std::optional<std::span<const std::uint8_t>> pps;
    auto payload = annex_b_to_length_prefixed_units(access_unit, [&](auto unit) {
        if (unit.size() < 2) return false;
        if (hevc_nal_type(unit[0]) == kHevcVps) vps = unit;
        if (hevc_nal_type(unit[0]) == kHevcSps) sps = unit;
        if (hevc_nal_type(unit[0]) == kHevcPps) pps = unit;
        return true;
    });
    if (!payload) return {Bytes::copy_of(access_unit), std::nullopt};
    ConvertedPayload converted{Bytes::adopt(std::move(*payload)), std::nullopt};
    if (vps && sps && pps && fits_sized_unit(*vps) && fits_sized_unit(*sps) &&
        fits_sized_unit(*pps)) {
        converted.config = build_hvcc(*vps, *sps, *pps);
    }
    return converted;
}

std::optional<HevcConfig> parse_hvcc(std::span<const std::uint8_t> record) {
    if (record.size() < 23 || record[0] != 1) return std::nullopt;
    HevcConfig config;
    config.nal_length_size = static_cast<std::uint8_t>((record[21] & 3) + 1);
    ByteReader cursor(record.subspan(22));
    const std::uint8_t arrays = *cursor.u8();
    for (std::uint8_t i = 0; i < arrays; ++i) {
        const auto type = cursor.u8();
        const auto count = cursor.be16();
        if (!type || !count) return std::nullopt;
        std::vector<Bytes>* list = nullptr;  // other types are stepped over
        switch (*type & 0x3F) {
            case kHevcVps: list = &config.vps; break;
            case kHevcSps: list = &config.sps; break;
            case kHevcPps: list = &config.pps; break;
            default: break;
        }
        if (!read_sized_units(cursor, *count, list)) return std::nullopt;
    }
    return config;
}

Bytes hevc_parameter_sets_to_annex_b(const HevcConfig& config) {
    return units_to_annex_b({config.vps, config.sps, config.pps});
}

}  // namespace tavrinel::codec
