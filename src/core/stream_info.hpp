#pragma once
// The description of one stream, as readers report it and writers and encoders take it.

#include <cstdint>

#include "core/bytes.hpp"
#include "core/codec.hpp"
#include "core/time_base.hpp"

namespace tavrinel {

enum class StreamKind : std::uint8_t { Video, Audio };

struct StreamInfo {
    StreamKind kind = StreamKind::Video;
    Codec codec = Codec::H264;
    std::uint32_t stream_id = 0;
    TimeBase time_base;
    std::uint32_t width = 0;        // video only
    std::uint32_t height = 0;       // video only
    std::uint32_t sample_rate = 0;  // audio only
    std::uint16_t channels = 0;     // audio only
    // avcC, hvcC, av1C, AudioSpecificConfig, "OpusHead" or the Vorbis identification header.
    Bytes codec_config;

    bool is_video() const { return kind == StreamKind::Video; }
    friend bool operator==(const StreamInfo&, const StreamInfo&) = default;
};

}  // namespace tavrinel
