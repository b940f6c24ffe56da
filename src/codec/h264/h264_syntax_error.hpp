#pragma once
// The failure of the header readers that serve the Vulkan decoder: a fixed refusal text naming the
// syntax it does not support, or an H264Error for malformed data.

#include <string>
#include <string_view>

#include "codec/h264/h264_error.hpp"

namespace tavrinel::codec::h264 {

class H264SyntaxError {
public:
    H264SyntaxError() = default;
    H264SyntaxError(H264Error error) : error_(error) {}  // NOLINT: errors pass through as they are
    static H264SyntaxError unsupported(const char* text) {
        H264SyntaxError refusal(H264Error::Truncated);
        refusal.refusal_ = text;
        return refusal;
    }

    bool is_refusal() const { return refusal_ != nullptr; }
    // The fixed text of a refusal, empty for a malformed unit.
    std::string_view refusal() const { return refusal_ != nullptr ? refusal_ : ""; }
    // The H264Error of a malformed unit (meaningless for a refusal).
    H264Error error() const { return error_; }
    std::string message() const;

    friend bool operator==(const H264SyntaxError& a, const H264SyntaxError& b) {
        return a.is_refusal() ? b.is_refusal() && a.refusal() == b.refusal()
                              : !b.is_refusal() && a.error_ == b.error_;
    }

private:
    H264Error error_ = H264Error::Truncated;
    const char* refusal_ = nullptr;
};

}  // namespace tavrinel::codec::h264
