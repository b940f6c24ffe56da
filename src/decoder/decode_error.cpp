#include "decoder/decode_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::decoder {

std::string_view message(DecodeError error) {
    switch (error) {
        case DecodeError::Unsupported: return "unsupported decode configuration or output";
        case DecodeError::NoBackend: return "no decode backend available";
        case DecodeError::InvalidInput: return "invalid decode input";
        case DecodeError::BackendFailure: return "decoder backend failure";
        case DecodeError::Closed: return "decoder session closed";
    }
    raise_fault("DecodeError outside its kinds");
}

DecodeError decode_error_from_opus(const sw::opus::OpusError& error) {
    using Kind = sw::opus::OpusError::Kind;
    switch (error.kind()) {
        case Kind::Libopus: return DecodeError::BackendFailure;
        case Kind::UnsupportedSampleFormat:
        case Kind::FormatMismatch:
        case Kind::FrameSizeMismatch:
        case Kind::InvalidFrameDuration: return DecodeError::InvalidInput;
        case Kind::Closed: return DecodeError::Closed;
    }
    raise_fault("OpusError outside its kinds");
}

}  // namespace tavrinel::decoder
