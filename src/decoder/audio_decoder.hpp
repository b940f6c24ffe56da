#pragma once
// What an audio decode session drives: compressed packets in, blocks of interleaved 32-bit float
// PCM out, one thread at a time, every call completing on the caller's thread.

#include <optional>

#include "core/audio_frame.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "decoder/decode_error.hpp"

namespace tavrinel::decoder {

class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;

    // The stream the decoder was opened for.
    virtual const StreamInfo& stream_info() const = 0;
    // Decodes one packet, queueing what it gives. Closed after flush.
    virtual Status<DecodeError> push_packet(const MediaPacket& packet) = 0;
    // The oldest decoded block, or none.
    virtual Result<std::optional<AudioFrame>, DecodeError> poll_frame() = 0;
    // The end of input: what the decoder still holds is queued; later pushes are Closed and a
    // second flush does nothing.
    virtual Status<DecodeError> flush() = 0;
};

}  // namespace tavrinel::decoder
