#pragma once
// Test-only seam: lets tests make the next guarded export body fail as an internal fault would,
// so the fault and poisoned paths run without a fault planted in production logic. Compiled in
// only when TAVRINEL_FAULT_SEAM is defined (test builds); otherwise check() is empty.

namespace tavrinel::ffi::fault_seam {

enum class Kind { Fault, OutOfMemory };

#ifdef TAVRINEL_FAULT_SEAM
// The next guarded body on this thread throws at its start (a Fault, or std::bad_alloc).
void arm(Kind kind = Kind::Fault);
void disarm();
// Called by the guard before the body; throws once when armed.
void check();
#else
inline void check() {}
#endif

}  // namespace tavrinel::ffi::fault_seam
