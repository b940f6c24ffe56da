#pragma once
// The few sequence parameter set fields the avcC and hvcC records repeat: the chroma format and
// the luma and chroma bit depths; and which parameter set a unit is, with its id. Only the syntax
// in front of them is walked.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrinel::codec {

// As the SPS codes them; the default is what a decoder infers when an H.264 SPS leaves them out.
struct PictureFormat {
    std::uint8_t chroma_format_idc = 1;  // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    std::uint8_t bit_depth_luma_minus8 = 0;
    std::uint8_t bit_depth_chroma_minus8 = 0;

    friend bool operator==(const PictureFormat&, const PictureFormat&) = default;
};

// The unit with emulation prevention removed: a 03 behind two zero bytes is dropped (and starts
// the zero count afresh). The result is never longer than the unit.
std::vector<std::uint8_t> unescape_unit(std::span<const std::uint8_t> unit);

// From an unescaped H.264 SPS, NAL header byte included. Profiles whose SPS carries no format
// fields get the default. None when the SPS ends before the fields or a value lies outside the
// range the standard allows.
std::optional<PictureFormat> avc_sps_picture_format(std::span<const std::uint8_t> sps);

// From an unescaped HEVC SPS, 2-byte NAL header included, through profile_tier_level and its
// sub-layer part. None when the SPS ends before the fields or a value lies outside the range the
// standard allows (bit depths up to 16, so up to 8 above 8).
std::optional<PictureFormat> hevc_sps_picture_format(std::span<const std::uint8_t> sps);

// The kinds of parameter set, in the order a decoder needs them: an SPS names its VPS, a PPS its
// SPS.
enum class ParameterSetKind : std::uint8_t { Video, Sequence, Picture };

// Which parameter set a unit is and the id it gives itself; no id when it does not read or lies
// outside the range the standard allows.
struct ParameterSetKey {
    ParameterSetKind kind = ParameterSetKind::Sequence;
    std::optional<std::uint32_t> id;

    friend auto operator<=>(const ParameterSetKey&, const ParameterSetKey&) = default;
};

// From a unit as it stands in the stream (NAL header first, emulation prevention in place, no
// start code): H.264 SPS and PPS; HEVC VPS, SPS and PPS. None for any other unit.
std::optional<ParameterSetKey> avc_parameter_set_key(std::span<const std::uint8_t> unit);
std::optional<ParameterSetKey> hevc_parameter_set_key(std::span<const std::uint8_t> unit);

}  // namespace tavrinel::codec
