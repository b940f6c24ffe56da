#include "container/mpeg_audio/mpeg_audio_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::mpeg_audio {

std::string MpegAudioError::message() const {
    switch (kind_) {
        case Kind::UnsupportedBitrate:
            return "bitrate " + std::to_string(kbps()) +
                   " kbps has no Layer III bitrate index for this MPEG version";
        case Kind::UnsupportedSampleRate:
            return "sample rate " + std::to_string(sample_rate()) +
                   " has no sampling_rate_index for this MPEG version";
        case Kind::BodyLengthMismatch:
            return "frame body length " + std::to_string(given()) +
                   " does not match the expected " + std::to_string(expected()) +
                   " bytes for this header";
        case Kind::BadHeader: return "bad MPEG audio frame sync or reserved header field";
        case Kind::UnsupportedLayer: return "unsupported layer (only Layer III is implemented)";
    }
    raise_fault("MpegAudioError outside its kinds");
}

}  // namespace tavrinel::container::mpeg_audio
