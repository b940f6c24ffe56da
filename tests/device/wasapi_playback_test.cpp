// WASAPI playback against a scripted render endpoint: what the endpoint is given, period by
// period, and the ways a session refuses blocks or fails. The test plays the endpoint's buffer
// itself (FakeAudioScript::play), so every period is one the test made room for.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "device/wasapi/audio_playback.hpp"
#include "fakes/fake_audio.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_machine.hpp"
#include "fakes/paced_clock.hpp"
#include "support/polling.hpp"

namespace tavrinel::device::wasapi {
namespace {

using fakes::FakeAudio;
using fakes::FakeAudioScript;
using fakes::FakeMachine;

constexpr char16_t kSpeakers[] = u"{0.0.0.00000000}.{spk}";
constexpr char16_t kHeadphones[] = u"{0.0.0.00000000}.{hp}";
constexpr char16_t kMicrophone[] = u"{0.0.1.00000000}.{mic}";

// `frames` stereo float frames of distinct bytes starting at `first`.
AudioFrame block(std::uint32_t frames, std::uint8_t first, std::uint32_t rate = 48000, std::uint16_t channels = 2) {
    std::vector<std::uint8_t> bytes(std::size_t{frames} * channels * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(first + i * 7);
    return AudioFrame{Bytes::adopt(std::move(bytes)), 0, frames, rate, channels, SampleFormat::F32};
}

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.install_audio({{kSpeakers, u"Speakers", std::nullopt}, {kHeadphones, u"Headphones", std::nullopt}}, 0,
                              {{kMicrophone, u"Microphone", std::nullopt}}, 0);
        speakers = audio.script(kSpeakers);
        speakers->mix_format = fakes::float_mix_format(2, 48000);
        speakers->buffer_frames = 100;
        speakers->padding = 100;  // the endpoint starts full: nothing is asked for until play()
    }
    void TearDown() override { EXPECT_EQ(fakes::live_objects(), 0) << "every COM object is released"; }

    static AudioPlaybackRequest request(DeviceSelector selector = {DeviceSelector::Default{}}) {
        return {std::move(selector), SampleFormat::F32};
    }
    // Plays `frames` and waits until the worker has refilled the buffer.
    static bool play_and_refill(FakeAudioScript& script, UINT32 frames) {
        std::size_t released = 0;
        {
            std::lock_guard lock(script.mutex);
            released = script.releases.size();
        }
        script.play(frames);
        return tavrinel::testing::eventually([&] {
            std::lock_guard lock(script.mutex);
            return script.releases.size() > released;
        });
    }
    static std::vector<std::uint8_t> bytes_of(const std::vector<AudioFrame>& blocks) {
        std::vector<std::uint8_t> out;
        for (const AudioFrame& b : blocks) out.insert(out.end(), b.payload.data(), b.payload.data() + b.payload.size());
        return out;
    }

    FakeMachine machine;
    FakeAudio audio{machine};
    std::shared_ptr<FakeAudioScript> speakers;
};

TEST_F(PlaybackTest, PlaysBlocksAcrossPeriodsInOrderAndPadsWithSilence) {
    auto opened = wasapi_playback_open(request());
    ASSERT_TRUE(opened.ok());
    AudioPlayback& playback = *opened.value();
    ASSERT_TRUE(playback.description().has_value());
    EXPECT_EQ(playback.description()->kind, StreamKind::Audio);
    EXPECT_EQ(playback.description()->codec, Codec::RawAudio);
    EXPECT_EQ(playback.description()->sample_rate, 48000u);
    EXPECT_EQ(playback.description()->channels, 2);
    EXPECT_EQ(playback.description()->time_base, (TimeBase{1, 48000}));

    // 300 frames in blocks of 30, 250 and 20: three full periods of 100 frames, a block spread
    // over three of them.
    const std::vector<AudioFrame> blocks = {block(30, 1), block(250, 2), block(20, 3)};
    for (const AudioFrame& b : blocks) ASSERT_TRUE(playback.push_frame(b).ok());
    for (int period = 0; period < 3; ++period) ASSERT_TRUE(play_and_refill(*speakers, 100));
    EXPECT_EQ(playback.underruns(), 0u);

    // Nothing queued: a silent period. Then a block shorter than the period: zeros after it.
    ASSERT_TRUE(play_and_refill(*speakers, 100));
    EXPECT_EQ(playback.underruns(), 1u);
    const AudioFrame tail = block(30, 4);
    ASSERT_TRUE(playback.push_frame(tail).ok());
    ASSERT_TRUE(play_and_refill(*speakers, 100));
    EXPECT_EQ(playback.underruns(), 2u);

    EXPECT_TRUE(playback.close().ok());
    std::lock_guard lock(speakers->mutex);
    std::vector<std::uint8_t> expected = bytes_of(blocks);
    expected.insert(expected.end(), 100 * 8, 0);
    const std::vector<std::uint8_t> tail_bytes = bytes_of({tail});
    expected.insert(expected.end(), tail_bytes.begin(), tail_bytes.end());
    expected.insert(expected.end(), 70 * 8, 0);
    EXPECT_EQ(speakers->rendered, expected);
    ASSERT_EQ(speakers->releases.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(speakers->releases[i].frames, 100u);
        EXPECT_EQ(speakers->releases[i].flags, i == 3 ? DWORD{AUDCLNT_BUFFERFLAGS_SILENT} : DWORD{0}) << i;
    }
    EXPECT_EQ(speakers->initialize_flags, std::vector<DWORD>{0});
    EXPECT_EQ(speakers->initialize_durations, std::vector<REFERENCE_TIME>{10'000'000});
    EXPECT_TRUE(speakers->stopped);
}

TEST_F(PlaybackTest, RefusesBlocksThatDoNotMatchTheEndpoint) {
    auto opened = wasapi_playback_open(request());
    ASSERT_TRUE(opened.ok());
    AudioPlayback& playback = *opened.value();
    AudioFrame s16 = block(10, 1);
    s16.format = SampleFormat::S16;
    AudioFrame partial = block(10, 1);
    partial.payload = partial.payload.slice(0, 10 * 8 - 4);  // ends inside a sample frame
    const std::vector<AudioFrame> refused = {block(10, 1, 44100), block(10, 1, 48000, 1), s16, partial};
    for (const AudioFrame& frame : refused) {
        EXPECT_EQ(playback.push_frame(frame).error(), PlaybackError::invalid_input());
    }
    AudioFrame empty = block(0, 1);
    EXPECT_TRUE(playback.push_frame(empty).ok());

    EXPECT_TRUE(playback.close().ok());
    EXPECT_TRUE(playback.close().ok());
    EXPECT_EQ(playback.push_frame(block(10, 1)).error(), PlaybackError::session_closed());
    EXPECT_EQ(playback.underruns(), 0u);
    EXPECT_FALSE(playback.description().has_value());
}

TEST_F(PlaybackTest, AFullQueueHandsTheBlockBackUntilTheEndpointTakesSome) {
    auto opened = wasapi_playback_open(request());
    ASSERT_TRUE(opened.ok());
    AudioPlayback& playback = *opened.value();
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(playback.push_frame(block(50, static_cast<std::uint8_t>(i))).ok());
    const AudioFrame last = block(50, 200);
    auto full = playback.push_frame(last);
    ASSERT_EQ(full.error().kind(), PlaybackError::Kind::QueueFull);
    ASSERT_TRUE(full.error().refused().has_value());
    EXPECT_EQ(*full.error().refused(), last);

    ASSERT_TRUE(play_and_refill(*speakers, 100));  // two blocks played
    EXPECT_TRUE(playback.push_frame(last).ok());
}

TEST_F(PlaybackTest, ALostEndpointFailsLaterBlocksAndCloseStillSucceeds) {
    auto opened = wasapi_playback_open(request());
    ASSERT_TRUE(opened.ok());
    AudioPlayback& playback = *opened.value();
    {
        std::lock_guard lock(speakers->mutex);
        speakers->invalidated = true;
    }
    EXPECT_TRUE(tavrinel::testing::eventually([&] {
        auto pushed = playback.push_frame(block(10, 1));
        return !pushed.ok() && pushed.error() == PlaybackError::device_lost();
    }));
    EXPECT_TRUE(playback.close().ok());
}

TEST_F(PlaybackTest, OpenRefusesWhatItCannotPlay) {
    EXPECT_EQ(wasapi_playback_open({DeviceSelector{DeviceSelector::Default{}}, SampleFormat::S16}).error(),
              PlaybackError::unsupported_configuration());
    EXPECT_TRUE(machine.calls().empty()) << "nothing started";

    EXPECT_EQ(wasapi_playback_open(request({DeviceSelector::FriendlyName{"bluetooth"}})).error(),
              PlaybackError::unsupported_configuration());
    EXPECT_EQ(wasapi_playback_open(request({DeviceId(DeviceId::Tag::MfSymlink, "x")})).error(),
              PlaybackError::unsupported_configuration());
    auto headphones = audio.script(kHeadphones);
    headphones->mix_format = fakes::pcm16_mix_format(2, 48000);
    EXPECT_EQ(wasapi_playback_open(request({DeviceSelector::FriendlyName{"headphones"}})).error(),
              PlaybackError::unsupported_configuration());
    speakers->get_mix_format_fails = E_OUTOFMEMORY;
    const PlaybackError failed = wasapi_playback_open(request()).error();
    EXPECT_EQ(failed, PlaybackError::backend_failure());
    EXPECT_EQ(failed.native_code(), E_OUTOFMEMORY) << "the failure names its call and code";
    EXPECT_EQ(failed.step(), "IAudioClient::GetMixFormat");
    {
        FakeMachine no_default;
        no_default.install_audio({}, std::nullopt, {}, std::nullopt);
        EXPECT_EQ(wasapi_playback_open(request()).error(), PlaybackError::access_denied());
    }
    {
        FakeMachine no_com;
        no_com.fail("CoInitializeEx", E_FAIL);
        EXPECT_EQ(wasapi_playback_open(request()).error(), PlaybackError::backend_failure());
    }
}

TEST_F(PlaybackTest, PicksARenderEndpointByItsIdentifier) {
    auto headphones = audio.script(kHeadphones);
    headphones->mix_format = fakes::float_mix_format(6, 44100, false);
    auto opened = wasapi_playback_open(request({DeviceId(DeviceId::Tag::Wasapi, "{0.0.0.00000000}.{hp}")}));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value()->description()->channels, 6);
    EXPECT_EQ(opened.value()->description()->time_base, (TimeBase{1, 44100}));
    EXPECT_TRUE(opened.value()->push_frame(block(10, 1, 44100, 6)).ok());
}

// An endpoint that plays in time (10 ms periods of 480 frames, a one-second buffer) and a worker
// paced on the same clock. Whatever silence the worker writes while it has nothing to play sits
// in front of the next block, so it must stay short: after an underrun the endpoint holds at most
// two periods, and a block pushed then is heard within them.
TEST_F(PlaybackTest, AfterAnUnderrunTheEndpointHoldsAtMostTwoPeriods) {
    fakes::PacedClock clock;
    speakers->clock = &clock;
    speakers->buffer_frames = 48000;
    speakers->padding = 0;
    auto opened = wasapi_playback_open(request(), PlaybackTiming{&clock});
    ASSERT_TRUE(opened.ok());
    const fakes::PacedClock::FreeOnExit freed{clock};
    AudioPlayback& playback = *opened.value();
    ASSERT_TRUE(clock.settle());
    constexpr UINT32 kPeriod = 480;
    for (int step = 0; step < 40; ++step) {  // 200 ms with nothing to play
        ASSERT_TRUE(clock.advance(std::chrono::milliseconds(5)));
        ASSERT_LE(speakers->queued_frames(), 2 * kPeriod) << "at " << (step + 1) * 5 << " ms";
    }
    EXPECT_GE(playback.underruns(), 1u);

    // Ten blocks of one period each, pushed on time: none waits behind more than two periods.
    for (int block_index = 0; block_index < 10; ++block_index) {
        ASSERT_LE(speakers->queued_frames(), 2 * kPeriod);
        ASSERT_TRUE(playback.push_frame(block(kPeriod, static_cast<std::uint8_t>(block_index))).ok());
        ASSERT_TRUE(clock.advance(std::chrono::milliseconds(5)));
        ASSERT_TRUE(clock.advance(std::chrono::milliseconds(5)));
    }
    clock.run_freely();
    EXPECT_TRUE(playback.close().ok());
}

}  // namespace
}  // namespace tavrinel::device::wasapi
