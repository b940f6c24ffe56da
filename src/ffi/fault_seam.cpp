/*
 * Holds at most one armed fault per thread, so arming on one thread leaves the others alone.
 */
#include "ffi/fault_seam.hpp"

#ifdef TAVRINEL_FAULT_SEAM

#include <new>
#include <optional>

#include "core/fault.hpp"

namespace tavrinel::ffi::fault_seam {

namespace {
thread_local std::optional<Kind> armed;
}

void arm(Kind kind) { armed = kind; }

void disarm() { armed.reset(); }

void check() {
    if (!armed) return;
    const Kind kind = *armed;
    // Cleared before either throw, so the following guarded body runs normally.
    armed.reset();
    if (kind == Kind::OutOfMemory) throw std::bad_alloc();
    raise_fault("fault injected by a test");
}

}  // namespace tavrinel::ffi::fault_seam

#endif
