/*
 * Reads back whichever payload the error's variant holds and builds the text from it. The
 * accessors fit one kind each, and kind() is the variant's index, so message() switches on it
 * before calling one.
 */
#include "container/generic/mp4_mux_adapter_error.hpp"

#include "core/error_payload.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::generic {

const isobmff::IsoBmffError& Mp4MuxAdapterError::mux_error() const {
    return error_payload<isobmff::IsoBmffError>(payload_);
}

Codec Mp4MuxAdapterError::codec() const { return error_payload<Codec>(payload_); }

std::string Mp4MuxAdapterError::message() const {
    switch (kind()) {
        case Kind::Mux: return mux_error().message();
        case Kind::NoSampleEntry:
            return "MP4 mux has no sample entry for " + std::string(codec_name(codec()));
    }
    raise_fault("Mp4MuxAdapterError outside its kinds");
}

}  // namespace tavrinel::container::generic
