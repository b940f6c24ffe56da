#pragma once
// The C interface frame: argument-check order, the fault guard and the poisoned flag, written
// once and used by every export.
//
// Check order for an export on a handle:
//   1. NULL handle, out pointer or input record: invalid argument (1);
//   2. poisoned handle: the family's poisoned code;
//   3. data checks, 4. state checks, 5. the operation: the body, inside the fault guard.
// A fault (Fault, any std::exception, std::bad_alloc included) never crosses the boundary: the
// guard answers the family's fault code and poisons the handle where the export poisons.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>

#include "core/result.hpp"
#include "ffi/fault_seam.hpp"
#include "ffi/handles.hpp"

namespace tavrinel::ffi {

inline bool any_null(std::initializer_list<const void*> pointers) {
    for (const void* p : pointers) {
        if (p == nullptr) return true;
    }
    return false;
}

// Outputs a host may read after any answer: every out pointer that was given is set to its empty
// value (NULL, 0) before anything else, also when another one is NULL. True when all were given;
// otherwise the export answers invalid argument.
template <class... Out>
bool clear_given_outs(Out*... outs) {
    ((outs != nullptr ? static_cast<void>(*outs = Out{}) : static_cast<void>(0)), ...);
    return ((outs != nullptr) && ...);
}

// Step 3's data rule: NULL with a non-zero length is invalid; NULL with 0 is an empty buffer.
inline bool bad_data(const void* data, std::size_t len) { return data == nullptr && len != 0; }

// The caller's buffer once bad_data has passed it: NULL is the empty buffer.
inline std::span<const std::uint8_t> bytes_of(const std::uint8_t* data, std::size_t len) {
    return {data, data == nullptr ? 0 : len};
}

// Runs body, turning any escaping exception into the family's fault code. Objects the body built
// are released by unwinding.
template <class Family, class Body>
std::int32_t guarded(Body&& body) noexcept {
    try {
        fault_seam::check();
        return std::forward<Body>(body)();
    } catch (...) {
        return Family::kFault;
    }
}

// An operation on a handle that poisons on a fault (push, poll, begin, flush, write, key, ...).
// `required` holds the out pointers and input records the export needs besides the handle.
template <class Family, class H, class Body>
std::int32_t call(H* handle, std::initializer_list<const void*> required, Body&& body) noexcept {
    if (handle == nullptr || any_null(required)) return Family::kInvalidArgument;
    if constexpr (Poisonable<H>) {
        if (handle->poisoned != 0) return Family::kPoisoned;
    }
    const std::int32_t status = guarded<Family>([&] { return body(*handle); });
    if constexpr (Poisonable<H>) {
        if (status == Family::kFault) handle->poisoned = 1;
    }
    return status;
}

// An operation on a handle that answers the fault code without poisoning (capture geometry and
// the audio capture format query).
template <class Family, class H, class Body>
std::int32_t call_without_poisoning(H* handle, std::initializer_list<const void*> required,
                                    Body&& body) noexcept {
    if (handle == nullptr || any_null(required)) return Family::kInvalidArgument;
    if constexpr (Poisonable<H>) {
        if (handle->poisoned != 0) return Family::kPoisoned;
    }
    return guarded<Family>([&] { return body(*handle); });
}

// Stream counts: 0 for a NULL or poisoned handle, and 0 on a fault, without poisoning.
template <class H, class Body>
std::size_t count(H* handle, Body&& body) noexcept {
    if (handle == nullptr) return 0;
    if constexpr (Poisonable<H>) {
        if (handle->poisoned != 0) return 0;
    }
    try {
        fault_seam::check();
        return body(*handle);
    } catch (...) {
        return 0;
    }
}

// Create without configuration: the body returns the new handle (or nullptr when the input was
// refused); a fault answers NULL.
template <class H, class Body>
H* create(Body&& body) noexcept {
    try {
        fault_seam::check();
        std::unique_ptr<H> made = body();
        return made.release();
    } catch (...) {
        return nullptr;
    }
}

// Open: NULL configuration or out pointer answers 1 with nothing written; then the out handle is
// set to NULL; the body validates and builds, answering the new handle or a status. The handle
// is written only on success.
template <class Family, class H, class Body>
std::int32_t open(const void* config, H** out, Body&& body) noexcept {
    if (config == nullptr || out == nullptr) return Family::kInvalidArgument;
    *out = nullptr;
    std::unique_ptr<H> made;
    const std::int32_t status = guarded<Family>([&]() -> std::int32_t {
        Result<std::unique_ptr<H>, std::int32_t> result = body();
        if (!result.ok()) return result.error();
        made = std::move(result).value();
        return Family::kOk;
    });
    if (status == Family::kOk) *out = made.release();
    return status;
}

// Close: NULL does nothing; the poisoned flag is not read. The close operation runs under the
// guard and its status (or the fault code) is answered; the handle's memory is released on every
// path. Handle destructors do not throw.
template <class Family, class H, class Body>
std::int32_t close(H* handle, Body&& close_operation) noexcept {
    if (handle == nullptr) return Family::kOk;
    std::unique_ptr<H> owned(handle);
    return guarded<Family>([&] { return close_operation(*owned); });
}

template <class H>
void close(H* handle) noexcept {
    delete handle;
}

}  // namespace tavrinel::ffi
