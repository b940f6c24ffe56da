#pragma once
// An Opus session's failure as the audio decode session reports it: libopus failing is a backend
// failure, a frame or format the session cannot take is invalid input.

#include "decoder/decode_error.hpp"
#include "sw/opus/opus_error.hpp"

namespace tavrinel::decoder {

DecodeError decode_error_from_opus(const sw::opus::OpusError& error);

}  // namespace tavrinel::decoder
