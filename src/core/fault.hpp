#pragma once
// A fault is a broken internal invariant (an index outside a buffer, an impossible state). It is
// thrown, caught by the fault guard at the C boundary, and never crosses into the caller.

#include <cstddef>
#include <exception>
#include <span>

namespace tavrinel {

class Fault : public std::exception {
public:
    explicit Fault(const char* what) noexcept : what_(what) {}
    const char* what() const noexcept override { return what_; }

private:
    const char* what_;  // a string literal: raising a fault never allocates
};

[[noreturn]] void raise_fault(const char* what);

// Span access that raises a fault instead of reading outside the span.
template <class T>
T& at(std::span<T> items, std::size_t index) {
    if (index >= items.size()) raise_fault("index outside a span");
    return items[index];
}

}  // namespace tavrinel

#define TAV_FAULT_STR2(x) #x
#define TAV_FAULT_STR(x) TAV_FAULT_STR2(x)
#define TAV_CHECK(cond)                                                                         \
    do {                                                                                        \
        if (!(cond)) ::tavrinel::raise_fault(__FILE__ ":" TAV_FAULT_STR(__LINE__) ": " #cond); \
    } while (false)
