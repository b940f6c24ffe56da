/*
 * Gives each filter error kind a fixed text; a value outside the enum raises a fault instead of
 * answering an empty string.
 */
#include "session/frame_filter_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::session {

std::string FrameFilterError::message() const {
    switch (kind_) {
        case Kind::Failed: return "frame filter failed";
        case Kind::GpuFrameUnsupported:
            return "frame filter chain does not support GPU-backed frames";
    }
    raise_fault("FrameFilterError outside its kinds");
}

}  // namespace tavrinel::session
