#include "decoder/opus_decode_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::decoder {

DecodeError decode_error_from_opus(const sw::opus::OpusError& error) {
    using Kind = sw::opus::OpusError::Kind;
    switch (error.kind()) {
        case Kind::Libopus: return DecodeError::backend_failure().with_cause(error.code(), "libopus");
        case Kind::UnsupportedSampleFormat:
        case Kind::FormatMismatch:
        case Kind::FrameSizeMismatch:
        case Kind::InvalidFrameDuration: return DecodeError::invalid_input();
        case Kind::Closed: return DecodeError::closed();
    }
    raise_fault("OpusError outside its kinds");
}

}  // namespace tavrinel::decoder
