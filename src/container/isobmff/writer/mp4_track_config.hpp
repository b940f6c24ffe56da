#pragma once
// One track of the fragmented MP4 writer, as registered: what the initialisation segment
// describes and how the track's samples are converted.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "container/codec_map.hpp"
#include "core/bytes.hpp"
#include "core/time_base.hpp"

namespace tavrinel::container::isobmff {

struct Mp4TrackConfig {
    // The payload of the avcC, hvcC, av1C or vpcC box, an AudioSpecificConfig, or an "OpusHead"
    // header; empty until known (the initialisation segment then carries a placeholder).
    Bytes codec_config;
    TimeBase time_base;  // in lowest terms, its denominator is the track's timescale
    std::uint32_t stream_id = 0;
    std::uint32_t width = 0;   // video only
    std::uint32_t height = 0;  // video only
    Mp4CodecKind kind = Mp4CodecKind::Avc;
};

// The stream id whose track_ID (stream id + 1) would not fit; the writer refuses it.
inline constexpr std::uint32_t kUnusableStreamId = std::numeric_limits<std::uint32_t>::max();

// Far beyond any real decoder configuration (parameter sets, an OpusHead with its mapping
// table), and small enough that the descriptors and boxes carrying it stay within their size
// fields whatever else the initialisation segment holds.
inline constexpr std::size_t kMaxCodecConfigSize = std::size_t{1} << 20;

// The file's track_ID: stream id + 1, held at the largest value.
inline std::uint32_t track_id_of(std::uint32_t stream_id) {
    return stream_id == kUnusableStreamId ? stream_id : stream_id + 1;
}

}  // namespace tavrinel::container::isobmff
