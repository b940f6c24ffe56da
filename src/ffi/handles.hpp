#pragma once
// The three shapes of handle. A handle is the heap object behind the opaque pointer a create or
// open export hands out; its close releases it. The poisoned flag is 0 when the handle is made,
// becomes 1 only through the fault guard, and is never cleared.

#include <cstdint>
#include <memory>
#include <utility>

namespace tavrinel::ffi {

// The object's whole state, then the poisoned flag.
template <class State>
struct StateHandle {
    template <class... Args>
    explicit StateHandle(Args&&... args) : state(std::forward<Args>(args)...) {}

    State state;
    std::uint8_t poisoned = 0;
};

// An object behind its interface, then the poisoned flag.
template <class Interface>
struct InterfaceHandle {
    explicit InterfaceHandle(std::unique_ptr<Interface> o) : object(std::move(o)) {}

    std::unique_ptr<Interface> object;
    std::uint8_t poisoned = 0;
};

// An object behind its interface, without a poisoned flag (audio encoder, automatic encoder).
template <class Interface>
struct BareInterfaceHandle {
    explicit BareInterfaceHandle(std::unique_ptr<Interface> o) : object(std::move(o)) {}

    std::unique_ptr<Interface> object;
};

template <class H>
concept Poisonable = requires(H& h) {
    { h.poisoned } -> std::same_as<std::uint8_t&>;
};

}  // namespace tavrinel::ffi
