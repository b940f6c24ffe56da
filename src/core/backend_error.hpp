#pragma once
// The error of a family of media backends and of the sessions over them (decoding, encoding,
// capture): a kind, which alone decides the status at the C boundary, the kind's payload where the
// family gives it one, and, where a backend names them, the platform's native code (an HRESULT or
// a VkResult, as a signed 32-bit value) and the step that failed.
//
// A family is a trait that declares:
// - `Kind`, its enumeration (one byte; value 0 is what a default error holds);
// - `Payload`, what its kinds carry (an empty struct where none does), compared with ==;
// - `Makers<E>`, a base of the error holding its named constructors (`backend_failure()`, ...);
// - `kLostDevice`, the kind a call answers when the device under it went away;
// - `message(kind, payload)`, the kinds' fixed texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavrinel {

template <class FamilyTrait>
class BackendError : public FamilyTrait::template Makers<BackendError<FamilyTrait>> {
public:
    using Family = FamilyTrait;
    using Kind = typename Family::Kind;
    using Payload = typename Family::Payload;

    BackendError() = default;
    explicit BackendError(Kind kind, Payload payload = {}) : kind_(kind), payload_(std::move(payload)) {}

    // The same error, with the native code of the call that failed and that step's name (a
    // string with static storage, e.g. "IMFTransform::ProcessOutput").
    BackendError with_cause(std::int32_t native_code, std::string_view step) const {
        BackendError error = *this;
        error.native_code_ = native_code;
        error.step_ = step;
        return error;
    }
    // The same error, with the step that failed where no native code came back (an interface
    // the object does not answer, an empty answer).
    BackendError at(std::string_view step) const {
        BackendError error = *this;
        error.step_ = step;
        return error;
    }

    Kind kind() const { return kind_; }
    const Payload& payload() const { return payload_; }
    // For a family's makers that hand a part of the payload over (a refused block).
    Payload& payload() { return payload_; }
    std::optional<std::int32_t> native_code() const { return native_code_; }
    // Empty when no step was named.
    std::string_view step() const { return step_; }
    // The kind's fixed text: the family's own.
    std::string message() const { return Family::message(kind_, payload_); }

    // Two errors are the same when their kinds and payloads are: the cause tells where an error
    // came from, not what it is.
    friend bool operator==(const BackendError& a, const BackendError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    Kind kind_{};  // first: the status tests set it byte-wise
    Payload payload_{};
    std::optional<std::int32_t> native_code_;
    std::string_view step_;
};

}  // namespace tavrinel
