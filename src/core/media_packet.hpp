#pragma once
// The one compressed packet of containers, the replay ring, decoders and encoders.

#include <cstdint>

#include "core/bytes.hpp"

namespace tavrinel {

struct MediaPacket {
    Bytes payload;
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    std::int64_t duration = 0;  // 0 when unknown
    std::uint32_t stream_id = 0;
    bool keyframe = false;
    // To be dropped after decoding: a sample outside the edit list or whose decryption failed;
    // the Ogg writer reads it as the end-of-stream mark.
    bool discard = false;

    friend bool operator==(const MediaPacket&, const MediaPacket&) = default;
};

}  // namespace tavrinel
