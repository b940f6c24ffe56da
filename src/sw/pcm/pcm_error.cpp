/*
 * Maps each PcmError to a fixed message.
 */
#include "sw/pcm/pcm_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::sw::pcm {

// The views refer to string literals, so they stay valid for the whole program. A value outside
// the enumerators reaches the fault.
std::string_view pcm_error_message(PcmError error) {
    switch (error) {
        case PcmError::FormatMismatch:
            return "PCM sample format does not match the configured format";
        case PcmError::RateMismatch: return "PCM sample rate does not match the configured rate";
        case PcmError::ChannelMismatch:
            return "PCM channel count does not match the configured channel count";
        case PcmError::Closed: return "PCM passthrough session closed";
    }
    raise_fault("PcmError outside its values");
}

}  // namespace tavrinel::sw::pcm
