#pragma once
// One WebM track as the header describes it (and as the WebM reader reports one).

#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.hpp"

namespace tavrinel::container::webm {

inline constexpr std::uint8_t kTrackTypeVideo = 1;
inline constexpr std::uint8_t kTrackTypeAudio = 2;

struct WebMTrack {
    std::uint64_t track_number = 0;             // not 0, unique within a muxer
    std::uint8_t track_type = kTrackTypeVideo;  // 1 is video; any other value is described as audio
    std::string codec_id;
    std::optional<Bytes> codec_private;  // present even when empty: the element is written
    std::uint32_t pixel_width = 0;
    std::uint32_t pixel_height = 0;
    double sampling_frequency = 8000.0;
    std::uint32_t channels = 1;

    friend bool operator==(const WebMTrack&, const WebMTrack&) = default;
};

}  // namespace tavrinel::container::webm
