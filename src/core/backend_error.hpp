#pragma once
// The error of a family of media backends and of the sessions over them (decoding, encoding):
// a kind, which alone decides the status at the C boundary. Each family instantiates it with a
// tag of its own and defines its kinds' texts.

#include <cstdint>
#include <string>

namespace tavrinel {

template <class Family>
class BackendError {
public:
    enum class Kind : std::uint8_t {
        Unsupported = 0,
        NoBackend = 1,
        InvalidInput = 2,
        BackendFailure = 3,
        Closed = 4,
    };

    BackendError() = default;
    static BackendError unsupported() { return BackendError(Kind::Unsupported); }
    static BackendError no_backend() { return BackendError(Kind::NoBackend); }
    static BackendError invalid_input() { return BackendError(Kind::InvalidInput); }
    static BackendError backend_failure() { return BackendError(Kind::BackendFailure); }
    static BackendError closed() { return BackendError(Kind::Closed); }

    Kind kind() const { return kind_; }
    // The kind's fixed text: the family's own.
    std::string message() const;

    friend bool operator==(const BackendError&, const BackendError&) = default;

private:
    explicit BackendError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Unsupported;
};

}  // namespace tavrinel
