/*
 * Builds a StreamInfo from an Mp4Track, with both kind and codec derived from the track's
 * codec_kind.
 */
#include "container/isobmff/reader/mp4_track.hpp"

namespace tavrinel::container::isobmff {

StreamInfo stream_info_of(const Mp4Track& track) {
    StreamInfo info;
    info.kind = stream_kind_of(track.codec_kind);
    info.codec = codec_of(track.codec_kind);
    info.stream_id = track.stream_id;
    info.time_base = track.time_base;
    // Audio keeps StreamInfo's own default width and height.
    if (info.is_video()) {
        info.width = track.width;
        info.height = track.height;
    }
    info.codec_config = track.codec_config;
    return info;
}

}  // namespace tavrinel::container::isobmff
