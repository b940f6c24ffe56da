/*
 * Reads the adapter error's variant payload back out and words it. The message method switches on
 * kind, which is the variant's index, so each case calls the one accessor whose type is held.
 */
#include "container/flv/flv_mux_adapter_error.hpp"

#include "core/error_payload.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::flv {

const FlvError& FlvMuxAdapterError::flv_error() const { return error_payload<FlvError>(payload_); }

Codec FlvMuxAdapterError::codec() const { return error_payload<Codec>(payload_); }

std::uint32_t FlvMuxAdapterError::stream_id() const {
    return error_payload<std::uint32_t>(payload_);
}

std::string FlvMuxAdapterError::message() const {
    switch (kind()) {
        // The format layer's text is passed on without a prefix.
        case Kind::Flv: return flv_error().message();
        case Kind::NoTagEncoding:
            return "FLV mux has no tag encoding for codec " + std::string(codec_name(codec()));
        case Kind::NoTrack:
            return "push_packet: no track registered for stream_id " + std::to_string(stream_id());
    }
    raise_fault("FlvMuxAdapterError outside its kinds");
}

}  // namespace tavrinel::container::flv
