/*
 * Gives typed access to the reader error held in the variant and puts the container's name in
 * front of its text.
 */
#include "container/generic/container_demux_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::generic {

isobmff::IsoBmffReadError ContainerDemuxError::mp4_error() const {
    const auto* error = std::get_if<isobmff::IsoBmffReadError>(&payload_);
    // Asking for the error of the other kind gives a null pointer, which the check must catch
    // before the dereference below.
    TAV_CHECK(error != nullptr);
    return *error;
}

const webm::WebMDemuxError& ContainerDemuxError::webm_error() const {
    const auto* error = std::get_if<webm::WebMDemuxError>(&payload_);
    TAV_CHECK(error != nullptr);
    return *error;
}

std::string ContainerDemuxError::message() const {
    switch (kind()) {
        case Kind::Mp4: return "MP4 read error: " + std::string(isobmff::message(mp4_error()));
        case Kind::WebM: return "WebM read error: " + webm_error().message();
    }
    raise_fault("ContainerDemuxError outside its kinds");
}

}  // namespace tavrinel::container::generic
