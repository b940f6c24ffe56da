#pragma once
// The FLV writer adapter's error: the format layer's own refusal, a codec without a tag
// encoding, or a packet for a stream without a track.

#include <cstdint>
#include <string>
#include <variant>

#include "container/flv/flv_error.hpp"
#include "core/codec.hpp"
#include "core/variant_kind.hpp"

namespace tavrinel::container::flv {

class FlvMuxAdapterError {
public:
    enum class Kind : std::uint8_t { Flv = 0, NoTagEncoding = 1, NoTrack = 2 };

    FlvMuxAdapterError() = default;
    static FlvMuxAdapterError flv(FlvError error) { return FlvMuxAdapterError(error); }
    static FlvMuxAdapterError no_tag_encoding(Codec codec) { return FlvMuxAdapterError(codec); }
    static FlvMuxAdapterError no_track(std::uint32_t stream_id) {
        return FlvMuxAdapterError(stream_id);
    }

    Kind kind() const { return static_cast<Kind>(payload_.index()); }
    const FlvError& flv_error() const;  // Flv only
    Codec codec() const;                // NoTagEncoding only
    std::uint32_t stream_id() const;    // NoTrack only
    std::string message() const;

    friend bool operator==(const FlvMuxAdapterError&, const FlvMuxAdapterError&) = default;

private:
    template <class P>
    explicit FlvMuxAdapterError(P payload) : payload_(payload) {}

    std::variant<FlvError, Codec, std::uint32_t> payload_;
    static_assert(kKindIsAlternativeIndex<decltype(payload_), KindOf<Kind::Flv, FlvError>,
                                          KindOf<Kind::NoTagEncoding, Codec>, KindOf<Kind::NoTrack, std::uint32_t>>);
};

}  // namespace tavrinel::container::flv
