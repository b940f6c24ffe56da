#pragma once
// The error every video and audio encoder backend reports; native codes stop at the backend.

#include <cstdint>
#include <string>

namespace tavrinel::encoder {

class EncodeError {
public:
    enum class Kind : std::uint8_t {
        Unsupported = 0,
        NoBackend = 1,
        InvalidInput = 2,
        BackendFailure = 3,
        Closed = 4,
    };

    EncodeError() = default;
    static EncodeError unsupported() { return EncodeError(Kind::Unsupported); }
    static EncodeError no_backend() { return EncodeError(Kind::NoBackend); }
    static EncodeError invalid_input() { return EncodeError(Kind::InvalidInput); }
    static EncodeError backend_failure() { return EncodeError(Kind::BackendFailure); }
    static EncodeError closed() { return EncodeError(Kind::Closed); }

    Kind kind() const { return kind_; }
    std::string message() const;

    friend bool operator==(const EncodeError&, const EncodeError&) = default;

private:
    explicit EncodeError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Unsupported;
};

}  // namespace tavrinel::encoder
