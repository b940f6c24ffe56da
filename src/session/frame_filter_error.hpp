/*
 * A small value error that carries only its kind, built through the named factories and compared
 * by that kind.
 */
#pragma once
// The error of an encode session's frame filters.

#include <cstdint>
#include <string>

namespace tavrinel::session {

class FrameFilterError {
public:
    enum class Kind : std::uint8_t {
        Failed = 0,
        GpuFrameUnsupported = 1,
    };

    // A default error equals failed(), through the initial value of kind_.
    FrameFilterError() = default;
    static FrameFilterError failed() { return FrameFilterError(Kind::Failed); }
    static FrameFilterError gpu_frame_unsupported() { return FrameFilterError(Kind::GpuFrameUnsupported); }

    Kind kind() const { return kind_; }
    std::string message() const;

    friend bool operator==(const FrameFilterError&, const FrameFilterError&) = default;

private:
    // Private, so other code goes through the factories.
    explicit FrameFilterError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Failed;
};

}  // namespace tavrinel::session
