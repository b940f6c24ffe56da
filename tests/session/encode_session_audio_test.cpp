// The encode session's audio track over the scripted audio-processing package: processed blocks
// gathered into Opus frames with sample-count times, refused PCM, the audio step of finish and
// the teardown order; and over the package the build carries, the echo and noise it takes out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "container/isobmff/reader/isobmff_demuxer.hpp"
#include "encoder/encode_session_support.hpp"
#include "encoder/opus_audio_encoder.hpp"
#include "session/encode_session.hpp"
#include "sw/apm/apm_test_audio.hpp"
#include "sw/apm/fake_apm_package.hpp"

namespace tavrinel::session {
namespace {

using encoder::AudioEncodeConfig;
using encoder::AudioEncoder;
using encoder::EncodeError;
using encoder::OpusAudioEncoder;
using encoder::testing::EncoderLog;
using encoder::testing::ScriptedVideoEncoder;
using sw::apm::ApmError;
using sw::apm::testing::FakeApmPackage;

// At this rate a 10 ms block is 480 sample frames and a 20 ms Opus frame is 960; the counts in the
// tests below follow from it.
constexpr std::uint32_t kRate = 48000;
constexpr std::uint16_t kChannels = 2;

// Left +0.25 and right -0.25 throughout, so a shifted interleave shows in either channel.
AudioFrame pcm(std::size_t floats, std::int64_t pts = 0) {
    // The size counts single floats over both channels, so callers multiply sample frames by
    // kChannels. An odd size makes a frame that ends in the middle of a sample frame.
    std::vector<float> samples(floats);
    for (std::size_t i = 0; i < floats; ++i) samples[i] = i % 2 == 0 ? 0.25f : -0.25f;
    return sw::apm::testing::f32_frame(samples, kRate, kChannels, pts);
}

std::unique_ptr<AudioEncoder> opus_encoder() {
    AudioEncodeConfig config;
    config.codec = Codec::Opus;
    config.time_base_num = 1;
    // 1/50 s at 48000 Hz is 960 sample frames, the packet duration read back from the finished
    // file below.
    config.time_base_den = 50;  // 20 ms frames
    config.sample_rate = kRate;
    config.channels = kChannels;
    auto session = open_opus_encoder(config);
    // A fatal assertion returns void and cannot be used in a function that returns a value, so
    // this one only records the failure.
    EXPECT_TRUE(session.ok());
    return std::make_unique<OpusAudioEncoder>(std::move(session).value());
}

// One fixed packet a push, and the PCM it was given; flush and poll can be made to fail.
class ScriptedAudioEncoder final : public AudioEncoder {
public:
    // The teardown list is shared with the test and outlives the encoder, so the destructor can
    // leave its entry there. The time base can be set to one that the track must refuse.
    explicit ScriptedAudioEncoder(std::shared_ptr<std::vector<std::string>> teardown, TimeBase time_base = {1, kRate})
        : teardown_(std::move(teardown)) {
        info_.kind = StreamKind::Audio;
        info_.codec = Codec::Aac;
        info_.time_base = time_base;
        info_.sample_rate = kRate;
        info_.channels = kChannels;
    }
    ~ScriptedAudioEncoder() override { teardown_->push_back("audio encoder"); }

    const StreamInfo& stream_info() const override { return info_; }
    // Keeps the samples for the test to inspect and queues one packet that carries the frame's own
    // time and duration. Nothing is gathered over several pushes, so a packet stands for exactly
    // one frame handed over by the track.
    Status<EncodeError> push_pcm(const AudioFrame& frame) override {
        const std::vector<float> samples = sw::apm::testing::floats_of(frame);
        received.insert(received.end(), samples.begin(), samples.end());
        MediaPacket packet;
        packet.payload = Bytes::copy_of(std::vector<std::uint8_t>{0x21, 0x10});
        packet.pts = packet.dts = frame.pts;
        packet.duration = frame.duration;
        packet.keyframe = true;
        ready_.push_back(packet);
        return {};
    }
    // A set error comes before any queued packet. An empty queue is a success without a packet,
    // which tells the caller to stop polling; otherwise packets leave in the order they were
    // pushed.
    Result<std::optional<MediaPacket>, EncodeError> poll_packet() override {
        if (poll_error) return Err(*poll_error);
        if (ready_.empty()) return std::optional<MediaPacket>();
        MediaPacket packet = ready_.front();
        ready_.erase(ready_.begin());
        return std::optional<MediaPacket>(packet);
    }
    // Each push has already queued its packet, so there is nothing held back to release here.
    Status<EncodeError> flush() override {
        if (flush_error) return Err(*flush_error);
        return {};
    }

    std::optional<EncodeError> flush_error;
    std::optional<EncodeError> poll_error;
    std::vector<float> received;  // interleaved

private:
    std::shared_ptr<std::vector<std::string>> teardown_;
    StreamInfo info_;
    std::vector<MediaPacket> ready_;
};

// Members are destroyed in reverse order, so the session goes before the package its track was
// opened with. Keep the session declared last.
struct AudioSession {
    std::shared_ptr<EncoderLog> log = std::make_shared<EncoderLog>();
    FakeApmPackage apm;
    // Optional because the session is only available once the constructor body has opened it.
    std::optional<EncodeSession> session;

    explicit AudioSession(std::unique_ptr<AudioEncoder> audio) {
        apm.script.capture_gain = 1.0f;
        auto track = EncodeAudioTrack::open(std::move(audio), {}, apm);
        EXPECT_TRUE(track.ok());
        auto opened = EncodeSession::open_with_audio(std::make_unique<ScriptedVideoEncoder>(log), std::move(track).value());
        EXPECT_TRUE(opened.ok());
        session.emplace(std::move(opened).value());
    }
};

// The pushes add up to 69 * 700 = 48300 sample frames, which is 100 * 480 with 300 left over. Two
// blocks fill one Opus frame, so 50 packets come out and the partial block adds none.
TEST(EncodeSessionAudio, ProcessedBlocksBecomeWholeOpusFramesCountedInSamples) {
    AudioSession s(opus_encoder());
    ASSERT_EQ(s.session->audio_track(), 1u);
    // 69 pushes of 700 sample frames: 100 blocks of 10 ms (and 300 samples left in the
    // processor), 50 Opus frames of 20 ms.
    for (std::int64_t i = 0; i < 69; ++i) ASSERT_TRUE(s.session->write_audio(pcm(700 * kChannels, i * 700)).ok());
    ASSERT_TRUE(s.session->write_frame(encoder::testing::memory_frame(0)).ok());
    // finish takes the session by move, so the session left in s must not be used afterwards.
    auto finished = EncodeSession::finish(std::move(*s.session));
    ASSERT_TRUE(finished.ok());

    // The finished bytes are read back through the demuxer, so the times checked are those stored
    // in the container and not the ones the encoder handed over.
    container::isobmff::IsoBmffDemuxer reader;
    ASSERT_TRUE(reader.push_bytes(finished.value()).ok());
    std::vector<std::int64_t> audio_pts;
    int video = 0;
    for (;;) {
        auto packet = reader.poll_packet();
        ASSERT_TRUE(packet.ok());
        // A success without a packet means the reader has nothing more to give.
        if (!packet->has_value()) break;
        if ((*packet)->stream_id == 1) {
            EXPECT_EQ((*packet)->duration, 960);
            audio_pts.push_back((*packet)->pts);
        } else {
            ++video;
        }
    }
    ASSERT_EQ(reader.streams().size(), 2u);
    EXPECT_EQ(reader.streams()[1].codec, Codec::Opus);
    EXPECT_EQ(reader.streams()[1].time_base, (TimeBase{1, kRate}));
    EXPECT_EQ(video, 1);
    ASSERT_EQ(audio_pts.size(), 50u);
    // Times count samples from zero without gaps: 0, 960, 1920 and so on up to 49 * 960 = 47040.
    // They do not follow the 700-sample steps of the pushes.
    for (std::size_t i = 0; i < audio_pts.size(); ++i) EXPECT_EQ(audio_pts[i], static_cast<std::int64_t>(i * 960));
}

// A frame that is not a whole number of sample frames would shift every later block's
// channels; it is refused and changes nothing.
TEST(EncodeSessionAudio, PcmThatIsNotWholeSampleFramesIsRefusedAndTheInterleaveHolds) {
    struct Case {
        const char* name;
        bool render;
    };
    for (const Case& c : {Case{"capture", false}, Case{"render", true}}) {
        SCOPED_TRACE(c.name);
        AudioSession s(opus_encoder());
        // Three floats are one whole stereo sample frame and a stray left sample.
        const AudioFrame odd = pcm(3);
        const auto refused = c.render ? s.session->write_render_audio(odd) : s.session->write_audio(odd);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), EncodeSessionError::audio_processing(ApmError::partial_sample_frame(3, kChannels)));

        ASSERT_TRUE(s.session->write_render_audio(pcm(480 * kChannels)).ok());
        ASSERT_TRUE(s.session->write_audio(pcm(480 * kChannels)).ok());
        // Exactly 480 sample frames follow the refusal, so exactly one block may appear in each
        // direction.
        ASSERT_EQ(s.apm.script.capture_blocks.size(), 1u);
        ASSERT_EQ(s.apm.script.render_blocks.size(), 1u);
        // Blocks hold one vector per channel, left first. Had the three refused floats been kept,
        // the next left sample would have landed in the right channel and both vectors would hold
        // mixed signs.
        for (const auto* block : {&s.apm.script.capture_blocks[0], &s.apm.script.render_blocks[0]}) {
            ASSERT_EQ(block->size(), 2u);
            EXPECT_EQ((*block)[0], std::vector<float>(480, 0.25f));
            EXPECT_EQ((*block)[1], std::vector<float>(480, -0.25f));
        }
    }
}

// Each row sets one of the two errors, and finish must return that same error wrapped as an
// encoder error instead of a file without its last audio.
TEST(EncodeSessionAudio, FinishFlushesTheAudioEncoderIntoTheWriterOrReportsItsFailure) {
    struct Case {
        const char* name;
        std::optional<EncodeError> flush_error;
        std::optional<EncodeError> poll_error;
    };
    const std::vector<Case> cases = {
        {"flush fails", EncodeError::backend_failure(), {}},
        {"poll fails", {}, EncodeError::closed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto teardown = std::make_shared<std::vector<std::string>>();
        auto audio = std::make_unique<ScriptedAudioEncoder>(teardown);
        audio->flush_error = c.flush_error;
        // Ownership moves into the session on the next line; this pointer stays usable while the
        // session keeps the encoder, which is until finish.
        ScriptedAudioEncoder* scripted = audio.get();
        AudioSession s(std::move(audio));
        ASSERT_TRUE(s.session->write_audio(pcm(480 * kChannels)).ok());
        // Set only after the write has succeeded, so the failure is met in finish and not in
        // write_audio.
        scripted->poll_error = c.poll_error;
        auto finished = EncodeSession::finish(std::move(*s.session));
        ASSERT_FALSE(finished.ok());
        EXPECT_EQ(finished.error(), EncodeSessionError::encoder(c.flush_error ? *c.flush_error : *c.poll_error));
    }
}

TEST(EncodeSessionAudio, TeardownGoesEncoderWriterFiltersThenTheAudioTrack) {
    auto log = std::make_shared<EncoderLog>();
    FakeApmPackage apm;
    // The audio encoder, the filter and the video encoder's log share one list, so the entries
    // show their order relative to each other.
    auto track = EncodeAudioTrack::open(std::make_unique<ScriptedAudioEncoder>(log->teardown), {}, apm);
    ASSERT_TRUE(track.ok());
    {
        auto opened = EncodeSession::open_with_audio(std::make_unique<ScriptedVideoEncoder>(log), std::move(track).value());
        ASSERT_TRUE(opened.ok());
        EncodeSession session = std::move(opened).value();
        session.add_filter(std::make_unique<encoder::testing::TaggingFilter>(1, false, log->teardown));
        // Cleared last, so the list holds only what the closing brace destroys.
        log->teardown->clear();
    }
    EXPECT_EQ(*log->teardown, (std::vector<std::string>{"video encoder", "filter", "audio encoder"}));
}

TEST(EncodeSessionAudio, ATrackThatCannotBeMadeSaysWhy) {
    FakeApmPackage apm;
    // The package's own code must reach the caller unchanged, wrapped as an audio processing
    // error.
    apm.script.create_error = ApmError::stream_rejected(-7);
    auto refused = EncodeAudioTrack::open(opus_encoder(), {}, apm);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), EncodeSessionError::audio_processing(ApmError::stream_rejected(-7)));

    // The track counts sample frames; an encoder stamping milliseconds would misplace its packets.
    FakeApmPackage working;
    auto teardown = std::make_shared<std::vector<std::string>>();
    auto milliseconds = std::make_unique<ScriptedAudioEncoder>(teardown, TimeBase{1, 1000});
    auto wrong_clock = EncodeAudioTrack::open(std::move(milliseconds), {}, working);
    ASSERT_FALSE(wrong_clock.ok());
    // The refusal is reported as an encoder error, since the package itself works here.
    EXPECT_EQ(wrong_clock.error(), EncodeSessionError::encoder(EncodeError::invalid_input()));
}

#ifdef TAVRINEL_HAVE_WEBRTC_APM

// The track over the package this build carries: what reaches the encoder is the capture with
// the echo of the render stream, or a steady hiss, taken out, by as much as the processor alone
// takes out. PCM comes in pushes of 700 sample frames, which are not whole blocks.
TEST(EncodeSessionAudio, ThePackageTakesEchoAndNoiseOutBeforeTheEncoder) {
    struct Case {
        const char* name;
        bool echo;  // otherwise the hiss
        double min_drop_db;
    };
    // Each case turns on one stage and leaves the other off, so the measured drop can be put down
    // to that stage alone.
    for (const Case& c : {Case{"echo", true, 20.0}, Case{"noise", false, 10.0}}) {
        SCOPED_TRACE(c.name);
        sw::apm::ApmConfig processing;
        processing.echo_cancellation.enabled = c.echo;
        processing.echo_cancellation.suppression = sw::apm::EchoSuppression::High;
        processing.noise_suppression.enabled = !c.echo;
        processing.noise_suppression.level = sw::apm::NoiseSuppressionLevel::High;
        auto log = std::make_shared<EncoderLog>();
        auto audio = std::make_unique<ScriptedAudioEncoder>(log->teardown);
        // Used to look at the received samples after ownership has moved; it is read only before
        // finish consumes the session.
        const ScriptedAudioEncoder* encoder = audio.get();
        auto track = EncodeAudioTrack::open(std::move(audio), processing);
        ASSERT_TRUE(track.ok()) << track.error().message();
        constexpr std::int32_t kDelayMs = 40;
        // The same constant shapes the echo made below, so the delay announced to the processor is
        // the true one.
        track->set_stream_delay_ms(kDelayMs);
        auto opened = EncodeSession::open_with_audio(std::make_unique<ScriptedVideoEncoder>(log), std::move(track).value());
        ASSERT_TRUE(opened.ok());
        EncodeSession session = std::move(opened).value();

        // Five seconds; the echo comes back delayed at half the far end's level.
        const std::size_t total = kRate * 5;
        const std::vector<float> far = sw::apm::testing::far_end(total, kRate, 7);
        std::vector<float> capture = sw::apm::testing::hiss(total, 3);
        if (c.echo) {
            // 48 samples a millisecond times 40 is 1920 samples. The capture stays silent for that
            // long, then repeats the far end.
            const std::size_t delay = kRate / 1000 * kDelayMs;
            capture.assign(total, 0.0f);
            for (std::size_t i = delay; i < total; ++i) capture[i] = 0.5f * far[i - delay];
        }
        const std::vector<float> far_pcm = sw::apm::testing::spread(far, kChannels);
        const std::vector<float> capture_pcm = sw::apm::testing::spread(capture, kChannels);
        // The position counts floats, so a step is 1400. The last piece is shorter, 1200 floats,
        // and is still a whole number of sample frames.
        for (std::size_t at = 0; at < far_pcm.size(); at += 700 * kChannels) {
            const std::size_t end = std::min(at + 700 * kChannels, far_pcm.size());
            const auto piece = [&](const std::vector<float>& pcm) {
                return sw::apm::testing::f32_frame(std::vector<float>(pcm.begin() + at, pcm.begin() + end), kRate,
                                                   kChannels, static_cast<std::int64_t>(at / kChannels));
            };
            // The render piece goes in before the capture of the same span, so the processor has
            // the far end before it meets its echo. The noise case writes no render audio.
            if (c.echo) {
                ASSERT_TRUE(session.write_render_audio(piece(far_pcm)).ok());
            }
            ASSERT_TRUE(session.write_audio(piece(capture_pcm)).ok());
        }

        // Every whole block reached the encoder; the last second of them against what went in.
        ASSERT_EQ(encoder->received.size(), total / 480 * 480 * kChannels);
        const std::size_t second = kRate * kChannels;
        // Five seconds are 480000 floats and one second is 96000, so the comparison starts at
        // 384000. The first four seconds give the processor time to adapt. The same offset serves
        // both signals because the encoder received as many samples as went in.
        const std::size_t from = encoder->received.size() - second;
        const std::vector<float> in(capture_pcm.begin() + from, capture_pcm.begin() + from + second);
        const std::vector<float> out(encoder->received.begin() + from, encoder->received.end());
        // A difference of decibels is a ratio: a drop of 20 dB leaves a hundredth of the energy,
        // and one of 10 dB a tenth.
        const double drop = sw::apm::testing::energy_db(in) - sw::apm::testing::energy_db(out);
        std::printf("%s: %.1f dB -> %.1f dB (drop %.1f dB)\n", c.name, sw::apm::testing::energy_db(in),
                    sw::apm::testing::energy_db(out), drop);
        EXPECT_GT(drop, c.min_drop_db);
        ASSERT_TRUE(EncodeSession::finish(std::move(session)).ok());
    }
}

#endif

}  // namespace
}  // namespace tavrinel::session
