/*
 * Drives the Opus encode and decode sessions through real libopus calls and checks what they
 * accept, refuse and queue. A session is opened from a config, which fixes its frame size; each
 * accepted push then queues one result, which a poll hands out in order. Errors come from two
 * places, the sessions' own checks and libopus itself, and the tests pin which of the two answers
 * and when. The tone and config helpers give the encoder valid input, and its packets in turn feed
 * the decoder tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "sw/opus/opus_decode_session.hpp"
#include "sw/opus/opus_encode_session.hpp"
#include "sw/opus/opus_session_setup.hpp"

namespace tavrinel::sw::opus {
namespace {

// One frame of a 440 Hz tone, interleaved F32.
AudioFrame tone_frame(std::uint64_t frame_size, std::uint16_t channels, std::int64_t pts) {
    std::vector<float> samples(frame_size * channels);
    for (std::size_t i = 0; i < frame_size; ++i) {
        // The phase follows from pts, counted in samples, so frames with consecutive times join
        // into one tone: pts 960 starts at 0.02 s. The sum is unsigned, so pts must not be
        // negative.
        const double t = static_cast<double>(static_cast<std::uint64_t>(pts) + i) / 48000.0;
        for (std::size_t c = 0; c < channels; ++c) {
            samples[i * channels + c] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440 * t));
        }
    }
    std::vector<std::uint8_t> bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    // The format field is left at its default, which has to be F32 for the encoder to take the
    // frame.
    AudioFrame frame;
    frame.payload = Bytes::adopt(std::move(bytes));
    frame.pts = pts;
    frame.duration = static_cast<std::int64_t>(frame_size);
    frame.sample_rate = 48000;
    frame.channels = channels;
    return frame;
}

// Only the frame duration is set; the 48000 Hz rate and the two channels are the config's
// defaults, which the packet test below checks through stream_info().
OpusEncodeConfig stereo_20ms() {
    OpusEncodeConfig config;
    config.time_base = {1, 50};
    return config;
}

// Both sessions take a whole count of samples up to 120 ms. A decoder's frame must also be a
// whole number of 2.5 ms, as every Opus frame is: libopus conceals a lost packet only in such
// units, so a decoder sized to anything else could not answer one.
TEST(OpusFrameSize, WholeSampleCountsUpTo120MillisecondsAndWhole2_5MillisecondsToDecode) {
    struct Case {
        const char* name;
        TimeBase time_base;
        std::uint32_t sample_rate;
        std::uint64_t frame_size;  // 0: refused
        bool decoder_takes_it;
    };
    // A frame is num x rate / den samples. 3/400 at 48 kHz gives 360, three units of 120, so both
    // sessions take it; 1/30 gives 1600, or 13.33 units, so only the encoder does. 121/1000 gives
    // 5808, above the 5760 of 120 ms. The largest numerators check that the product is not allowed
    // to wrap into a plausible size.
    const Case cases[] = {
        {"20 ms at 48 kHz", {1, 50}, 48000, 960, true},
        {"2.5 ms at 48 kHz", {1, 400}, 48000, 120, true},
        {"7.5 ms at 48 kHz", {3, 400}, 48000, 360, true},
        {"2.5 ms at 8 kHz", {1, 400}, 8000, 20, true},
        {"1/30 at 48 kHz", {1, 30}, 48000, 1600, false},
        {"1/30 at 44.1 kHz", {1, 30}, 44100, 1470, false},
        {"120 ms at 48 kHz", {3, 25}, 48000, 5760, true},
        {"1 ms at 48 kHz", {1, 1000}, 48000, 48, false},
        {"one sample", {1, 48000}, 48000, 1, false},
        {"not a whole count", {1, 40}, 44100, 0, false},
        {"zero denominator", {1, 0}, 48000, 0, false},
        {"less than a sample", {1, 96000}, 48000, 0, false},
        {"beyond 120 ms", {121, 1000}, 48000, 0, false},
        {"a second", {1, 1}, 48000, 0, false},
        {"gigabytes of scratch", {1'000'000'000, 1}, 48000, 0, false},
        {"product beyond 64 bits", {UINT64_MAX, 1}, 48000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both functions report the same error, with the time base exactly as the caller gave it.
        const OpusError refused = OpusError::invalid_frame_duration(c.time_base.num, c.time_base.den, c.sample_rate);
        auto frame_size = opus_frame_size(c.time_base, c.sample_rate);
        if (c.frame_size != 0) {
            ASSERT_TRUE(frame_size.ok());
            EXPECT_EQ(*frame_size, c.frame_size);
        } else {
            ASSERT_FALSE(frame_size.ok());
            EXPECT_EQ(frame_size.error(), refused);
        }
        auto decode_frame_size = opus_decode_frame_size(c.time_base, c.sample_rate);
        if (c.decoder_takes_it) {
            ASSERT_TRUE(decode_frame_size.ok());
            EXPECT_EQ(*decode_frame_size, c.frame_size);
        } else {
            ASSERT_FALSE(decode_frame_size.ok());
            EXPECT_EQ(decode_frame_size.error(), refused);
        }
    }
}

// libopus takes the packet length as a signed 32-bit integer, so 0x80000000 would turn negative if
// simply cast. Zero has to stay valid, because an empty payload is how a lost packet is passed on.
TEST(OpusDecodeSession, PayloadsBeyondTheSigned32BitCountAreRefusedNotCut) {
    EXPECT_EQ(libopus_length(0), 0);
    EXPECT_EQ(libopus_length(1275), 1275);
    EXPECT_EQ(libopus_length(0x7FFFFFFF), 0x7FFFFFFF);
    EXPECT_EQ(libopus_length(std::size_t{0x80000000}), std::nullopt);
    EXPECT_EQ(libopus_length(SIZE_MAX), std::nullopt);
}

TEST(OpusSessions, OpenRefusesWhatGivesNoFrameOrWhatLibopusRefuses) {
    OpusEncodeConfig bad_duration = stereo_20ms();
    bad_duration.sample_rate = 44100;
    // 44100 / 40 = 1102.5 samples, so no whole frame exists.
    bad_duration.time_base = {1, 40};
    auto refused = OpusEncodeSession::open(bad_duration);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "invalid frame duration: time_base 1/40 does not divide evenly into a whole sample "
              "count at 44100 Hz");
    // A huge frame is refused before anything is sized from it.
    auto huge = OpusDecodeSession::open({{4'000'000'000, 1}, 48000, 2});
    ASSERT_FALSE(huge.ok());
    // 4'000'000'000 s at 48000 Hz would be 1.92e14 samples per channel.
    EXPECT_EQ(huge.error().kind(), OpusError::Kind::InvalidFrameDuration);

    // 44100 Hz makes a whole frame, but libopus takes only its own rates; nor 3 channels.
    auto rate = OpusDecodeSession::open({{1, 50}, 44100, 2});
    ASSERT_FALSE(rate.ok());
    // 44100 / 50 = 882 samples, exactly eight units of 2.5 ms, so the frame size check passes and
    // the refusal is libopus's own.
    EXPECT_EQ(rate.error(), OpusError::libopus(-1, "invalid argument"));
    OpusEncodeConfig channels = stereo_20ms();
    channels.channels = 3;
    auto three = OpusEncodeSession::open(channels);
    ASSERT_FALSE(three.ok());
    EXPECT_EQ(three.error().message(), "libopus error -1: invalid argument");
}

TEST(OpusEncodeSession, ControlRequests) {
    // Above the signed 32-bit range the bitrate is clamped; unclamped it would be negative.
    OpusEncodeConfig config = stereo_20ms();
    // Cast to a signed 32-bit integer this would be -294967296.
    config.bitrate = 4'000'000'000U;
    EXPECT_TRUE(OpusEncodeSession::open(config).ok());
    // The loss percentage is only asked for with in-band FEC, where libopus refuses above 100.
    config.bitrate = 32000;
    config.packet_loss_percent = 101;
    EXPECT_TRUE(OpusEncodeSession::open(config).ok());
    // Only the FEC flag changes, so the same 101 percent that was ignored a moment ago now reaches
    // libopus.
    config.inband_fec = true;
    auto refused = OpusEncodeSession::open(config);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), OpusError::libopus(-1, "invalid argument"));
    // A valid percentage opens with FEC on, which shows that the value was refused above and not
    // FEC itself.
    config.packet_loss_percent = 10;
    EXPECT_TRUE(OpusEncodeSession::open(config).ok());
}

TEST(OpusEncodeSession, OnePacketPerFrameWithTheFramesTimes) {
    auto session = OpusEncodeSession::open(stereo_20ms());
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session->frame_size(), 960U);
    const StreamInfo& info = session->stream_info();
    EXPECT_EQ(info.kind, StreamKind::Audio);
    EXPECT_EQ(info.codec, Codec::Opus);
    EXPECT_EQ(info.time_base, (TimeBase{1, 50}));
    EXPECT_EQ(info.sample_rate, 48000U);
    EXPECT_EQ(info.channels, 2);
    // The session puts no OpusHead into the stream info.
    EXPECT_TRUE(info.codec_config.empty());

    AudioFrame frame = tone_frame(960, 2, 1920);
    ASSERT_EQ(frame.payload.size(), 7680U);
    frame.duration = 7;  // copied, not computed
    ASSERT_TRUE(session->push_frame(frame).ok());
    auto packet = session->poll_packet();
    ASSERT_TRUE(packet.has_value());
    EXPECT_FALSE(packet->payload.empty());
    EXPECT_LE(packet->payload.size(), kOpusPacketCapacity);
    EXPECT_EQ(packet->pts, 1920);
    // Packets leave in the order frames came in, so decode time equals presentation time.
    EXPECT_EQ(packet->dts, 1920);
    EXPECT_EQ(packet->duration, 7);
    EXPECT_EQ(packet->stream_id, 0U);
    EXPECT_TRUE(packet->keyframe);
    EXPECT_FALSE(packet->discard);
    EXPECT_FALSE(session->poll_packet().has_value());
}

TEST(OpusEncodeSession, RefusesFramesInCheckOrder) {
    auto session = OpusEncodeSession::open(stereo_20ms());
    ASSERT_TRUE(session.ok());
    const AudioFrame good = tone_frame(960, 2, 0);
    struct Case {
        const char* name;
        AudioFrame frame;
        OpusError error;
    };
    AudioFrame s16_short = good;
    s16_short.format = SampleFormat::S16;
    // This frame is wrong in format and in size; the expected error shows that the format is
    // checked first.
    s16_short.payload = good.payload.slice(0, 100);
    AudioFrame mono = good;
    // The payload stays at 7680 bytes, the size the session expects, so only the channel count can
    // cause the refusal.
    mono.channels = 1;
    AudioFrame rate = good;
    rate.sample_rate = 24000;
    AudioFrame short_frame = good;
    // Four bytes fewer is one float: the last sample has its left channel but not its right.
    short_frame.payload = good.payload.slice(0, 7676);
    const Case cases[] = {
        {"format before size", s16_short, OpusError::unsupported_sample_format()},
        {"channels", mono, OpusError::format_mismatch()},
        {"rate", rate, OpusError::format_mismatch()},
        {"four bytes short", short_frame, OpusError::frame_size_mismatch(960, 7680, 7676)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = session->push_frame(c.frame);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.error);
    }
    // A refused frame must leave nothing in the queue, or the next good frame's packet would come
    // out behind a stray one.
    EXPECT_FALSE(session->poll_packet().has_value());
    EXPECT_TRUE(session->push_frame(good).ok());  // still usable
}

// Finishing closes the input side only. Three packets are left unpolled on purpose, and they must
// still come out in order, with pts 0, 960 and 1920, after a later push has been refused.
TEST(OpusEncodeSession, FinishRefusesPushesAndKeepsTheQueue) {
    auto session = OpusEncodeSession::open(stereo_20ms());
    ASSERT_TRUE(session.ok());
    for (std::int64_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(session->push_frame(tone_frame(960, 2, i * 960)).ok());
    }
    session->finish();
    auto status = session->push_frame(tone_frame(960, 2, 3 * 960));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "Opus session closed");
    for (std::int64_t i = 0; i < 3; ++i) {
        auto packet = session->poll_packet();
        ASSERT_TRUE(packet.has_value());
        EXPECT_EQ(packet->pts, i * 960);
    }
    EXPECT_FALSE(session->poll_packet().has_value());
}

// The encoder's open needs only a whole sample count, and 1 ms at 48 kHz is 48. libopus learns the
// frame size with the encode call, so its refusal appears at the push.
TEST(OpusEncodeSession, AFrameSizeLibopusDoesNotCodeFailsAtThePush) {
    OpusEncodeConfig config = stereo_20ms();
    config.time_base = {1, 1000};  // 1 ms: a whole count, but no Opus frame size
    auto session = OpusEncodeSession::open(config);
    ASSERT_TRUE(session.ok());
    auto status = session->push_frame(tone_frame(48, 2, 0));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), OpusError::libopus(-1, "invalid argument"));
}

// Every frame duration the decoder's open takes answers a lost packet with a block of that
// duration; the open refuses those that libopus could not conceal.
TEST(OpusDecodeSession, EveryFrameDurationItOpensWithConcealsALostPacket) {
    // These give frames of 120, 360, 5760 and 20 samples: the shortest and the longest duration,
    // one that is a multiple of 2.5 ms but no single Opus frame size, and a lower rate.
    for (const OpusDecodeConfig& config : {OpusDecodeConfig{{1, 400}, 48000, 1}, OpusDecodeConfig{{3, 400}, 48000, 1},
                                           OpusDecodeConfig{{3, 25}, 48000, 1}, OpusDecodeConfig{{1, 400}, 8000, 1}}) {
        SCOPED_TRACE(::testing::Message() << config.time_base.num << "/" << config.time_base.den << " at "
                                          << config.sample_rate << " Hz");
        auto session = OpusDecodeSession::open(config);
        ASSERT_TRUE(session.ok()) << session.error().message();
        // A default packet has an empty payload, which stands for a loss. It is the first packet
        // the session sees, so concealment has to work with no audio decoded before it.
        ASSERT_TRUE(session->push_packet(MediaPacket{}).ok());
        const auto concealed = session->poll_frame();
        ASSERT_TRUE(concealed.has_value());
        // The sessions are mono, so a block is four bytes per sample: 360 samples make 1440 bytes.
        EXPECT_EQ(concealed->payload.size(), session->frame_size() * sizeof(float));
    }
    // 48 samples is not a multiple of the 120 that make 2.5 ms, so this fails at open and not at
    // the first loss.
    auto one_ms = OpusDecodeSession::open({{1, 1000}, 48000, 1});
    ASSERT_FALSE(one_ms.ok());
    EXPECT_EQ(one_ms.error(), OpusError::invalid_frame_duration(1, 1000, 48000));
}

TEST(OpusDecodeSession, DecodesConcealsAndKeepsThePacketsTimes) {
    auto encoder = OpusEncodeSession::open(stereo_20ms());
    ASSERT_TRUE(encoder.ok());
    ASSERT_TRUE(encoder->push_frame(tone_frame(960, 2, 0)).ok());
    // The poll is not checked for a value: the push just asserted has queued one packet.
    MediaPacket packet = *encoder->poll_packet();

    auto decoder = OpusDecodeSession::open({{1, 50}, 48000, 2});
    ASSERT_TRUE(decoder.ok());
    EXPECT_EQ(decoder->stream_info().codec, Codec::Opus);
    // The times are changed to values that neither the encoder nor the frame size would produce,
    // so a computed time cannot pass for a copied one.
    packet.pts = 480;
    packet.duration = 12345;  // copied even though 960 samples come out
    ASSERT_TRUE(decoder->push_packet(packet).ok());
    MediaPacket lost;  // empty payload: concealment
    lost.pts = 1440;
    lost.duration = 960;
    // Both packets go in before the first poll, so the decoded and the concealed frame must queue
    // up in push order.
    ASSERT_TRUE(decoder->push_packet(lost).ok());

    auto decoded = decoder->poll_frame();
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->pts, 480);
    EXPECT_EQ(decoded->duration, 12345);
    EXPECT_EQ(decoded->payload.size(), 960U * 2 * 4);
    EXPECT_EQ(decoded->sample_rate, 48000U);
    EXPECT_EQ(decoded->channels, 2);
    EXPECT_EQ(decoded->format, SampleFormat::F32);
    auto concealed = decoder->poll_frame();
    ASSERT_TRUE(concealed.has_value());
    EXPECT_EQ(concealed->pts, 1440);
    EXPECT_EQ(concealed->duration, 960);
    // Concealment fills a full frame, 960 x 2 x 4 = 7680 bytes, just as a real packet does.
    EXPECT_EQ(concealed->payload.size(), 960U * 2 * 4);
    EXPECT_FALSE(decoder->poll_frame().has_value());

    decoder->close();
    // This packet decoded without error earlier, so only the closed state can refuse it.
    auto closed = decoder->push_packet(packet);
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error(), OpusError::closed());
}

TEST(OpusDecodeSession, RefusesMalformedAndOverlongPackets) {
    auto decoder = OpusDecodeSession::open({{1, 50}, 48000, 2});
    ASSERT_TRUE(decoder.ok());
    // Code 3 (a frame count byte follows) with no count byte.
    MediaPacket malformed;
    // The low two bits of an Opus packet's first byte are the code; 0x03 sets both.
    malformed.payload = Bytes::copy_of(std::vector<std::uint8_t>{0x03});
    auto status = decoder->push_packet(malformed);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), OpusError::libopus(-4, "corrupted stream"));
    // A 120 ms packet does not fit a 20 ms session's frame.
    auto encoder = OpusEncodeSession::open(
        {std::nullopt, {3, 25}, 48000, 2, false, OpusApplication::Audio, 0});
    ASSERT_TRUE(encoder.ok());
    ASSERT_TRUE(encoder->push_frame(tone_frame(5760, 2, 0)).ok());
    // The packet holds 5760 samples per channel and the decoder's frame has room for 960. The
    // packet itself is valid, so the error comes from libopus's check of the output size.
    status = decoder->push_packet(*encoder->poll_packet());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind(), OpusError::Kind::Libopus);
    // Neither failed push may leave a frame behind.
    EXPECT_FALSE(decoder->poll_frame().has_value());

}

}  // namespace
}  // namespace tavrinel::sw::opus
