#pragma once
// The payload of an error whose kinds are the alternatives of a variant: reading the payload of
// another kind is a fault.

#include <variant>

#include "core/fault.hpp"

namespace tavrinel {

template <class P, class Variant>
const P& error_payload(const Variant& payload) {
    const P* found = std::get_if<P>(&payload);
    TAV_CHECK(found != nullptr);
    return *found;
}

}  // namespace tavrinel
