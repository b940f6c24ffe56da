#pragma once
// Whether this machine decodes a codec: the decoder the codec would use is opened with small fixed
// parameters and dropped at once; nothing is decoded.

#include <cstdint>

#include "core/codec.hpp"

namespace tavrinel::decoder {

enum class DecoderSupport : std::uint32_t {
    Supported = 0,
    // The video decoder answered that it does not take the codec or its output.
    Unsupported = 1,
    // Any other failure (every failure for AAC and Opus).
    Failed = 2,
};

// AAC opens the platform's AAC decoder (AAC LC, 44100 Hz, stereo); Opus the platform's Opus
// decoder transform (48000 Hz, stereo), not the libopus decoder the audio decode sessions use; any
// other codec the video decoder at 64 x 64 with frames in memory, which refuses what it cannot
// decode. The first probe of a process may start COM and Media Foundation.
DecoderSupport decoder_support_probe(Codec codec);

}  // namespace tavrinel::decoder
