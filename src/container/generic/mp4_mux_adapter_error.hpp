#pragma once
// The generic muxer's fragmented MP4 adapter error: the writer's own refusal, or a codec without
// an MP4 sample entry of its own.

#include <cstdint>
#include <string>
#include <variant>

#include "container/isobmff/writer/isobmff_error.hpp"
#include "core/codec.hpp"
#include "core/variant_kind.hpp"

namespace tavrinel::container::generic {

class Mp4MuxAdapterError {
public:
    enum class Kind : std::uint8_t { Mux = 0, NoSampleEntry = 1 };

    Mp4MuxAdapterError() = default;
    static Mp4MuxAdapterError mux(isobmff::IsoBmffError error) { return Mp4MuxAdapterError(error); }
    static Mp4MuxAdapterError no_sample_entry(Codec codec) { return Mp4MuxAdapterError(codec); }

    Kind kind() const { return static_cast<Kind>(payload_.index()); }
    const isobmff::IsoBmffError& mux_error() const;  // Mux only
    Codec codec() const;                             // NoSampleEntry only
    std::string message() const;

    friend bool operator==(const Mp4MuxAdapterError&, const Mp4MuxAdapterError&) = default;

private:
    template <class P>
    explicit Mp4MuxAdapterError(P payload) : payload_(payload) {}

    std::variant<isobmff::IsoBmffError, Codec> payload_;
    static_assert(kKindIsAlternativeIndex<decltype(payload_), KindOf<Kind::Mux, isobmff::IsoBmffError>,
                                          KindOf<Kind::NoSampleEntry, Codec>>);
};

}  // namespace tavrinel::container::generic
