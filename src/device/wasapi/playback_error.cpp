#include "device/wasapi/playback_error.hpp"

namespace tavrinel::device::wasapi {

std::string PlaybackFamily::message(Kind kind, const Payload&) {
    switch (kind) {
        case Kind::UnsupportedConfiguration: return "unsupported playback configuration or output";
        case Kind::NoBackend: return "no playback backend available";
        case Kind::InvalidInput: return "invalid playback input";
        case Kind::BackendFailure: return "playback backend failure";
        case Kind::SessionClosed: return "playback session closed";
        case Kind::AccessDenied: return "playback access denied";
        case Kind::QueueFull: return "playback queue full";
        case Kind::DeviceLost: return "playback device lost";
        case Kind::TimedOut: return "playback start timed out";
    }
    return "playback error";
}

}  // namespace tavrinel::device::wasapi
