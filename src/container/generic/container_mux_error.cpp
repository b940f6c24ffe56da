#include "container/generic/container_mux_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::generic {

isobmff::IsoBmffError ContainerMuxError::mp4_error() const {
    const auto* error = std::get_if<isobmff::IsoBmffError>(&payload_);
    TAV_CHECK(error != nullptr);
    return *error;
}

const WebMMuxAdapterError& ContainerMuxError::webm_error() const {
    const auto* error = std::get_if<WebMMuxAdapterError>(&payload_);
    TAV_CHECK(error != nullptr);
    return *error;
}

std::string ContainerMuxError::message() const {
    switch (kind()) {
        case Kind::Mp4: return "MP4 mux error: " + std::string(isobmff::message(mp4_error()));
        case Kind::WebM: return "WebM mux error: " + webm_error().message();
    }
    raise_fault("ContainerMuxError outside its kinds");
}

}  // namespace tavrinel::container::generic
