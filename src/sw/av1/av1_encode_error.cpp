/*
 * Turns an AV1 encode error into readable text, one fixed sentence per kind, with the stored
 * detail added only for InvalidConfig.
 */
#include "sw/av1/av1_encode_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::sw::av1 {

std::string Av1EncodeError::message() const {
    switch (kind_) {
        case Kind::UnsupportedInput:
            return "unsupported AV1 encode input (pixel format or storage kind)";
        case Kind::InvalidConfig: return "invalid AV1 encoder configuration: " + text_;
        case Kind::InvalidInput:
            return "invalid AV1 encode input (dimensions or buffer size mismatch)";
        case Kind::Backend: return "rav1e backend failure";
        case Kind::Closed: return "AV1 encoder session closed";
    }
    // Reached only by a kind outside the enumerators, since every case above returns.
    raise_fault("Av1EncodeError outside its kinds");
}

}  // namespace tavrinel::sw::av1
