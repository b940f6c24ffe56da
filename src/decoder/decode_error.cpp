#include "decoder/decode_error.hpp"

#include "core/fault.hpp"

namespace tavrinel {

template <>
std::string BackendError<decoder::DecodeFamily>::message() const {
    switch (kind_) {
        case Kind::Unsupported: return "unsupported decode configuration or output";
        case Kind::NoBackend: return "no decode backend available";
        case Kind::InvalidInput: return "invalid decode input";
        case Kind::BackendFailure: return "decoder backend failure";
        case Kind::Closed: return "decoder session closed";
    }
    raise_fault("DecodeError outside its kinds");
}

}  // namespace tavrinel
