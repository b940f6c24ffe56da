#pragma once
// Hiding the border the system draws around a captured window.

#include <chrono>

#include "platform/clock.hpp"
#include "platform/decl/graphics_capture_session.hpp"

namespace tavrinel::device::wgc {

// How long the access request may take before the border is reported as not hidden. The system
// answers a borderless request without asking the user, so this only guards against a request
// that never completes.
inline constexpr std::chrono::seconds kBorderRequestLimit{5};

// Asks the system for borderless capture and, when allowed, turns the session's border off.
// Whether the border now reads as off; any failure, refusal or a request that does not complete
// within `limit` answers false (the request is then cancelled).
bool hide_capture_border(platform::decl::IGraphicsCaptureSession& session, platform::Clock& clock,
                         std::chrono::nanoseconds limit = kBorderRequestLimit);

}  // namespace tavrinel::device::wgc
