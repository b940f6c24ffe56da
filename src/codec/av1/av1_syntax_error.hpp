#pragma once
// The failure of the AV1 readers that serve the Vulkan decoder: a fixed refusal text naming the
// syntax it does not support, or an H264Error of the bit reader for malformed data.

#include <string>
#include <string_view>

#include "codec/h264/h264_error.hpp"

namespace tavrinel::codec::av1 {

class Av1SyntaxError {
public:
    Av1SyntaxError() = default;
    Av1SyntaxError(h264::H264Error error) : error_(error) {}  // NOLINT: errors pass through as they are
    static Av1SyntaxError unsupported(const char* text) {
        Av1SyntaxError refusal(h264::H264Error::Truncated);
        refusal.refusal_ = text;
        return refusal;
    }

    bool is_refusal() const { return refusal_ != nullptr; }
    // The fixed text of a refusal, empty for malformed data.
    std::string_view refusal() const { return refusal_ != nullptr ? refusal_ : ""; }
    // The H264Error of malformed data (meaningless for a refusal).
    h264::H264Error error() const { return error_; }
    std::string message() const;

    friend bool operator==(const Av1SyntaxError& a, const Av1SyntaxError& b) {
        return a.is_refusal() ? b.is_refusal() && a.refusal() == b.refusal()
                              : !b.is_refusal() && a.error_ == b.error_;
    }

private:
    h264::H264Error error_ = h264::H264Error::Truncated;
    const char* refusal_ = nullptr;
};

}  // namespace tavrinel::codec::av1
