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

}  // namespace tavrinel::encoder
