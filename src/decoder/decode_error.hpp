#pragma once
// The error of every decode backend and decode session.

#include <cstdint>
#include <string_view>

#include "sw/opus/opus_error.hpp"

namespace tavrinel::decoder {

enum class DecodeError : std::uint8_t {
    Unsupported = 0,
    NoBackend = 1,
    InvalidInput = 2,
    BackendFailure = 3,
    Closed = 4,
};

std::string_view message(DecodeError error);

// An Opus session's failure as the audio decode session reports it: libopus failing is a backend
// failure, a frame or format the session cannot take is invalid input.
DecodeError decode_error_from_opus(const sw::opus::OpusError& error);

}  // namespace tavrinel::decoder
