#pragma once
// PlaybackError, the error of the WASAPI playback session: one family of the errors in
// core/backend_error.hpp. QueueFull hands the refused block back; an error from a platform call
// keeps the call's name and its HRESULT.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/audio_frame.hpp"
#include "core/backend_error.hpp"

namespace tavrinel::device::wasapi {

struct PlaybackFamily {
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
    struct Payload {
        std::optional<AudioFrame> refused;  // QueueFull: the block the queue had no room for

        friend bool operator==(const Payload&, const Payload&) = default;
    };
    static constexpr Kind kLostDevice = Kind::DeviceLost;

    template <class E>
    struct Makers {
        static E unsupported_configuration() { return E(Kind::UnsupportedConfiguration); }
        static E no_backend() { return E(Kind::NoBackend); }
        static E invalid_input() { return E(Kind::InvalidInput); }
        static E backend_failure() { return E(Kind::BackendFailure); }
        static E session_closed() { return E(Kind::SessionClosed); }
        static E access_denied() { return E(Kind::AccessDenied); }
        static E queue_full(AudioFrame refused) { return E(Kind::QueueFull, Payload{std::move(refused)}); }
        static E device_lost() { return E(Kind::DeviceLost); }
        static E timed_out() { return E(Kind::TimedOut); }

        // QueueFull: the block the queue had no room for, unchanged.
        const std::optional<AudioFrame>& refused() const { return static_cast<const E&>(*this).payload().refused; }
        std::optional<AudioFrame> take_refused() { return std::move(static_cast<E&>(*this).payload().refused); }
    };

    static std::string message(Kind kind, const Payload& payload);
};

using PlaybackError = BackendError<PlaybackFamily>;

}  // namespace tavrinel::device::wasapi
