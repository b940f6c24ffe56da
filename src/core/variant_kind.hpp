#pragma once
// Errors whose kind is the index of the payload's alternative (`static_cast<Kind>(payload_.index())`)
// pin that tie here, so that a reordered kind or alternative fails to build:
//     static_assert(kKindIsAlternativeIndex<decltype(payload_), KindOf<Kind::A, PayloadA>, ...>);

#include <cstddef>
#include <type_traits>
#include <variant>

namespace tavrinel {

// A kind and the alternative that carries it.
template <auto KindValue, class Alternative>
struct KindOf {};

namespace detail {

// Whether the values are 0, 1, 2, ... in turn.
template <class... Kinds>
constexpr bool count_up_from_zero(Kinds... kinds) {
    std::size_t index = 0;
    return ((static_cast<std::size_t>(kinds) == index++) && ...);
}

}  // namespace detail

// True when the variant holds exactly the alternatives listed, in the order listed, and the kinds
// listed beside them are the values 0, 1, 2, ... in that order.
template <class Variant, class... Kinds>
inline constexpr bool kKindIsAlternativeIndex = false;

template <class... Alternatives, auto... KindValues, class... Carried>
inline constexpr bool kKindIsAlternativeIndex<std::variant<Alternatives...>, KindOf<KindValues, Carried>...> =
    std::is_same_v<std::variant<Alternatives...>, std::variant<Carried...>> &&
    detail::count_up_from_zero(KindValues...);

}  // namespace tavrinel
