// The audio processor and the detector over the package this build carries: measured on real
// processing where there is one, the Unavailable answer where there is none.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "sw/apm/audio_processor.hpp"
#include "sw/apm/voice_activity_detector.hpp"
#include "sw/apm/apm_test_audio.hpp"

namespace tavrinel::sw::apm {
namespace {

using testing::energy_db;
using testing::f32_frame;
using testing::far_end;
using testing::floats_of;
using testing::hiss;
using testing::spread;

#ifndef TAVRINEL_HAVE_WEBRTC_APM

// A Windows build made without the package's source (scripts/cross-deps.sh).
TEST(ApmPackage, ABuildWithoutThePackageAnswersUnavailable) {
    const AudioStreamConfig stereo{48000, 2, SampleFormat::F32};
    EXPECT_EQ(AudioProcessor::create({}, stereo, stereo).error(), ApmError::unavailable());
    EXPECT_EQ(VoiceActivityDetector::create(16000).error(), ApmError::unavailable());
}

#else

struct EchoRun {
    std::vector<float> capture_in;   // the last second as it went in, interleaved
    std::vector<float> capture_out;  // the last second as it came out, interleaved
};

// Plays the far end through the render stream and captures it back delayed by delay_ms at half
// its level, block by block, as a loudspeaker and a microphone in one room would. The delay is
// set once: the processor keeps it for every block.
EchoRun run_echo(const ApmConfig& config, std::uint32_t rate, std::uint16_t channels,
                 std::int32_t delay_ms, double seconds) {
    const AudioStreamConfig stream{rate, channels, SampleFormat::F32};
    auto created = AudioProcessor::create(config, stream, stream);
    EXPECT_TRUE(created.ok()) << created.error().message();
    AudioProcessor& processor = *created;
    processor.set_stream_delay_ms(delay_ms);

    const std::size_t block = rate / 100;
    const std::size_t total = static_cast<std::size_t>(seconds * rate) / block * block;
    const std::size_t delay = static_cast<std::size_t>(delay_ms) * rate / 1000;
    const std::vector<float> far = far_end(total, rate, 7);
    std::vector<float> echo(total, 0.0f);
    for (std::size_t i = delay; i < total; ++i) echo[i] = 0.5f * far[i - delay];

    EchoRun run;
    const std::size_t last_second = total - rate / block * block;
    for (std::size_t at = 0; at < total; at += block) {
        const std::vector<float> render(far.begin() + at, far.begin() + at + block);
        const std::vector<float> capture(echo.begin() + at, echo.begin() + at + block);
        const AudioFrame render_frame = f32_frame(spread(render, channels), rate, channels);
        const AudioFrame capture_frame = f32_frame(spread(capture, channels), rate, channels);
        EXPECT_TRUE(processor.push_render(render_frame).ok());
        EXPECT_TRUE(processor.push_capture(capture_frame).ok());
        auto out = processor.poll_capture();
        EXPECT_TRUE(out.ok() && out->has_value()) << (out.ok() ? "none" : out.error().message());
        if (!out.ok() || !out->has_value()) break;
        EXPECT_EQ((*out)->payload.size(), block * channels * sizeof(float));
        if (at >= last_second) {
            const std::vector<float> in = spread(capture, channels);
            run.capture_in.insert(run.capture_in.end(), in.begin(), in.end());
            const std::vector<float> processed = floats_of(**out);
            run.capture_out.insert(run.capture_out.end(), processed.begin(), processed.end());
        }
    }
    return run;
}

ApmConfig echo_only() {
    ApmConfig config;
    config.echo_cancellation.enabled = true;
    config.echo_cancellation.suppression = EchoSuppression::High;
    return config;
}

TEST(ApmPackage, EchoOfTheRenderSignalIsReduced) {
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::uint16_t channels;
    };
    for (const Case& c : {Case{"48 kHz stereo", 48000, 2}, Case{"44.1 kHz four channels", 44100, 4},
                          Case{"16 kHz mono", 16000, 1}}) {
        SCOPED_TRACE(c.name);
        const EchoRun run = run_echo(echo_only(), c.rate, c.channels, 40, 5.0);
        ASSERT_FALSE(run.capture_out.empty());
        const double drop = energy_db(run.capture_in) - energy_db(run.capture_out);
        std::printf("%s: echo %.1f dB -> %.1f dB (drop %.1f dB)\n", c.name,
                    energy_db(run.capture_in), energy_db(run.capture_out), drop);
        EXPECT_GT(drop, 20.0);
        // Every channel is cleaned, not only the first.
        for (std::uint16_t ch = 0; ch < c.channels; ++ch) {
            std::vector<float> channel;
            for (std::size_t i = ch; i < run.capture_out.size(); i += c.channels) {
                channel.push_back(run.capture_out[i]);
            }
            EXPECT_LT(energy_db(channel), energy_db(run.capture_in) - 20.0) << "channel " << ch;
        }
    }
}

// The package forgets the stream delay after every block and, with echo cancellation on, refuses
// a block without one: the processor hands it the delay (0 until set) before each block.
TEST(ApmPackage, EchoCancellationRunsWithoutADelayPerBlock) {
    const AudioStreamConfig mono{16000, 1, SampleFormat::F32};
    auto created = AudioProcessor::create(echo_only(), mono, mono);
    ASSERT_TRUE(created.ok()) << created.error().message();
    ASSERT_TRUE(created->push_capture(f32_frame(std::vector<float>(160 * 3, 0.1f), 16000, 1)).ok());
    for (int block = 0; block < 3; ++block) {
        auto polled = created->poll_capture();
        ASSERT_TRUE(polled.ok()) << polled.error().message();
        EXPECT_TRUE(polled->has_value());
    }
}

// Each of our levels is one the package takes: a block goes through at every level.
TEST(ApmPackage, EveryLevelIsOneThePackageTakes) {
    const AudioStreamConfig mono{16000, 1, SampleFormat::F32};
    std::vector<ApmConfig> configs;
    for (const EchoSuppression level : {EchoSuppression::Low, EchoSuppression::Moderate, EchoSuppression::High}) {
        ApmConfig config = echo_only();
        config.echo_cancellation.suppression = level;
        configs.push_back(config);
    }
    for (const NoiseSuppressionLevel level : {NoiseSuppressionLevel::Low, NoiseSuppressionLevel::Moderate,
                                              NoiseSuppressionLevel::High, NoiseSuppressionLevel::VeryHigh}) {
        ApmConfig config;
        config.noise_suppression.enabled = true;
        config.noise_suppression.level = level;
        configs.push_back(config);
    }
    for (std::size_t i = 0; i < configs.size(); ++i) {
        SCOPED_TRACE(i);
        auto created = AudioProcessor::create(configs[i], mono, mono);
        ASSERT_TRUE(created.ok()) << created.error().message();
        ASSERT_TRUE(created->push_capture(f32_frame(std::vector<float>(160, 0.1f), 16000, 1)).ok());
        auto polled = created->poll_capture();
        ASSERT_TRUE(polled.ok()) << polled.error().message();
        EXPECT_TRUE(polled->has_value());
    }
}

TEST(ApmPackage, NoiseSuppressionLowersANoiseFloor) {
    ApmConfig config;
    config.noise_suppression.enabled = true;
    config.noise_suppression.level = NoiseSuppressionLevel::High;
    const AudioStreamConfig mono{48000, 1, SampleFormat::F32};
    auto created = AudioProcessor::create(config, mono, mono);
    ASSERT_TRUE(created.ok()) << created.error().message();

    const std::vector<float> noise = hiss(480 * 300, 3);
    std::vector<float> in, out;
    for (int block = 0; block < 300; ++block) {
        const auto first = noise.begin() + block * 480;
        const std::vector<float> samples(first, first + 480);
        ASSERT_TRUE(created->push_capture(f32_frame(samples, 48000, 1)).ok());
        auto polled = created->poll_capture();
        ASSERT_TRUE(polled.ok() && polled->has_value());
        if (block >= 200) {  // once the noise estimate has settled
            in.insert(in.end(), samples.begin(), samples.end());
            const std::vector<float> processed = floats_of(**polled);
            out.insert(out.end(), processed.begin(), processed.end());
        }
    }
    const double drop = energy_db(in) - energy_db(out);
    std::printf("noise floor %.1f dB -> %.1f dB (drop %.1f dB)\n", energy_db(in), energy_db(out),
                drop);
    EXPECT_GT(drop, 10.0);
}

TEST(ApmPackage, GainControlLiftsAQuietSignal) {
    ApmConfig config;
    config.gain_control.enabled = true;
    config.gain_control.mode = GainMode::FixedDigital;
    config.gain_control.compression_gain_db = 12;
    const AudioStreamConfig mono{16000, 1, SampleFormat::F32};
    auto created = AudioProcessor::create(config, mono, mono);
    ASSERT_TRUE(created.ok()) << created.error().message();
    const std::vector<float> far = far_end(16000 * 3, 16000, 11);
    std::vector<float> in, out;
    for (std::size_t at = 0; at < far.size(); at += 160) {
        std::vector<float> samples(far.begin() + at, far.begin() + at + 160);
        for (float& s : samples) s *= 0.05f;  // about -36 dBFS
        ASSERT_TRUE(created->push_capture(f32_frame(samples, 16000, 1)).ok());
        auto polled = created->poll_capture();
        ASSERT_TRUE(polled.ok() && polled->has_value());
        if (at >= far.size() - 16000) {
            in.insert(in.end(), samples.begin(), samples.end());
            const std::vector<float> processed = floats_of(**polled);
            out.insert(out.end(), processed.begin(), processed.end());
        }
    }
    std::printf("quiet signal %.1f dB -> %.1f dB\n", energy_db(in), energy_db(out));
    EXPECT_GT(energy_db(out), energy_db(in) + 6.0);
}

// A voiced vowel-like burst: a 150 Hz fundamental with falling harmonics.
std::vector<float> voiced(std::size_t frames, std::uint32_t rate) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double s = 0;
        for (int h = 1; h <= 8; ++h) s += std::sin(2 * std::numbers::pi * 150.0 * h * t) / h;
        samples[i] = static_cast<float>(0.2 * s);
    }
    return samples;
}

TEST(ApmPackage, DetectorTellsAToneBurstFromSilence) {
    for (std::uint32_t rate : {16000u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        auto detector = VoiceActivityDetector::create(rate);
        ASSERT_TRUE(detector.ok()) << detector.error().message();
        const std::size_t block = rate / 100;
        const std::vector<float> burst = voiced(block * 50, rate);
        int silent_yes = 0, burst_yes = 0;
        for (int i = 0; i < 50; ++i) {
            auto p = detector->process(f32_frame(std::vector<float>(block, 0.0f), rate, 1));
            ASSERT_TRUE(p.ok()) << p.error().message();
            EXPECT_TRUE(*p == 0.0f || *p == 1.0f);
            silent_yes += *p == 1.0f;
        }
        for (int i = 0; i < 50; ++i) {
            const auto first = burst.begin() + static_cast<std::ptrdiff_t>(i * block);
            const std::vector<float> samples(first, first + static_cast<std::ptrdiff_t>(block));
            auto p = detector->process(f32_frame(samples, rate, 1));
            ASSERT_TRUE(p.ok()) << p.error().message();
            burst_yes += *p == 1.0f;
        }
        std::printf("%u Hz: voice in %d/50 silent blocks, %d/50 burst blocks\n", rate, silent_yes,
                    burst_yes);
        EXPECT_EQ(silent_yes, 0);
        EXPECT_GE(burst_yes, 40);
    }
}

// Formats the package would abort on, or that would reserve memory without bound, are refused
// before it sees them.
TEST(ApmPackage, FormatsThePackageCannotTakeAreRefused) {
    struct Case {
        const char* name;
        AudioStreamConfig stream;
        std::int32_t code;
    };
    const AudioStreamConfig good{48000, 2, SampleFormat::F32};
    for (const Case& c : {Case{"1 kHz", {1000, 1, SampleFormat::F32}, -7},
                          Case{"50 Hz", {50, 1, SampleFormat::F32}, -7},
                          Case{"4 GHz", {4000000000u, 1, SampleFormat::F32}, -7},
                          Case{"no channels", {48000, 0, SampleFormat::F32}, -9},
                          Case{"65535 channels", {48000, 65535, SampleFormat::F32}, -9}}) {
        SCOPED_TRACE(c.name);
        const ApmError rejected = ApmError::stream_rejected(c.code);
        EXPECT_EQ(AudioProcessor::create({}, c.stream, good).error(), rejected);
        EXPECT_EQ(AudioProcessor::create({}, good, c.stream).error(), rejected);
    }
    EXPECT_EQ(VoiceActivityDetector::create(1000).error(), ApmError::stream_rejected(-7));
    EXPECT_EQ(VoiceActivityDetector::create(4000000000u).error(), ApmError::stream_rejected(-7));
}

#endif

}  // namespace
}  // namespace tavrinel::sw::apm
