#pragma once
// Element reads shared by the HEVC header readers, over the H.264 bit reader.

#include <cstdint>

#include "codec/h264/bit_reader.hpp"
#include "codec/h264/read_macros.hpp"
#include "codec/hevc/hevc_syntax_error.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::hevc::detail {

// The largest parameter set ids the standard allows.
inline constexpr std::uint32_t kMaxSpsId = 15;
inline constexpr std::uint32_t kMaxPpsId = 63;

// A ue(v) element stored with its offset added; FieldOverflow when the sum leaves 32 bits.
inline Result<std::uint32_t, HevcSyntaxError> read_ue_plus(h264::BitReader& reader,
                                                           std::uint32_t offset) {
    std::uint32_t value = 0;
    TAV_H264_READ(value, reader.read_ue());
    if (value > UINT32_MAX - offset) return Err(h264::H264Error::FieldOverflow);
    return value + offset;
}

// A parameter set id, checked against its range before it is narrowed to the session's 8-bit
// field.
inline Result<std::uint8_t, HevcSyntaxError> read_id(h264::BitReader& reader, std::uint32_t max) {
    std::uint32_t id = 0;
    TAV_H264_READ(id, reader.read_ue());
    if (id > max) return Err(h264::H264Error::FieldOverflow);
    return static_cast<std::uint8_t>(id);
}

// A flag the decoder does not support set: the refusal.
inline Status<HevcSyntaxError> refuse_if_set(h264::BitReader& reader, const char* refusal) {
    bool set = false;
    TAV_H264_READ(set, reader.read_flag());
    if (set) return Err(HevcSyntaxError::unsupported(refusal));
    return {};
}

}  // namespace tavrinel::codec::hevc::detail
