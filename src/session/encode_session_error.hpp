/*
 * Holds one failure of an encode session as a variant with one alternative for each source. The
 * static factories are the way to build a particular kind, and kind() is worked out from the
 * variant's index instead of being stored. Callers check kind() first and then use the accessor
 * that belongs to it.
 */
#pragma once
// The error of an encode session: its encoder's, its writer's, a frame filter's or the audio
// track's failure.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "container/generic/container_mux_error.hpp"
#include "core/variant_kind.hpp"
#include "encoder/encode_error.hpp"
#include "session/frame_filter_error.hpp"
#include "sw/apm/apm_error.hpp"

namespace tavrinel::session {

class EncodeSessionError {
public:
    // The values are positions in payload_, so a new kind needs its alternative at the same place.
    enum class Kind : std::uint8_t {
        Encoder = 0,
        Mux = 1,
        Filter = 2,
        AudioProcessing = 3,
        NoAudioTrack = 4,
    };

    // Holds the first alternative, so a default error is of kind Encoder with a default
    // EncodeError.
    EncodeSessionError() = default;
    static EncodeSessionError encoder(encoder::EncodeError error) { return EncodeSessionError(error); }
    static EncodeSessionError mux(container::generic::ContainerMuxError error) {
        return EncodeSessionError(error);
    }
    static EncodeSessionError filter(FrameFilterError error) { return EncodeSessionError(error); }
    static EncodeSessionError audio_processing(sw::apm::ApmError error) {
        return EncodeSessionError(error);
    }
    static EncodeSessionError no_audio_track() { return EncodeSessionError(NoAudioTrackPayload{}); }

    // A mux error sits in the second alternative, so index() is 1 and the kind is Mux.
    Kind kind() const { return static_cast<Kind>(payload_.index()); }
    encoder::EncodeError encoder_error() const;                               // Encoder only
    const container::generic::ContainerMuxError& mux_error() const;  // Mux only
    FrameFilterError filter_error() const;                           // Filter only
    const sw::apm::ApmError& audio_processing_error() const;         // AudioProcessing only
    std::string message() const;

    friend bool operator==(const EncodeSessionError&, const EncodeSessionError&) = default;

private:
    // Carries no data, but needs its own equality for the defaulted comparison of the variant.
    struct NoAudioTrackPayload {
        friend bool operator==(NoAudioTrackPayload, NoAudioTrackPayload) = default;
    };

    // The payload's type alone selects the alternative, so no type may appear twice in the
    // variant.
    template <class P>
    explicit EncodeSessionError(P payload) : payload_(std::move(payload)) {}

    std::variant<encoder::EncodeError, container::generic::ContainerMuxError, FrameFilterError,
                 sw::apm::ApmError, NoAudioTrackPayload>
        payload_;
    // Stops the build when the kinds and the order of the alternatives no longer agree.
    static_assert(kKindIsAlternativeIndex<decltype(payload_), KindOf<Kind::Encoder, encoder::EncodeError>,
                                          KindOf<Kind::Mux, container::generic::ContainerMuxError>,
                                          KindOf<Kind::Filter, FrameFilterError>,
                                          KindOf<Kind::AudioProcessing, sw::apm::ApmError>,
                                          KindOf<Kind::NoAudioTrack, NoAudioTrackPayload>>);
};

}  // namespace tavrinel::session
