#include "core/codec_error_kinds.hpp"

#include "core/fault.hpp"

namespace tavrinel {

std::string CodecErrorKinds::message(Kind kind, std::string_view job, std::string_view agent,
                                     std::string_view unsupported_what) {
    const std::string j(job);
    const std::string a(agent);
    switch (kind) {
        case Kind::Unsupported: return "unsupported " + j + " configuration or " + std::string(unsupported_what);
        case Kind::NoBackend: return "no " + j + " backend available";
        case Kind::InvalidInput: return "invalid " + j + " input";
        case Kind::BackendFailure: return a + " backend failure";
        case Kind::Closed: return a + " session closed";
        case Kind::DeviceLost: return a + " device lost";
    }
    raise_fault("DecodeError or EncodeError outside its kinds");
}

}  // namespace tavrinel
