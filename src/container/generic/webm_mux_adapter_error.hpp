#pragma once
// The generic muxer's WebM adapter error: the writer's own refusal, a codec without a CodecID,
// or a packet for a stream that was never registered.

#include <cstdint>
#include <string>
#include <variant>

#include "container/webm/webm_mux_error.hpp"
#include "core/codec.hpp"
#include "core/variant_kind.hpp"

namespace tavrinel::container::generic {

class WebMMuxAdapterError {
public:
    enum class Kind : std::uint8_t { Mux = 0, NoCodecId = 1, UnregisteredStream = 2 };

    WebMMuxAdapterError() = default;
    static WebMMuxAdapterError mux(webm::WebMMuxError error) { return WebMMuxAdapterError(error); }
    static WebMMuxAdapterError no_codec_id(Codec codec) { return WebMMuxAdapterError(codec); }
    static WebMMuxAdapterError unregistered_stream(std::uint32_t stream_id) {
        return WebMMuxAdapterError(stream_id);
    }

    Kind kind() const { return static_cast<Kind>(payload_.index()); }
    const webm::WebMMuxError& mux_error() const;  // Mux only
    Codec codec() const;                          // NoCodecId only
    std::uint32_t stream_id() const;              // UnregisteredStream only
    std::string message() const;

    friend bool operator==(const WebMMuxAdapterError&, const WebMMuxAdapterError&) = default;

private:
    template <class P>
    explicit WebMMuxAdapterError(P payload) : payload_(payload) {}

    std::variant<webm::WebMMuxError, Codec, std::uint32_t> payload_;
    static_assert(kKindIsAlternativeIndex<decltype(payload_), KindOf<Kind::Mux, webm::WebMMuxError>,
                                          KindOf<Kind::NoCodecId, Codec>,
                                          KindOf<Kind::UnregisteredStream, std::uint32_t>>);
};

}  // namespace tavrinel::container::generic
