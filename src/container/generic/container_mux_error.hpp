/*
 * Joins the two adapters' errors in one variant, so code that handles either container can pass on
 * a single type. The kind is computed from the variant's index rather than stored, and it decides
 * which accessor may be called.
 */
#pragma once
// A failure of either generic muxer adapter in one value; encode sessions carry their writer's
// failures in it.

#include <cstdint>
#include <string>
#include <variant>

#include "container/generic/mp4_mux_adapter_error.hpp"
#include "container/generic/webm_mux_adapter_error.hpp"
#include "core/variant_kind.hpp"

namespace tavrinel::container::generic {

class ContainerMuxError {
public:
    enum class Kind : std::uint8_t { Mp4 = 0, WebM = 1 };

    ContainerMuxError() = default;
    static ContainerMuxError mp4(Mp4MuxAdapterError error) { return ContainerMuxError(error); }
    static ContainerMuxError webm(WebMMuxAdapterError error) { return ContainerMuxError(error); }

    Kind kind() const { return static_cast<Kind>(payload_.index()); }
    const Mp4MuxAdapterError& mp4_error() const;    // Mp4 only
    const WebMMuxAdapterError& webm_error() const;  // WebM only
    std::string message() const;

    friend bool operator==(const ContainerMuxError&, const ContainerMuxError&) = default;

private:
    // Private, so outside code goes through the factories; the type of the argument selects the
    // alternative and with it the kind.
    template <class P>
    explicit ContainerMuxError(P payload) : payload_(payload) {}

    std::variant<Mp4MuxAdapterError, WebMMuxAdapterError> payload_;
    // The cast in kind() relies on enumerator values equal to the alternatives' positions, which
    // this checks at compile time.
    static_assert(kKindIsAlternativeIndex<decltype(payload_), KindOf<Kind::Mp4, Mp4MuxAdapterError>,
                                          KindOf<Kind::WebM, WebMMuxAdapterError>>);
};

}  // namespace tavrinel::container::generic
