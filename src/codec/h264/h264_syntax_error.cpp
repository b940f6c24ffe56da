/*
 * Picks the text of a header reader's failure: the refusal if set, otherwise the H264Error's
 * message.
 */
#include "codec/h264/h264_syntax_error.hpp"

namespace tavrinel::codec::h264 {

std::string H264SyntaxError::message() const {
    if (is_refusal()) return "unsupported H.264 syntax: " + std::string(refusal_);
    return std::string(h264::message(error_));
}

}  // namespace tavrinel::codec::h264
