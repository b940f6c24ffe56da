/*
 * Builds the failure text, testing for a refusal first because its error_ is just Truncated.
 */
#include "codec/av1/av1_syntax_error.hpp"

namespace tavrinel::codec::av1 {

std::string Av1SyntaxError::message() const {
    if (is_refusal()) return "unsupported AV1 syntax: " + std::string(refusal_);
    return std::string(h264::message(error_));
}

}  // namespace tavrinel::codec::av1
