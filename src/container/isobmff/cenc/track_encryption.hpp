#pragma once
// A track's Common Encryption defaults, from its 'tenc' box.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "container/isobmff/cenc/cenc_iv.hpp"

namespace tavrinel::container::isobmff {

struct TrackEncryption {
    bool is_protected = false;
    // As stored: 0, 8 or 16 in valid files; any other value stays as read.
    std::uint8_t per_sample_iv_size = 0;
    // Kept, never compared: one key serves every track.
    std::array<std::uint8_t, 16> kid{};
    // 8 or 16 bytes when is_protected and per_sample_iv_size is 0; empty otherwise.
    CencIv constant_iv;

    friend bool operator==(const TrackEncryption&, const TrackEncryption&) = default;
};

// The 'tenc' payload (after the box header). None when it is shorter than 24 bytes, or when it
// should carry a constant IV (protected, per-sample IV size 0) whose size is not 8 or 16 or that
// does not fit in the payload.
std::optional<TrackEncryption> parse_tenc(std::span<const std::uint8_t> payload);

}  // namespace tavrinel::container::isobmff
