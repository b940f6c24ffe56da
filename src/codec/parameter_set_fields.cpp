#include "codec/parameter_set_fields.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/bit_cursor.hpp"
#include "codec/nal_header.hpp"

namespace tavrinel::codec {

namespace {

// A ue(v) code has at most 31 leading zeros; more cannot be a value of any field read here.
constexpr unsigned kMaxLeadingZeros = 31;

constexpr std::uint32_t kMaxChromaFormatIdc = 3;
constexpr std::uint32_t kAvcMaxSpsId = 31;
constexpr std::uint32_t kAvcMaxBitDepthMinus8 = 6;  // 14 bits
constexpr std::uint32_t kHevcMaxSpsId = 15;
constexpr std::uint32_t kHevcMaxBitDepthMinus8 = 8;  // 16 bits
constexpr std::uint32_t kHevcMaxSubLayersMinus1 = 6;
constexpr std::uint32_t kAvcMaxPpsId = 255;
constexpr std::uint32_t kHevcMaxPpsId = 63;

// Every id lies within this many bytes of a unit's start: the furthest, an HEVC SPS's behind six
// sub-layers' profile_tier_level, ends within 91 bytes, 137 with emulation prevention.
constexpr std::size_t kKeyBytes = 256;

// profile_space, tier, profile_idc, 32 compatibility flags and 48 constraint flags.
constexpr unsigned kHevcProfileBits = 88;
constexpr unsigned kHevcLevelBits = 8;

// H.264 profiles whose SPS carries chroma_format_idc and the bit depths; 144 is the first High
// 4:4:4 profile, since withdrawn, whose streams still carry them.
constexpr std::array<std::uint32_t, 14> kAvcProfilesWithFormat = {
    100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135, 144};

// None on a code longer than the longest allowed or cut short by the end of the SPS (the cursor's
// overrun is sticky, so every read after a cut answers none too).
std::optional<std::uint32_t> read_ue(BitCursor& bits) {
    unsigned leading_zeros = 0;
    while (!bits.flag()) {
        if (bits.overrun() || ++leading_zeros > kMaxLeadingZeros) return std::nullopt;
    }
    const std::uint32_t suffix = bits.bits(leading_zeros);
    if (bits.overrun()) return std::nullopt;
    return ((std::uint32_t{1} << leading_zeros) - 1) + suffix;
}

std::optional<std::uint32_t> read_ue_at_most(BitCursor& bits, std::uint32_t max) {
    const auto value = read_ue(bits);
    if (!value || *value > max) return std::nullopt;
    return value;
}

void skip_bits(BitCursor& bits, unsigned count) {
    while (count > 0) {
        const unsigned step = std::min(count, 32u);
        bits.bits(step);
        count -= step;
    }
}

// chroma_format_idc, and separate_colour_plane_flag behind a 3.
std::optional<std::uint32_t> read_chroma_format(BitCursor& bits) {
    const auto chroma_format_idc = read_ue_at_most(bits, kMaxChromaFormatIdc);
    if (chroma_format_idc == kMaxChromaFormatIdc) bits.flag();
    return chroma_format_idc;
}

std::optional<PictureFormat> read_bit_depths(BitCursor& bits, std::uint32_t chroma_format_idc,
                                             std::uint32_t max_minus8) {
    const auto luma = read_ue_at_most(bits, max_minus8);
    const auto chroma = read_ue_at_most(bits, max_minus8);
    if (!luma || !chroma) return std::nullopt;
    return PictureFormat{static_cast<std::uint8_t>(chroma_format_idc),
                         static_cast<std::uint8_t>(*luma), static_cast<std::uint8_t>(*chroma)};
}

// The general profile and level, then per sub-layer the presence flags, the padding to eight
// entries and whatever profile and level each flag announces.
void skip_profile_tier_level(BitCursor& bits, std::uint32_t max_sub_layers_minus1) {
    skip_bits(bits, kHevcProfileBits + kHevcLevelBits);
    std::array<bool, kHevcMaxSubLayersMinus1> profile_present{};
    std::array<bool, kHevcMaxSubLayersMinus1> level_present{};
    for (std::uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
        profile_present[i] = bits.flag();
        level_present[i] = bits.flag();
    }
    if (max_sub_layers_minus1 > 0) skip_bits(bits, 2 * (8 - max_sub_layers_minus1));
    for (std::uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
        if (profile_present[i]) skip_bits(bits, kHevcProfileBits);
        if (level_present[i]) skip_bits(bits, kHevcLevelBits);
    }
}

// The start of a unit, unescaped, as far as any id can lie.
std::vector<std::uint8_t> key_bytes(std::span<const std::uint8_t> unit) {
    return unescape_unit(unit.first(std::min(unit.size(), kKeyBytes)));
}

}  // namespace

std::vector<std::uint8_t> unescape_unit(std::span<const std::uint8_t> unit) {
    // A zero byte is never dropped, so "two zeros before it" needs no count carried along: a 03
    // goes exactly when the two bytes before it in the unit are zeros. Runs between such bytes
    // are copied whole.
    std::vector<std::uint8_t> out(unit.size());
    const std::uint8_t* const data = unit.data();
    std::size_t written = 0;
    std::size_t copied_to = 0;
    std::size_t at = 2;
    while (at < unit.size()) {
        const void* found = std::memchr(data + at, 3, unit.size() - at);
        if (found == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
        if (data[at - 1] == 0 && data[at - 2] == 0) {
            std::memcpy(out.data() + written, data + copied_to, at - copied_to);
            written += at - copied_to;
            copied_to = at + 1;
        }
        ++at;
    }
    if (copied_to < unit.size()) {
        std::memcpy(out.data() + written, data + copied_to, unit.size() - copied_to);
        written += unit.size() - copied_to;
    }
    out.resize(written);
    return out;
}

std::optional<PictureFormat> avc_sps_picture_format(std::span<const std::uint8_t> sps) {
    BitCursor bits(sps);
    bits.bits(8);  // NAL header
    const std::uint32_t profile_idc = bits.bits(8);
    bits.bits(16);  // constraint flags, level_idc
    if (!read_ue_at_most(bits, kAvcMaxSpsId)) return std::nullopt;
    if (std::find(kAvcProfilesWithFormat.begin(), kAvcProfilesWithFormat.end(), profile_idc) ==
        kAvcProfilesWithFormat.end()) {
        return PictureFormat{};
    }
    const auto chroma_format_idc = read_chroma_format(bits);
    if (!chroma_format_idc) return std::nullopt;
    return read_bit_depths(bits, *chroma_format_idc, kAvcMaxBitDepthMinus8);
}

std::optional<PictureFormat> hevc_sps_picture_format(std::span<const std::uint8_t> sps) {
    BitCursor bits(sps);
    bits.bits(16);  // NAL header
    bits.bits(4);   // sps_video_parameter_set_id
    const std::uint32_t max_sub_layers_minus1 = bits.bits(3);
    bits.flag();  // sps_temporal_id_nesting_flag
    if (max_sub_layers_minus1 > kHevcMaxSubLayersMinus1) return std::nullopt;
    skip_profile_tier_level(bits, max_sub_layers_minus1);
    if (!read_ue_at_most(bits, kHevcMaxSpsId)) return std::nullopt;
    const auto chroma_format_idc = read_chroma_format(bits);
    if (!chroma_format_idc) return std::nullopt;
    if (!read_ue(bits) || !read_ue(bits)) return std::nullopt;  // picture width and height
    if (bits.flag()) {                                          // conformance_window_flag
        for (int i = 0; i < 4; ++i) {
            if (!read_ue(bits)) return std::nullopt;
        }
    }
    return read_bit_depths(bits, *chroma_format_idc, kHevcMaxBitDepthMinus8);
}

std::optional<ParameterSetKey> avc_parameter_set_key(std::span<const std::uint8_t> unit) {
    if (unit.empty()) return std::nullopt;
    const std::uint8_t type = avc_nal_type(unit[0]);
    if (type != kAvcSps && type != kAvcPps) return std::nullopt;
    const std::vector<std::uint8_t> bytes = key_bytes(unit);
    BitCursor bits(bytes);
    bits.bits(8);  // NAL header
    if (type == kAvcPps) return ParameterSetKey{ParameterSetKind::Picture, read_ue_at_most(bits, kAvcMaxPpsId)};
    bits.bits(24);  // profile_idc, constraint flags, level_idc
    return ParameterSetKey{ParameterSetKind::Sequence, read_ue_at_most(bits, kAvcMaxSpsId)};
}

std::optional<ParameterSetKey> hevc_parameter_set_key(std::span<const std::uint8_t> unit) {
    if (unit.empty()) return std::nullopt;
    const std::uint8_t type = hevc_nal_type(unit[0]);
    if (type != kHevcVps && type != kHevcSps && type != kHevcPps) return std::nullopt;
    const std::vector<std::uint8_t> bytes = key_bytes(unit);
    BitCursor bits(bytes);
    bits.bits(16);  // NAL header
    if (type == kHevcPps) return ParameterSetKey{ParameterSetKind::Picture, read_ue_at_most(bits, kHevcMaxPpsId)};
    const std::uint32_t vps_id = bits.bits(4);  // vps_video_parameter_set_id, or the SPS's own VPS
    if (type == kHevcVps) {
        if (bits.overrun()) return ParameterSetKey{ParameterSetKind::Video, std::nullopt};
        return ParameterSetKey{ParameterSetKind::Video, vps_id};
    }
    const std::uint32_t max_sub_layers_minus1 = bits.bits(3);
    bits.flag();  // sps_temporal_id_nesting_flag
    if (max_sub_layers_minus1 > kHevcMaxSubLayersMinus1) {
        return ParameterSetKey{ParameterSetKind::Sequence, std::nullopt};
    }
    skip_profile_tier_level(bits, max_sub_layers_minus1);
    return ParameterSetKey{ParameterSetKind::Sequence, read_ue_at_most(bits, kHevcMaxSpsId)};
}

}  // namespace tavrinel::codec
