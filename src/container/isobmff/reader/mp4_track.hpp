#pragma once
// One track as the MP4 reader publishes it, and the stream description made from it.

#include <cstdint>

#include "container/codec_map.hpp"
#include "core/bytes.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"

namespace tavrinel::container::isobmff {

struct Mp4Track {
    // avcC, hvcC, av1C or vpcC payload, AudioSpecificConfig, or OpusHead; empty when none found.
    Bytes codec_config;
    TimeBase time_base{1, 1000};  // 1 / the 'mdhd' timescale
    std::uint32_t stream_id = 0;  // 'tkhd' track_ID - 1 (track_ID 0, or no 'tkhd', gives 0)
    std::uint32_t track_id = 0;   // 'tkhd' track_ID as stored; 0 without a 'tkhd'
    std::uint32_t width = 0;      // from a visual sample entry; 0 otherwise
    std::uint32_t height = 0;
    Mp4CodecKind codec_kind = Mp4CodecKind::Avc;

    friend bool operator==(const Mp4Track&, const Mp4Track&) = default;
};

// Video for Avc to Vp9 with the track's size; audio for Aac and Opus, with sample rate and
// channel count 0: the reader leaves them to the configuration, which carries them.
StreamInfo stream_info_of(const Mp4Track& track);

}  // namespace tavrinel::container::isobmff
