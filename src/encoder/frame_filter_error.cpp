/*
 * Maps each frame filter error to a fixed text; a value outside the enumeration, such as a cast
 * number, raises a fault.
 */
#include "encoder/frame_filter_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::encoder {

std::string_view message(FrameFilterError error) {
    switch (error) {
        case FrameFilterError::Failed: return "frame filter failed";
        case FrameFilterError::GpuFrameUnsupported:
            return "frame filter chain does not support GPU-backed frames";
    }
    raise_fault("FrameFilterError outside its kinds");
}

}  // namespace tavrinel::encoder
