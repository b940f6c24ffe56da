#include "encoder/encode_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::encoder {

std::string_view message(EncodeError error) {
    switch (error) {
        case EncodeError::Unsupported: return "unsupported encode configuration or input";
        case EncodeError::NoBackend: return "no encode backend available";
        case EncodeError::InvalidInput: return "invalid encode input";
        case EncodeError::BackendFailure: return "encoder backend failure";
        case EncodeError::Closed: return "encoder session closed";
    }
    raise_fault("EncodeError outside its kinds");
}

}  // namespace tavrinel::encoder
