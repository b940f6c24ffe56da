#pragma once
// The error of every decode backend and decode session.

#include <cstdint>
#include <string>

namespace tavrinel::decoder {

class DecodeError {
public:
    enum class Kind : std::uint8_t {
        Unsupported = 0,
        NoBackend = 1,
        InvalidInput = 2,
        BackendFailure = 3,
        Closed = 4,
    };

    DecodeError() = default;
    static DecodeError unsupported() { return DecodeError(Kind::Unsupported); }
    static DecodeError no_backend() { return DecodeError(Kind::NoBackend); }
    static DecodeError invalid_input() { return DecodeError(Kind::InvalidInput); }
    static DecodeError backend_failure() { return DecodeError(Kind::BackendFailure); }
    static DecodeError closed() { return DecodeError(Kind::Closed); }

    Kind kind() const { return kind_; }
    std::string message() const;

    friend bool operator==(const DecodeError&, const DecodeError&) = default;

private:
    explicit DecodeError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Unsupported;
};

}  // namespace tavrinel::decoder
