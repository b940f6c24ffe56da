#pragma once
// The failure of the HEVC header readers that serve the Vulkan decoder: a fixed refusal text
// naming the syntax it does not support, or an H264Error of the shared bit reader for malformed
// data. The same two forms as the H.264 readers' error, with its own prefix.

#include <string>
#include <string_view>

#include "codec/h264/h264_error.hpp"
#include "codec/h264/h264_syntax_error.hpp"

namespace tavrinel::codec::hevc {

class HevcSyntaxError {
public:
    HevcSyntaxError() = default;
    HevcSyntaxError(h264::H264Error error) : form_(error) {}  // NOLINT: errors pass through as they are
    static HevcSyntaxError unsupported(const char* text) {
        HevcSyntaxError refusal;
        refusal.form_ = h264::H264SyntaxError::unsupported(text);
        return refusal;
    }

    bool is_refusal() const { return form_.is_refusal(); }
    // The fixed text of a refusal, empty for a malformed unit.
    std::string_view refusal() const { return form_.refusal(); }
    // The H264Error of a malformed unit (meaningless for a refusal).
    h264::H264Error error() const { return form_.error(); }
    std::string message() const;

    friend bool operator==(const HevcSyntaxError&, const HevcSyntaxError&) = default;

private:
    h264::H264SyntaxError form_;
};

}  // namespace tavrinel::codec::hevc
