#pragma once
// The pipeline family's statuses for the errors its exports meet. Each mapping is a switch over
// the error's kinds, so a kind added without its status fails to build.

#include <cstdint>

#include "core/result.hpp"
#include "decoder/decode_error.hpp"
#include "device/capture_error.hpp"
#include "encoder/encode_error.hpp"
#include "session/encode_session_error.hpp"
#include "sw/opus/opus_error.hpp"

namespace tavrinel::ffi {

// An operation's bare outcome answers 0 for success.
std::int32_t decode_error_status(const decoder::DecodeError& error);
std::int32_t decode_error_status(const Status<decoder::DecodeError>& outcome);
// An Opus decode session's failure, taken as a decode error first.
std::int32_t opus_error_status(const sw::opus::OpusError& error);
std::int32_t encode_error_status(const encoder::EncodeError& error);
std::int32_t encode_error_status(const Status<encoder::EncodeError>& outcome);
std::int32_t encode_session_error_code(const session::EncodeSessionError& error);
// A capture failure met by an encode session pulling a frame from a capture handle.
std::int32_t capture_error_pipeline_status(const device::CaptureError& error);

}  // namespace tavrinel::ffi
