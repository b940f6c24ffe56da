/*
 * Drives the blocking poll of a video source with a scripted source and a test clock, so timeouts
 * are checked without real waiting. The source counts its polls and the clock records the sleeps;
 * together they show how the wait is divided. A last test checks the default stream descriptions,
 * one of which the scripted source returns as its geometry.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/fault.hpp"
#include "device/default_descriptions.hpp"
#include "device/video_capture_source.hpp"
#include "support/test_clock.hpp"

namespace tavrinel::device {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A source that answers a scripted sequence of polls, then nothing.
class ScriptedSource final : public VideoCaptureSource {
public:
    using Poll = Result<std::optional<VideoFrame>, CaptureError>;
    const StreamInfo& geometry() const override { return default_video_description(); }
    Poll poll_frame() override {
        ++polls;
        // Past the end of the script each poll finds no frame, which is how a test lets the wait
        // run out. Such polls are counted too.
        if (next >= script.size()) return std::optional<VideoFrame>();
        return script[next++];
    }
    Status<CaptureError> release_frame() override { return {}; }
    Status<CaptureError> close() override { return {}; }

    std::vector<Poll> script;
    std::size_t next = 0;
    int polls = 0;
};

TEST(PollFrameBlocking, ZeroTimeoutPollsOnceAndTimesOut) {
    tavrinel::testing::TestClock clock;
    ScriptedSource source;
    // The timeout is given as seconds and nanoseconds. Even at zero the source is asked once
    // before the wait gives up.
    const auto result = source.poll_frame_blocking(0, 0, clock);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), CaptureError::timed_out());
    EXPECT_EQ(source.polls, 1);
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST(PollFrameBlocking, SleepsInFourMillisecondStepsThenTheRest) {
    tavrinel::testing::TestClock clock;
    ScriptedSource source;
    const auto result = source.poll_frame_blocking(0, 10'000'000, clock);
    EXPECT_EQ(result.error(), CaptureError::timed_out());
    EXPECT_EQ(clock.sleeps(), (std::vector<nanoseconds>{milliseconds(4), milliseconds(4), milliseconds(2)}));
    // One poll before each of the three sleeps and a last one at the deadline, so a frame arriving
    // during the final 2 ms is still found.
    EXPECT_EQ(source.polls, 4);
}

TEST(PollFrameBlocking, AnswersTheFirstFrameOrErrorAtOnce) {
    tavrinel::testing::TestClock clock;
    ScriptedSource source;
    VideoFrame frame;
    frame.pts = 7;
    frame.storage = Bytes::copy_of(std::vector<std::uint8_t>{1, 2, 3});
    source.script.push_back(std::optional<VideoFrame>());
    source.script.push_back(std::optional<VideoFrame>(frame));
    const auto got = source.poll_frame_blocking(1, 0, clock);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), frame);
    // The empty first poll costs one sleep; the second finds the frame and returns with most of
    // the second unused.
    EXPECT_EQ(clock.sleep_count(), 1u);

    // The script position is kept between calls, so this entry is the next answer.
    source.script.push_back(Err(CaptureError::backend_failure()));
    EXPECT_EQ(source.poll_frame_blocking(5, 0, clock).error(), CaptureError::backend_failure());
}

TEST(PollFrameBlocking, ATimeoutBeyondTheClockIsAFault) {
    tavrinel::testing::TestClock clock;
    ScriptedSource source;
    // So many seconds cannot be expressed in the clock's nanoseconds. The fault comes before the
    // source is touched, hence zero polls.
    EXPECT_THROW((void)source.poll_frame_blocking(UINT64_MAX, 999'999'999, clock), Fault);
    EXPECT_EQ(source.polls, 0);
    // The largest timeout the exports pass (2^32 - 1 ms) fits.
    source.script.push_back(Err(CaptureError::session_closed()));
    // 4,294,967 s and 295 ms make 4,294,967,295 ms. The scripted error ends the call at its first
    // poll, so nothing waits that long.
    EXPECT_EQ(source.poll_frame_blocking(4'294'967, 295'000'000, clock).error(), CaptureError::session_closed());
}

TEST(DefaultDescriptions, AreTheClosedSessionsDescriptions) {
    const StreamInfo& video = default_video_description();
    EXPECT_TRUE(video.is_video());
    EXPECT_EQ(video.codec, Codec::RawVideo);
    EXPECT_EQ(video.time_base, (TimeBase{1, 30}));
    EXPECT_EQ(video.width, 0u);
    // Same address on both calls: the description is one lasting object, so a source may hand out
    // a reference to it.
    EXPECT_EQ(&video, &default_video_description());
    const StreamInfo& audio = default_audio_description();
    EXPECT_FALSE(audio.is_video());
    EXPECT_EQ(audio.codec, Codec::RawAudio);
    EXPECT_EQ(audio.time_base, (TimeBase{1, 48000}));
    EXPECT_EQ(audio.sample_rate, 0u);
    EXPECT_EQ(audio.channels, 0u);
}

}  // namespace
}  // namespace tavrinel::device
