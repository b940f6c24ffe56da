/*
 * Supplies the process-wide ApmPackage, chosen at build time: one built on WebRTC's audio
 * processing module, or one that refuses every request. The WebRTC package checks rate and
 * channels, makes an instance, initialises it with fixed stream formats and only then switches
 * components on. The instance moves into a WebrtcProcessor for echo, gain and noise work, or into
 * a WebrtcVoiceDetector that reads the voice flag after each block. The library's integer codes
 * travel back as StreamRejected, with zero meaning success.
 */
#include "sw/apm/apm_package.hpp"

#ifdef TAVRINEL_HAVE_WEBRTC_APM
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#endif

#include <vector>

#include "core/fault.hpp"

namespace tavrinel::sw::apm {

namespace {

#ifdef TAVRINEL_HAVE_WEBRTC_APM

// The package aborts the process, rather than failing, on some formats, so they are refused
// before it sees them: below 8 kHz its resampler aborts or never returns; the upper bounds keep
// a declared rate or channel count from reserving memory without limit.
constexpr std::uint32_t kMinSampleRate = 8000;
// At this rate a 10 ms block is 3840 samples per channel, so with 64 channels one block is at most
// 245760 floats.
constexpr std::uint32_t kMaxSampleRate = 384000;
constexpr std::uint16_t kMaxChannels = 64;

// Answers with the library's own error codes, so a caller sees the same kind of StreamRejected
// whether the refusal came from here or from the library. Both limits are inclusive: 8000 Hz
// passes and 7999 Hz does not.
Status<ApmError> check_stream(std::uint32_t sample_rate, std::uint16_t channels) {
    if (sample_rate < kMinSampleRate || sample_rate > kMaxSampleRate) {
        return Err(ApmError::stream_rejected(webrtc::AudioProcessing::kBadSampleRateError));
    }
    if (channels == 0 || channels > kMaxChannels) {
        return Err(ApmError::stream_rejected(webrtc::AudioProcessing::kBadNumberChannelsError));
    }
    return {};
}

// May return null, which both create methods turn into creation_failed(). The instance still has
// to be initialised with its stream formats before use.
std::unique_ptr<webrtc::AudioProcessing> make_instance() {
    webrtc::Config config;
    // The package's experimental gain control is on by default and drives an analogue capture
    // volume; gain control here is the digital stage the configuration chooses. Config takes
    // ownership of the record.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    return std::unique_ptr<webrtc::AudioProcessing>(webrtc::AudioProcessing::Create(config));
}

ApmError creation_failed() {
    return ApmError::stream_rejected(webrtc::AudioProcessing::kCreationFailedError);
}

// Both callers run check_stream first, so the rate is at most 384000 and fits an int.
webrtc::StreamConfig stream_config(std::uint32_t sample_rate, std::uint16_t channels) {
    return webrtc::StreamConfig(static_cast<int>(sample_rate), channels);
}

// Switches on the components the configuration asks for; the package's first refusal.
webrtc::EchoCancellation::SuppressionLevel package_level(EchoSuppression level) {
    switch (level) {
        case EchoSuppression::Low: return webrtc::EchoCancellation::kLowSuppression;
        case EchoSuppression::Moderate: return webrtc::EchoCancellation::kModerateSuppression;
        case EchoSuppression::High: return webrtc::EchoCancellation::kHighSuppression;
    }
    // Reached only by a value that is none of the enumerators, as a cast can produce. With no
    // default case, a compiler can warn when a new level is left unmapped.
    raise_fault("EchoSuppression outside its values");
}

// The overload is picked by the argument's enum type, so apply uses one name for both mappings.
webrtc::NoiseSuppression::Level package_level(NoiseSuppressionLevel level) {
    switch (level) {
        case NoiseSuppressionLevel::Low: return webrtc::NoiseSuppression::kLow;
        case NoiseSuppressionLevel::Moderate: return webrtc::NoiseSuppression::kModerate;
        case NoiseSuppressionLevel::High: return webrtc::NoiseSuppression::kHigh;
        case NoiseSuppressionLevel::VeryHigh: return webrtc::NoiseSuppression::kVeryHigh;
    }
    raise_fault("NoiseSuppressionLevel outside its values");
}

// Stops at the first non-zero code and returns it, leaving the settings made so far in place; the
// caller then discards the whole instance. Each component gets its settings before Enable, so it
// never runs with levels other than the requested ones. A component that is not enabled in the
// configuration is left untouched.
int apply(webrtc::AudioProcessing& apm, const ApmConfig& config) {
    int code = 0;
    if (config.echo_cancellation.enabled) {
        webrtc::EchoCancellation* echo = apm.echo_cancellation();
        if ((code = echo->set_suppression_level(package_level(config.echo_cancellation.suppression))) != 0) return code;
        if ((code = echo->Enable(true)) != 0) return code;
    }
    if (config.gain_control.enabled) {
        webrtc::GainControl* gain = apm.gain_control();
        // Any mode other than FixedDigital becomes adaptive digital, so a newly added GainMode
        // would land there without an error.
        const auto mode = config.gain_control.mode == GainMode::FixedDigital
                              ? webrtc::GainControl::kFixedDigital
                              : webrtc::GainControl::kAdaptiveDigital;
        if ((code = gain->set_mode(mode)) != 0) return code;
        if ((code = gain->set_target_level_dbfs(config.gain_control.target_level_dbfs)) != 0) {
            return code;
        }
        if ((code = gain->set_compression_gain_db(config.gain_control.compression_gain_db)) != 0) {
            return code;
        }
        if ((code = gain->enable_limiter(config.gain_control.limiter)) != 0) return code;
        if ((code = gain->Enable(true)) != 0) return code;
    }
    if (config.noise_suppression.enabled) {
        webrtc::NoiseSuppression* noise = apm.noise_suppression();
        if ((code = noise->set_level(package_level(config.noise_suppression.level))) != 0) return code;
        if ((code = noise->Enable(true)) != 0) return code;
    }
    return code;
}

// Owns one initialised instance and the two formats it was set up with. Each format serves as both
// input and output of its direction, so a block leaves with the rate and channel count it came in
// with.
class WebrtcProcessor final : public ApmBackend {
public:
    WebrtcProcessor(std::unique_ptr<webrtc::AudioProcessing> apm, webrtc::StreamConfig capture,
                    webrtc::StreamConfig render)
        : apm_(std::move(apm)), capture_(capture), render_(render) {}

    // The spans need one pointer per capture channel, each to a full 10 ms of samples; only the
    // raw pointers go on, so their lengths are not checked here.
    std::int32_t process_capture(std::span<const float* const> input,
                                 std::span<float* const> output) override {
        // The package forgets the delay after every block, and with echo cancellation on it
        // refuses a block that comes without one.
        apm_->set_stream_delay_ms(delay_ms_);
        return apm_->ProcessStream(input.data(), capture_, capture_, output.data());
    }

    std::int32_t process_render(std::span<const float* const> input,
                                std::span<float* const> output) override {
        // The reverse stream is what is being played back, which the echo canceller compares with
        // the captured sound.
        return apm_->ProcessReverseStream(input.data(), render_, render_, output.data());
    }

    // Only stored here; it takes effect with the next capture block and is repeated for each one
    // after it until changed.
    void set_stream_delay_ms(std::int32_t delay_ms) override { delay_ms_ = delay_ms; }

private:
    std::unique_ptr<webrtc::AudioProcessing> apm_;
    webrtc::StreamConfig capture_;
    webrtc::StreamConfig render_;
    // Zero until set, so a capture block processed before any delay is known still comes with one.
    int delay_ms_ = 0;
};

// The package's only public detector is a component of a processing instance that answers
// whether the last block it processed held voice.
class WebrtcVoiceDetector final : public VadBackend {
public:
    // Both buffers are sized once from the stream's frames per 10 ms block, 160 at 16000 Hz, so
    // analyse does not allocate.
    WebrtcVoiceDetector(std::unique_ptr<webrtc::AudioProcessing> apm, webrtc::StreamConfig stream)
        : apm_(std::move(apm)), stream_(stream), input_(stream.num_frames()),
          output_(stream.num_frames()) {}

    Result<float, std::int32_t> analyse(std::span<const float> block) override {
        // ProcessStream reads and writes a full block through bare pointers, so another length
        // would run past the buffers or leave old samples in them.
        TAV_CHECK(block.size() == input_.size());
        // The float interface takes full scale as 1.0.
        for (std::size_t i = 0; i < block.size(); ++i) input_[i] = block[i] / 32768.0f;
        // The library takes an array with one pointer per channel. The stream is mono, so the
        // address of a single pointer serves as that array.
        const float* input = input_.data();
        float* output = output_.data();
        const int code = apm_->ProcessStream(&input, stream_, stream_, &output);
        if (code != 0) return Err(std::int32_t{code});
        // The flag describes the block just processed, so it must be read after ProcessStream and
        // before the next block. The processed audio in output_ is not used.
        return apm_->voice_detection()->stream_has_voice() ? 1.0f : 0.0f;
    }

private:
    std::unique_ptr<webrtc::AudioProcessing> apm_;
    webrtc::StreamConfig stream_;
    std::vector<float> input_;
    std::vector<float> output_;
};

class WebrtcPackage final : public ApmPackage {
public:
    Result<std::unique_ptr<ApmBackend>, ApmError> create_processor(
        const ApmConfig& config, const AudioStreamConfig& capture,
        const AudioStreamConfig& render) override {
        // Both streams are checked before an instance exists, capture first, so when both are bad
        // the capture stream's code is returned.
        for (const AudioStreamConfig* stream : {&capture, &render}) {
            if (auto ok = check_stream(stream->sample_rate, stream->channels); !ok) {
                return Err(ok.error());
            }
        }
        auto apm = make_instance();
        if (apm == nullptr) return Err(creation_failed());
        const auto capture_stream = stream_config(capture.sample_rate, capture.channels);
        const auto render_stream = stream_config(render.sample_rate, render.channels);
        webrtc::ProcessingConfig streams;
        streams.input_stream() = capture_stream;
        // Output formats equal input formats, so the library writes blocks of the size the
        // caller's output slices were made for.
        streams.output_stream() = capture_stream;
        streams.reverse_input_stream() = render_stream;
        streams.reverse_output_stream() = render_stream;
        int code = apm->Initialize(streams);
        // Components are configured only once initialisation has succeeded; on any failure the
        // unique_ptr frees the instance on return.
        if (code == 0) code = apply(*apm, config);
        if (code != 0) return Err(ApmError::stream_rejected(code));
        return std::unique_ptr<ApmBackend>(
            std::make_unique<WebrtcProcessor>(std::move(apm), capture_stream, render_stream));
    }

    Result<std::unique_ptr<VadBackend>, ApmError> create_voice_detector(
        std::uint32_t sample_rate) override {
        if (auto ok = check_stream(sample_rate, 1); !ok) return Err(ok.error());
        auto apm = make_instance();
        if (apm == nullptr) return Err(creation_failed());
        const webrtc::StreamConfig mono = stream_config(sample_rate, 1);
        webrtc::ProcessingConfig streams;
        // Covers input, output and both reverse streams. No playback is ever fed to a detector,
        // but Initialize takes a format for every stream.
        for (webrtc::StreamConfig& stream : streams.streams) stream = mono;
        int code = apm->Initialize(streams);
        // Voice detection is the only component switched on here; without it there would be no
        // voice flag for analyse to read.
        if (code == 0) code = apm->voice_detection()->Enable(true);
        if (code != 0) return Err(ApmError::stream_rejected(code));
        return std::unique_ptr<VadBackend>(
            std::make_unique<WebrtcVoiceDetector>(std::move(apm), mono));
    }
};

#else

// A build without the package: nothing can be created.
class UnavailablePackage final : public ApmPackage {
public:
    // The arguments are ignored, so even an invalid stream is answered with Unavailable rather
    // than StreamRejected.
    Result<std::unique_ptr<ApmBackend>, ApmError> create_processor(
        const ApmConfig&, const AudioStreamConfig&, const AudioStreamConfig&) override {
        return Err(ApmError::unavailable());
    }
    Result<std::unique_ptr<VadBackend>, ApmError> create_voice_detector(std::uint32_t) override {
        return Err(ApmError::unavailable());
    }
};

#endif

}  // namespace

// The package is built on the first call, which C++ makes thread-safe, and lives until the process
// ends. Callers get a reference and must not delete it. It holds no data, so every processor and
// detector can come from the same object.
ApmPackage& system_apm_package() {
#ifdef TAVRINEL_HAVE_WEBRTC_APM
    static WebrtcPackage package;
#else
    static UnavailablePackage package;
#endif
    return package;
}

}  // namespace tavrinel::sw::apm
