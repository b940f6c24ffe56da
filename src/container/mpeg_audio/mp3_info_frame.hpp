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
// those tags where its header places it. Only the tag's name is looked at; its fields are not
// read, so a frame that merely names a tag costs the reader that one frame and nothing else.
bool is_info_frame(const Layer3HeaderFields& header, std::span<const std::uint8_t> frame);

}  // namespace tavrinel::container::mpeg_audio
