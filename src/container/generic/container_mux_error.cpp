/*
 * Unpacks the muxer error held in the variant and prefixes its message with the container's name.
 */
#include "container/generic/container_mux_error.hpp"

#include "core/error_payload.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::generic {

const Mp4MuxAdapterError& ContainerMuxError::mp4_error() const {
    return error_payload<Mp4MuxAdapterError>(payload_);
}

const WebMMuxAdapterError& ContainerMuxError::webm_error() const {
    return error_payload<WebMMuxAdapterError>(payload_);
}

std::string ContainerMuxError::message() const {
    switch (kind()) {
        case Kind::Mp4: return "MP4 mux error: " + mp4_error().message();
        case Kind::WebM: return "WebM mux error: " + webm_error().message();
    }
    // Reached only when the kind matches neither case, since both return; a valueless variant's
    // index, for instance, matches no enumerator.
    raise_fault("ContainerMuxError outside its kinds");
}

}  // namespace tavrinel::container::generic
