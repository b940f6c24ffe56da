/*
 * Checks the PCM sessions, which only relabel data: a packet's payload becomes a frame's payload,
 * or the reverse, without a copy or a conversion. The decode session stamps its configured rate,
 * channels and format on what it passes on, while the encode session compares each frame with its
 * configuration and refuses a mismatch. Both queue one output per accepted push. The tests compare
 * data pointers to prove the buffer is shared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sw/pcm/pcm_decode_session.hpp"
#include "sw/pcm/pcm_encode_session.hpp"

namespace tavrinel::sw::pcm {
namespace {

// Eight bytes are two samples of two 16-bit channels, which agrees with the duration of 2. The
// tests below change single fields of this frame to provoke one error at a time.
AudioFrame s16_stereo_frame() {
    AudioFrame frame;
    frame.payload = Bytes::copy_of(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    frame.pts = 100;
    frame.duration = 2;
    frame.sample_rate = 44100;
    frame.channels = 2;
    frame.format = SampleFormat::S16;
    return frame;
}

TEST(PcmError, Texts) {
    EXPECT_EQ(pcm_error_message(PcmError::FormatMismatch),
              "PCM sample format does not match the configured format");
    EXPECT_EQ(pcm_error_message(PcmError::RateMismatch),
              "PCM sample rate does not match the configured rate");
    EXPECT_EQ(pcm_error_message(PcmError::ChannelMismatch),
              "PCM channel count does not match the configured channel count");
    EXPECT_EQ(pcm_error_message(PcmError::Closed), "PCM passthrough session closed");
}

TEST(PcmDecodeSession, SharesThePayloadAndStampsTheConfiguredFormat) {
    PcmDecodeSession session(44100, 2, SampleFormat::S16);
    MediaPacket packet;
    // One S16 stereo sample takes four bytes, so three bytes are not even a whole sample, yet they
    // pass through as they are.
    packet.payload = Bytes::copy_of(std::vector<std::uint8_t>{9, 9, 9});  // length not checked
    packet.pts = 5;
    packet.duration = 7;
    packet.discard = true;  // not looked at
    ASSERT_TRUE(session.push_packet(packet).ok());
    auto frame = session.poll_frame();
    ASSERT_TRUE(frame.has_value());
    // Equal addresses, not just equal bytes: a copy would fail here.
    EXPECT_EQ(frame->payload.data(), packet.payload.data());
    EXPECT_EQ(frame->payload.size(), 3U);
    EXPECT_EQ(frame->pts, 5);
    EXPECT_EQ(frame->duration, 7);
    // The packet set up above names no rate, channels or format; these come from the constructor's
    // arguments.
    EXPECT_EQ(frame->sample_rate, 44100U);
    EXPECT_EQ(frame->channels, 2);
    EXPECT_EQ(frame->format, SampleFormat::S16);
    EXPECT_FALSE(session.poll_frame().has_value());

    // One frame is left in the queue across close(): closing refuses new packets but does not drop
    // finished output.
    ASSERT_TRUE(session.push_packet(packet).ok());
    session.close();
    auto status = session.push_packet(packet);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), PcmError::Closed);
    EXPECT_TRUE(session.poll_frame().has_value());  // queued before closing
}

TEST(PcmEncodeSession, PacketsShareTheFramesBuffer) {
    StreamInfo info;
    info.kind = StreamKind::Audio;
    info.codec = Codec::RawAudio;
    // A number other than 0, so the check on the packet shows that the id is taken from this
    // StreamInfo.
    info.stream_id = 3;
    PcmEncodeSession session(info, 44100, 2, SampleFormat::S16);
    const AudioFrame frame = s16_stereo_frame();
    ASSERT_TRUE(session.push_frame(frame).ok());
    auto packet = session.poll_packet();
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->payload.data(), frame.payload.data());
    EXPECT_EQ(packet->payload, frame.payload);
    EXPECT_EQ(packet->pts, 100);
    // Raw audio is never reordered, so the decode time is the frame's pts.
    EXPECT_EQ(packet->dts, 100);
    EXPECT_EQ(packet->duration, 2);
    EXPECT_EQ(packet->stream_id, 3U);
    EXPECT_TRUE(packet->keyframe);
    EXPECT_FALSE(packet->discard);
    EXPECT_FALSE(session.poll_packet().has_value());
}

TEST(PcmEncodeSession, RefusesFramesInCheckOrder) {
    PcmEncodeSession session(StreamInfo{}, 44100, 2, SampleFormat::S16);
    struct Case {
        const char* name;
        AudioFrame frame;
        PcmError error;
    };
    // Two fields are wrong at once, and the expected FormatMismatch shows that the format is
    // compared before the rate. The other frames differ in one field each.
    AudioFrame format_and_rate = s16_stereo_frame();
    format_and_rate.format = SampleFormat::F32;
    format_and_rate.sample_rate = 48000;
    AudioFrame rate = s16_stereo_frame();
    rate.sample_rate = 48000;
    AudioFrame channels = s16_stereo_frame();
    channels.channels = 3;
    const Case cases[] = {
        {"format compared first", format_and_rate, PcmError::FormatMismatch},
        {"rate", rate, PcmError::RateMismatch},
        {"one channel too many", channels, PcmError::ChannelMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = session.push_frame(c.frame);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.error);
    }
    // None of the refused frames may have queued a packet.
    EXPECT_FALSE(session.poll_packet().has_value());
    session.close();
    // The frame matches the configuration, so the refusal can only come from the session being
    // closed.
    auto status = session.push_frame(s16_stereo_frame());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), PcmError::Closed);
}

}  // namespace
}  // namespace tavrinel::sw::pcm
