// The encode session over stand-in encoders: filters, the drain into the writer and its refusals,
// finish, teardown order and the sample count of its output.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "encoder/encode_session_support.hpp"
#include "session/encode_session.hpp"
#include "session/mp4_sample_count.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::session {
namespace {

using encoder::EncodeError;
using encoder::testing::EncoderLog;
using encoder::testing::ScriptedVideoEncoder;
using encoder::testing::TaggingFilter;
using encoder::testing::memory_frame;
using tavrinel::testing::to_vector;

struct Opened {
    std::shared_ptr<EncoderLog> log = std::make_shared<EncoderLog>();
    ScriptedVideoEncoder* encoder = nullptr;
    std::optional<EncodeSession> session;

    explicit Opened(StreamInfo info = ScriptedVideoEncoder::h264_info()) {
        auto owned = std::make_unique<ScriptedVideoEncoder>(log, std::move(info));
        encoder = owned.get();
        auto opened = EncodeSession::open(std::move(owned));
        EXPECT_TRUE(opened.ok());
        if (opened.ok()) session.emplace(std::move(opened).value());
    }
};

std::vector<std::uint8_t> finish(Opened& o) {
    auto finished = EncodeSession::finish(std::move(*o.session));
    o.session.reset();
    EXPECT_TRUE(finished.ok());
    return finished.ok() ? std::move(finished).value() : std::vector<std::uint8_t>{};
}

TEST(EncodeSession, FiltersRunInOrderBeyondTheInlineFourAndShareTheCallersBytes) {
    Opened o;
    for (std::uint8_t tag = 10; tag < 16; ++tag) o.session->add_filter(std::make_unique<TaggingFilter>(tag));
    const VideoFrame frame = memory_frame(0);
    ASSERT_TRUE(o.session->write_frame(frame).ok());
    ASSERT_EQ(o.log->frames.size(), 1u);
    EXPECT_EQ(to_vector(*o.log->frames[0].bytes()), (std::vector<std::uint8_t>{1, 2, 3, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(to_vector(*frame.bytes()), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(EncodeSession, FilterRefusalsEncodeNothing) {
    struct Case {
        const char* name;
        bool gpu_frame;
        FrameFilterError expected;
    };
    const std::vector<Case> cases = {
        {"a GPU frame with filters installed", true, FrameFilterError::gpu_frame_unsupported()},
        {"a failing filter", false, FrameFilterError::failed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o;
        o.session->add_filter(std::make_unique<TaggingFilter>(1, /*fails=*/!c.gpu_frame));
        VideoFrame frame = memory_frame(0);
        if (c.gpu_frame) frame.storage = GpuFrameHandle{};
        const auto written = o.session->write_frame(frame);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(), EncodeSessionError::filter(c.expected));
        EXPECT_TRUE(o.log->frames.empty());
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(o.session->poll_bytes(bytes), 0u);
    }
}

TEST(EncodeSession, WithoutFiltersAGpuFrameGoesToTheEncoderAsItIs) {
    Opened o;
    VideoFrame frame = memory_frame(0);
    GpuFrameHandle texture;
    texture.pointer = &o;
    texture.subresource = 3;
    frame.storage = texture;
    ASSERT_TRUE(o.session->write_frame(frame).ok());
    ASSERT_EQ(o.log->frames.size(), 1u);
    EXPECT_EQ(o.log->frames[0], frame);
}

TEST(EncodeSession, TheEncodersConfigurationReachesTheTrackBeforeTheFirstFragmentOnly) {
    Opened o;
    const Bytes avcc = Bytes::copy_of(std::vector<std::uint8_t>{1, 0x64, 0, 0x0A, 0xFF, 0xE0, 0});
    o.encoder->config_after_first = avcc;
    ASSERT_TRUE(o.session->write_frame(memory_frame(0)).ok());
    std::vector<std::uint8_t> bytes = finish(o);
    const std::vector<std::uint8_t> needle = to_vector(avcc);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()), bytes.end());
}

// A failed write means the frame was not taken. A frame the encoder took whose packets could not
// all be written (a writer's refusal stops the drain, the encoder failing to hand a packet over)
// makes the next write answer that failure without encoding its own frame; a host that writes a
// refused frame again gets each frame in once.
TEST(EncodeSession, AFailedDrainAfterATakenFrameIsTheNextWritesAnswer) {
    struct Case {
        const char* name;
        std::function<void(Opened&)> break_drain;
        std::function<void(Opened&)> mend;
        EncodeSessionError::Kind expected;
        std::uint32_t samples;  // the refused packet is dropped
    };
    const Case cases[] = {
        {"the writer refuses a packet",
         [](Opened& o) {
             // A tick of 1001/30000 s: a pts that large has no 64-bit time in the track's timescale.
             MediaPacket unwritable;
             unwritable.payload = o.encoder->payload;
             unwritable.pts = unwritable.dts = INT64_MAX / 2;
             unwritable.duration = 1;
             o.encoder->queue(unwritable);
         },
         [](Opened&) {}, EncodeSessionError::Kind::Mux, 3},
        {"the encoder fails a poll", [](Opened& o) { o.encoder->poll_error = EncodeError::backend_failure(); },
         [](Opened& o) { o.encoder->poll_error.reset(); }, EncodeSessionError::Kind::Encoder, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamInfo info = ScriptedVideoEncoder::h264_info();
        info.time_base = TimeBase{1001, 30000};
        Opened o(info);
        ASSERT_TRUE(o.session->write_frame(memory_frame(0)).ok());
        c.break_drain(o);
        ASSERT_TRUE(o.session->write_frame(memory_frame(1)).ok()) << "frame 1 was taken";
        c.mend(o);
        const auto refused = o.session->write_frame(memory_frame(2));
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().kind(), c.expected);
        EXPECT_EQ(o.log->frames.size(), 2u) << "frame 2 was not taken";
        // Written again: the packets left in the encoder come with frame 2's.
        ASSERT_TRUE(o.session->write_frame(memory_frame(2)).ok());
        EXPECT_EQ(o.log->frames.size(), 3u);
        EXPECT_EQ(count_mp4_samples(finish(o)), c.samples);

        // With no write after it, finish answers it.
        Opened last(info);
        ASSERT_TRUE(last.session->write_frame(memory_frame(0)).ok());
        c.break_drain(last);
        ASSERT_TRUE(last.session->write_frame(memory_frame(1)).ok());
        const auto finished = EncodeSession::finish(std::move(*last.session));
        last.session.reset();
        ASSERT_FALSE(finished.ok());
        EXPECT_EQ(finished.error().kind(), c.expected);
    }
}

TEST(EncodeSession, EncoderFailuresAreReportedAndLeaveTheSessionUsable) {
    Opened o;
    o.encoder->encode_error = EncodeError::invalid_input();
    EXPECT_EQ(o.session->write_frame(memory_frame(0)).error(), EncodeSessionError::encoder(EncodeError::invalid_input()));
    o.encoder->encode_error.reset();
    EXPECT_TRUE(o.session->write_frame(memory_frame(1)).ok());
    EXPECT_EQ(o.session->set_bitrate(1'000'000).error(), EncodeSessionError::encoder(EncodeError::unsupported()));
    o.encoder->finish_error = EncodeError::backend_failure();
    auto finished = EncodeSession::finish(std::move(*o.session));
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error(), EncodeSessionError::encoder(EncodeError::backend_failure()));
    EXPECT_TRUE(o.log->dropped);
}

TEST(EncodeSession, WithoutAnAudioTrackAudioIsRefused) {
    Opened o;
    AudioFrame pcm;
    EXPECT_EQ(o.session->write_audio(pcm).error(), EncodeSessionError::no_audio_track());
    EXPECT_EQ(o.session->write_render_audio(pcm).error(), EncodeSessionError::no_audio_track());
    EXPECT_FALSE(o.session->audio_track().has_value());
}

TEST(EncodeSession, FinishPushesEveryPacketAndClosesTheLastFragment) {
    Opened o;
    std::vector<std::uint8_t> collected;
    for (std::int64_t pts = 0; pts < 5; ++pts) {
        ASSERT_TRUE(o.session->write_frame(memory_frame(pts)).ok());
        o.session->poll_bytes(collected);
    }
    const std::vector<std::uint8_t> rest = finish(o);
    EXPECT_FALSE(rest.empty());
    collected.insert(collected.end(), rest.begin(), rest.end());
    EXPECT_EQ(count_mp4_samples(collected), 5u);
    EXPECT_EQ(o.log->finishes, 1);
    EXPECT_TRUE(o.log->dropped);
}

TEST(CountMp4Samples, CountsWhatCanBeReadAndStopsAtTheRest) {
    Opened o;
    for (std::int64_t pts = 0; pts < 3; ++pts) ASSERT_TRUE(o.session->write_frame(memory_frame(pts)).ok());
    std::vector<std::uint8_t> bytes = finish(o);
    EXPECT_EQ(count_mp4_samples(bytes), 3u);
    EXPECT_EQ(count_mp4_samples({}), 0u);
    bytes.resize(bytes.size() - 3);  // the last fragment's media data cut short
    EXPECT_LT(count_mp4_samples(bytes), 3u);
}

}  // namespace
}  // namespace tavrinel::session
