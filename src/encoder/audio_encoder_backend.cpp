/*
 * Opens one audio encoder by codec and forwards every later call to it through std::visit on a
 * variant. The variant's first alternative is empty, so a default-constructed object answers
 * Closed to push, poll and flush, yet still gives a default stream description. An error from
 * opening the chosen encoder is passed on as it is.
 */
#include "encoder/audio_encoder_backend.hpp"

#include "encoder/default_stream_info.hpp"
#include "encoder/opus_audio_encoder.hpp"

namespace tavrinel::encoder {

namespace {

// Merges several lambdas into one visitor. For std::monostate both the specific and the generic
// lambda match exactly, and overload resolution prefers the non-template one.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

Result<AudioEncoderBackend, EncodeError> AudioEncoderBackend::open(const AudioEncodeConfig& config) {
    switch (config.codec) {
        case Codec::Aac: {
            auto aac = mf::MfAacEncoder::open(config);
            if (!aac.ok()) return Err(aac.error());
            return AudioEncoderBackend(Inner(std::move(aac).value()));
        }
        case Codec::Opus: {
            auto opus = open_opus_encoder(config);
            if (!opus.ok()) return Err(opus.error());
            return AudioEncoderBackend(Inner(std::in_place_type<OpusAudioEncoder>, std::move(opus).value()));
        }
        default: return Err(EncodeError::unsupported());
    }
}

// Without the explicit reference return types the lambdas would deduce StreamInfo by value, and
// the returned reference would dangle.
const StreamInfo& AudioEncoderBackend::stream_info() const {
    return std::visit(Overloaded{[](const std::monostate&) -> const StreamInfo& { return default_audio_stream_info(); },
                                 [](const auto& e) -> const StreamInfo& { return e.stream_info(); }},
                      inner_);
}

Status<EncodeError> AudioEncoderBackend::push_pcm(const AudioFrame& frame) {
    return std::visit(Overloaded{[](std::monostate&) -> Status<EncodeError> { return Err(EncodeError::closed()); },
                                 [&](auto& e) { return e.push_pcm(frame); }},
                      inner_);
}

// std::visit requires the same return type from every lambda, so Result is spelled out where Err
// alone would deduce another.
Result<std::optional<MediaPacket>, EncodeError> AudioEncoderBackend::poll_packet() {
    return std::visit(
        Overloaded{[](std::monostate&) -> Result<std::optional<MediaPacket>, EncodeError> { return Err(EncodeError::closed()); },
                   [](mf::MfAacEncoder& e) -> Result<std::optional<MediaPacket>, EncodeError> { return e.poll_packet(); },
                   [](OpusAudioEncoder& e) { return e.poll_packet(); }},
        inner_);
}

Status<EncodeError> AudioEncoderBackend::flush() {
    return std::visit(Overloaded{[](std::monostate&) -> Status<EncodeError> { return Err(EncodeError::closed()); },
                                 [](auto& e) { return e.flush(); }},
                      inner_);
}

}  // namespace tavrinel::encoder
