#include "codec/hevc/hevc_syntax_error.hpp"

namespace tavrinel::codec::hevc {

std::string HevcSyntaxError::message() const {
    if (is_refusal()) return "unsupported HEVC syntax: " + std::string(refusal());
    return std::string(h264::message(error()));
}

}  // namespace tavrinel::codec::hevc
