/*
 * Holds one reader's error in a variant whose index doubles as the kind, so the kind and the
 * payload cannot disagree. The named factories are the way to build a specific error, and callers
 * look at the kind before using the matching accessor.
 */
#pragma once
// Why the generic demuxer refused a push or stopped, as its reader said it.

#include <cstdint>
#include <string>
#include <variant>

#include "container/isobmff/reader/isobmff_read_error.hpp"
#include "container/webm/webm_demux_error.hpp"
#include "core/variant_kind.hpp"

namespace tavrinel::container::generic {

class ContainerDemuxError {
public:
    enum class Kind : std::uint8_t { Mp4 = 0, WebM = 1 };

    // The variant value-initialises its first alternative, so a default error has kind Mp4.
    ContainerDemuxError() = default;
    static ContainerDemuxError mp4(isobmff::IsoBmffReadError error) { return ContainerDemuxError(error); }
    static ContainerDemuxError webm(webm::WebMDemuxError error) { return ContainerDemuxError(error); }

    Kind kind() const { return static_cast<Kind>(payload_.index()); }
    isobmff::IsoBmffReadError mp4_error() const;  // Mp4 only
    const webm::WebMDemuxError& webm_error() const;  // WebM only
    std::string message() const;

    friend bool operator==(const ContainerDemuxError&, const ContainerDemuxError&) = default;

private:
    template <class P>
    explicit ContainerDemuxError(P payload) : payload_(payload) {}

    std::variant<isobmff::IsoBmffReadError, webm::WebMDemuxError> payload_;
    // Reordering the alternatives without the enumerators would make kind() name the wrong reader;
    // this stops the build instead.
    static_assert(kKindIsAlternativeIndex<decltype(payload_), KindOf<Kind::Mp4, isobmff::IsoBmffReadError>,
                                          KindOf<Kind::WebM, webm::WebMDemuxError>>);
};

}  // namespace tavrinel::container::generic
