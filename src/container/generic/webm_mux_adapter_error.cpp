#include "container/generic/webm_mux_adapter_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::generic {

const webm::WebMMuxError& WebMMuxAdapterError::mux_error() const {
    const auto* error = std::get_if<webm::WebMMuxError>(&payload_);
    TAV_CHECK(error != nullptr);
    return *error;
}

Codec WebMMuxAdapterError::codec() const {
    const auto* codec = std::get_if<Codec>(&payload_);
    TAV_CHECK(codec != nullptr);
    return *codec;
}

std::uint32_t WebMMuxAdapterError::stream_id() const {
    const auto* id = std::get_if<std::uint32_t>(&payload_);
    TAV_CHECK(id != nullptr);
    return *id;
}

std::string WebMMuxAdapterError::message() const {
    switch (kind()) {
        case Kind::Mux: return mux_error().message();
        case Kind::NoCodecId:
            return "WebM mux has no CodecID mapping for " + std::string(codec_name(codec()));
        case Kind::UnregisteredStream:
            return "push_packet references unregistered stream_id " + std::to_string(stream_id());
    }
    raise_fault("WebMMuxAdapterError outside its kinds");
}

}  // namespace tavrinel::container::generic
