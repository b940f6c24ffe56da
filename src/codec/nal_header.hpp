#pragma once
// The unit type an H.264 or HEVC NAL unit header gives in its first byte, and the types that the
// stream and record conversions, the decoders and the encoders look for.

#include <cstdint>

namespace tavrinel::codec {

inline constexpr std::uint8_t kAvcIdrSlice = 5;
inline constexpr std::uint8_t kAvcSps = 7;
inline constexpr std::uint8_t kAvcPps = 8;
inline constexpr std::uint8_t kAvcDelimiter = 9;

inline constexpr std::uint8_t kHevcIdrWithRadl = 19;
inline constexpr std::uint8_t kHevcIdrNoLeading = 20;
inline constexpr std::uint8_t kHevcVps = 32;
inline constexpr std::uint8_t kHevcSps = 33;
inline constexpr std::uint8_t kHevcPps = 34;
inline constexpr std::uint8_t kHevcDelimiter = 35;

constexpr std::uint8_t avc_nal_type(std::uint8_t header) { return header & 0x1F; }
constexpr std::uint8_t hevc_nal_type(std::uint8_t header) { return (header >> 1) & 0x3F; }

}  // namespace tavrinel::codec
