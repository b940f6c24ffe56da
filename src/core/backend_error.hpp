#pragma once
// The error of a family of media backends and of the sessions over them (decoding, encoding):
// a kind, which alone decides the status at the C boundary, and, where a backend names them, the
// platform's native code (an HRESULT, as a signed 32-bit value) and the step that failed. Each
// family instantiates it with a tag of its own and defines its kinds' texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

    // The same error, with the native code of the call that failed and that step's name (a
    // string with static storage, e.g. "ProcessOutput").
    BackendError with_cause(std::int32_t native_code, std::string_view step) const {
        BackendError error = *this;
        error.native_code_ = native_code;
        error.step_ = step;
        return error;
    }

    Kind kind() const { return kind_; }
    std::optional<std::int32_t> native_code() const { return native_code_; }
    // Empty when no step was named.
    std::string_view step() const { return step_; }
    // The kind's fixed text: the family's own.
    std::string message() const;

    friend bool operator==(const BackendError&, const BackendError&) = default;

private:
    explicit BackendError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Unsupported;  // first: the status tests set it byte-wise
    std::optional<std::int32_t> native_code_;
    std::string_view step_;
};

}  // namespace tavrinel
