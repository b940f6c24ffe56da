#include "encoder/default_stream_info.hpp"

namespace tavrinel::encoder {

const StreamInfo& default_video_stream_info() {
    static const StreamInfo info = [] {
        StreamInfo s;
        s.kind = StreamKind::Video;
        s.codec = Codec::H264;
        s.time_base = TimeBase{1, 30};
        return s;
    }();
    return info;
}

const StreamInfo& default_audio_stream_info() {
    static const StreamInfo info = [] {
        StreamInfo s;
        s.kind = StreamKind::Audio;
        s.codec = Codec::Aac;
        s.time_base = TimeBase{1, 48000};
        return s;
    }();
    return info;
}

StreamInfo configured_video_stream_info(const VideoEncodeConfig& config) {
    StreamInfo s;
    s.kind = StreamKind::Video;
    s.codec = config.codec;
    s.stream_id = 0;
    s.time_base = TimeBase{config.time_base_num, config.time_base_den};
    s.width = config.width;
    s.height = config.height;
    return s;
}

}  // namespace tavrinel::encoder
