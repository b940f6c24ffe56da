#include "device/default_descriptions.hpp"

namespace tavrinel::device {

const StreamInfo& default_video_description() {
    static const StreamInfo info = [] {
        StreamInfo s;
        s.kind = StreamKind::Video;
        s.codec = Codec::RawVideo;
        s.time_base = {1, 30};
        return s;
    }();
    return info;
}

const StreamInfo& default_audio_description() {
    static const StreamInfo info = [] {
        StreamInfo s;
        s.kind = StreamKind::Audio;
        s.codec = Codec::RawAudio;
        s.time_base = {1, 48000};
        return s;
    }();
    return info;
}

StreamInfo raw_video_description(std::uint32_t width, std::uint32_t height, TimeBase time_base) {
    StreamInfo info;
    info.kind = StreamKind::Video;
    info.codec = Codec::RawVideo;
    info.stream_id = 0;
    info.time_base = time_base;
    info.width = width;
    info.height = height;
    return info;
}

}  // namespace tavrinel::device
