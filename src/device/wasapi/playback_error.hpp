#pragma once
// The error of the WASAPI playback session. QueueFull hands the refused block back; an error from
// a platform call keeps the call's name and its HRESULT.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/audio_frame.hpp"

namespace tavrinel::device::wasapi {

class PlaybackError {
public:
    enum class Kind : std::uint8_t {
        UnsupportedConfiguration = 0,
        NoBackend = 1,
        InvalidInput = 2,
        BackendFailure = 3,
        SessionClosed = 4,
        AccessDenied = 5,
        QueueFull = 6,
        DeviceLost = 7,
        TimedOut = 8,  // the worker did not answer its start in time
    };

    PlaybackError() = default;
    static PlaybackError unsupported_configuration() { return PlaybackError(Kind::UnsupportedConfiguration); }
    static PlaybackError no_backend() { return PlaybackError(Kind::NoBackend); }
    static PlaybackError invalid_input() { return PlaybackError(Kind::InvalidInput); }
    static PlaybackError backend_failure() { return PlaybackError(Kind::BackendFailure); }
    static PlaybackError session_closed() { return PlaybackError(Kind::SessionClosed); }
    static PlaybackError access_denied() { return PlaybackError(Kind::AccessDenied); }
    static PlaybackError queue_full(AudioFrame refused) {
        PlaybackError error(Kind::QueueFull);
        error.refused_ = std::move(refused);
        return error;
    }
    static PlaybackError device_lost() { return PlaybackError(Kind::DeviceLost); }
    static PlaybackError timed_out() { return PlaybackError(Kind::TimedOut); }

    // The same error, with the platform call that failed (a fixed name) and its code where one
    // came back.
    PlaybackError with_cause(std::optional<std::int32_t> native_code, std::string_view step) const {
        PlaybackError error = *this;
        error.native_code_ = native_code;
        error.step_ = step;
        return error;
    }

    Kind kind() const { return kind_; }
    std::optional<std::int32_t> native_code() const { return native_code_; }
    // Empty when no call was named.
    std::string_view step() const { return step_; }
    // QueueFull: the block the queue had no room for, unchanged.
    const std::optional<AudioFrame>& refused() const { return refused_; }
    std::optional<AudioFrame> take_refused() { return std::move(refused_); }
    // The kind's fixed text.
    std::string message() const;

    // The cause tells where an error came from, not what it is.
    friend bool operator==(const PlaybackError& a, const PlaybackError& b) {
        return a.kind_ == b.kind_ && a.refused_ == b.refused_;
    }

private:
    explicit PlaybackError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::UnsupportedConfiguration;
    std::optional<AudioFrame> refused_;
    std::optional<std::int32_t> native_code_;
    std::string_view step_;
};

}  // namespace tavrinel::device::wasapi
