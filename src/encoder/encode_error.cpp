/*
 * Gives the encode family its error texts: one fixed text chosen by the kind alone, so a step name
 * or HRESULT carried by the error does not appear in it.
 */
#include "encoder/encode_error.hpp"

#include "core/fault.hpp"

namespace tavrinel {

template <>
std::string BackendError<encoder::EncodeFamily>::message() const {
    switch (kind_) {
        case Kind::Unsupported: return "unsupported encode configuration or input";
        case Kind::NoBackend: return "no encode backend available";
        case Kind::InvalidInput: return "invalid encode input";
        case Kind::BackendFailure: return "encoder backend failure";
        case Kind::Closed: return "encoder session closed";
    }
    raise_fault("EncodeError outside its kinds");
}

}  // namespace tavrinel
