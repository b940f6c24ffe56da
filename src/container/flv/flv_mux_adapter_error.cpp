#include "container/flv/flv_mux_adapter_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::flv {

const FlvError& FlvMuxAdapterError::flv_error() const {
    const auto* error = std::get_if<FlvError>(&payload_);
    TAV_CHECK(error != nullptr);
    return *error;
}

Codec FlvMuxAdapterError::codec() const {
    const auto* codec = std::get_if<Codec>(&payload_);
    TAV_CHECK(codec != nullptr);
    return *codec;
}

std::uint32_t FlvMuxAdapterError::stream_id() const {
    const auto* id = std::get_if<std::uint32_t>(&payload_);
    TAV_CHECK(id != nullptr);
    return *id;
}

std::string FlvMuxAdapterError::message() const {
    switch (kind()) {
        case Kind::Flv: return flv_error().message();
        case Kind::NoTagEncoding:
            return "FLV mux has no tag encoding for codec " + std::string(codec_name(codec()));
        case Kind::NoTrack:
            return "push_packet: no track registered for stream_id " + std::to_string(stream_id());
    }
    raise_fault("FlvMuxAdapterError outside its kinds");
}

}  // namespace tavrinel::container::flv
