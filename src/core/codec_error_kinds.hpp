#pragma once
// The kinds that decoding and encoding share, for the families of decoder/decode_error.hpp and
// encoder/encode_error.hpp (errors of core/backend_error.hpp) and for the layers that map into
// either (the shared Vulkan core).

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrinel {

struct CodecErrorKinds {
    enum class Kind : std::uint8_t {
        Unsupported = 0,
        NoBackend = 1,
        InvalidInput = 2,
        BackendFailure = 3,
        Closed = 4,
        // The device under the backend was removed or reset; at the C boundary it reads as the
        // backend failure it was before the kind was told apart.
        DeviceLost = 5,
    };
    struct Payload {
        friend bool operator==(const Payload&, const Payload&) = default;
    };
    static constexpr Kind kLostDevice = Kind::DeviceLost;

    template <class E>
    struct Makers {
        static E unsupported() { return E(Kind::Unsupported); }
        static E no_backend() { return E(Kind::NoBackend); }
        static E invalid_input() { return E(Kind::InvalidInput); }
        static E backend_failure() { return E(Kind::BackendFailure); }
        static E closed() { return E(Kind::Closed); }
        static E device_lost() { return E(Kind::DeviceLost); }
    };

    // The texts name the family's job ("decode") and its agent ("decoder"); `unsupported_what`
    // ends the Unsupported text ("output").
    static std::string message(Kind kind, std::string_view job, std::string_view agent,
                               std::string_view unsupported_what);
};

}  // namespace tavrinel
