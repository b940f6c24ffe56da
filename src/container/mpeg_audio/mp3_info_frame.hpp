#pragma once
// The frame an encoder puts first in an MP3 file to describe the stream (frame count, byte
// count, seek table, encoder delay and padding) in place of audio: a Xing or Info tag in the
// frame's main data, right after the side information, or a VBRI tag 32 bytes after the header.
// It decodes as silence, so a reader passes it over rather than hand it to a decoder.

#include <cstdint>
#include <span>

#include "container/mpeg_audio/mp3_frame_header.hpp"

namespace tavrinel::container::mpeg_audio {

// Whether `frame`, a whole frame (header included) that `header` describes, carries one of
// those tags where its header places it, declaring a frame count or a byte count that is not 0.
// A frame that only spells a tag's name, or whose tag declares no count, is audio, as other
// readers take it. The counts are not used further, so a tag frame with false counts costs the
// reader that one frame and nothing else.
bool is_info_frame(const Layer3HeaderFields& header, std::span<const std::uint8_t> frame);

}  // namespace tavrinel::container::mpeg_audio
