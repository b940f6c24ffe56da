/*
 * Gives access to the payload of each error kind and turns it into text. Mux passes on the
 * writer's own message, while the other kinds name the codec or stream id they carry.
 */
#include "container/generic/webm_mux_adapter_error.hpp"

#include "core/error_payload.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::generic {

const webm::WebMMuxError& WebMMuxAdapterError::mux_error() const {
    return error_payload<webm::WebMMuxError>(payload_);
}

Codec WebMMuxAdapterError::codec() const { return error_payload<Codec>(payload_); }

std::uint32_t WebMMuxAdapterError::stream_id() const {
    return error_payload<std::uint32_t>(payload_);
}

std::string WebMMuxAdapterError::message() const {
    switch (kind()) {
        case Kind::Mux: return mux_error().message();
        case Kind::NoCodecId:
            return "WebM mux has no CodecID mapping for " + std::string(codec_name(codec()));
        case Kind::UnregisteredStream:
            return "push_packet references unregistered stream_id " + std::to_string(stream_id());
    }
    // Each enumerator returns above, so only a kind() value that none of them names gets here.
    raise_fault("WebMMuxAdapterError outside its kinds");
}

}  // namespace tavrinel::container::generic
