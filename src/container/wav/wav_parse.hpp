#pragma once
// The one-shot WAV parser: a whole RIFF/WAVE file in memory to its format and its audio bytes.

#include <cstdint>
#include <span>

#include "container/wav/wav_error.hpp"
#include "container/wav/wav_format.hpp"
#include "core/bytes.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::wav {

struct WavParseResult {
    WavFormat format;
    Bytes data;  // empty when the file has no data chunk

    // Audio, stream id 0, RawAudio (integer and float alike), time base 1/sample rate, no codec
    // configuration.
    StreamInfo stream_info() const;
    // All the data as one keyframe at time 0, lasting one sample per block align bytes (block
    // align modulo 65536, 0 counted as 1).
    MediaPacket packet() const;
};

// Walks the chunks after "RIFF" size "WAVE": the last "fmt " chunk gives the format (integer PCM
// or IEEE float only, at least 16 bytes; a sample rate, channel count or sample size of 0 is taken
// as read) and the last "data" chunk the data; other chunks are skipped. A chunk whose size runs
// past the end of the input is cut off there.
Result<WavParseResult, WavError> parse_wav(std::span<const std::uint8_t> file);

}  // namespace tavrinel::container::wav
