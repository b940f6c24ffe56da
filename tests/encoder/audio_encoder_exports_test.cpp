// The audio encoder exports: Opus through libopus into our Ogg writer, read by opusinfo; AAC on a
// machine without the AAC encoder class; the records' checks and hand-outs.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "container/adts/adts_muxer.hpp"
#include "container/ogg/ogg_muxer.hpp"
#include "encoder/encoder_fake_support.hpp"
#include "support/ffprobe.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::encoder {
namespace {

using encoder::testing::aac_script;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint16_t kChannels = 2;
// This is 48000 / 50, one tick of the 1/50 time base that the Opus configs below are opened with.
// The rate, the time base and this constant have to change together, or the pushed blocks no
// longer match the encoder's frame size.
constexpr std::size_t kFrame = 960;  // 20 ms

// Fills one interleaved stereo block with a 440 Hz tone on the left and 880 Hz on the right. The
// argument is the index of the block's first sample in the whole signal, so consecutive blocks
// join without a jump in phase.
std::vector<float> tone_block(std::size_t first) {
    std::vector<float> samples(kFrame * kChannels);
    for (std::size_t i = 0; i < kFrame; ++i) {
        for (std::size_t c = 0; c < kChannels; ++c) {
            // Time runs from the start of the signal, not of the block: with first = 960 the block
            // begins at 960 / 48000 = 0.02 s.
            const double t = static_cast<double>(first + i) / kRate;
            samples[i * kChannels + c] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(1 + c) * t));
        }
    }
    return samples;
}

// The record only points into the vector, so the vector must outlive it and must not be resized
// while it is in use. Its format and channel count agree with the configs the tests open, which
// lets a test break one field at a time.
TavrinelAudioFrame frame_of(std::vector<float>& samples, std::int64_t pts) {
    TavrinelAudioFrame frame{};
    frame.pts = pts;
    // The duration counts samples per channel while len counts bytes: a 20 ms stereo block has
    // 1920 floats, giving a duration of 960 and a len of 7680.
    frame.duration = static_cast<std::int64_t>(samples.size() / kChannels);
    frame.sample_rate = kRate;
    frame.channels = kChannels;
    frame.sample_format = 2;
    frame.data = reinterpret_cast<std::uint8_t*>(samples.data());
    frame.len = samples.size() * sizeof(float);
    return frame;
}

MediaPacket header_packet(std::vector<std::uint8_t> bytes) {
    MediaPacket packet;
    packet.payload = Bytes::adopt(std::move(bytes));
    return packet;
}

TEST(AudioEncoderExports, OpusPacketsInOurOggWriterAreReadByOpusinfo) {
    const TavrinelAudioEncodeConfig config = tavrinel_audio_encode_config_opus(kRate, kChannels, TavrinelTimeBase{1, 50});
    EXPECT_EQ(config.codec, 5u);
    EXPECT_EQ(config.sample_format, 2u);
    EXPECT_EQ(config.bitrate, 0u);
    TavrinelAudioEncoder* encoder = nullptr;
    ASSERT_EQ(tavrinel_audio_encoder_open(&config, &encoder), 0);

    TavrinelPipelineStreamInfo info{};
    ASSERT_EQ(tavrinel_audio_encode_session_stream_info(encoder, &info), 0);
    EXPECT_EQ(info.codec, 5u);
    EXPECT_EQ(info.reserved, 11u);
    EXPECT_EQ(info.sample_rate, kRate);
    EXPECT_EQ(info.channels, kChannels);
    EXPECT_EQ(info.codec_config, nullptr);  // raw Opus: no OpusHead
    tavrinel_pipeline_ffi_stream_info_free(&info);

    TavrinelPipelinePacket packet{};
    // Starts at a value that is neither answer, so reading 0 afterwards proves that the poll wrote
    // it even with no packet to hand out.
    std::uint8_t has_packet = 7;
    ASSERT_EQ(tavrinel_audio_encode_session_poll_packet(encoder, &packet, &has_packet), 0);
    EXPECT_EQ(has_packet, 0);
    EXPECT_EQ(packet.data, nullptr);

    container::ogg::OggMuxer ogg(0x0A0D);
    // An Ogg Opus stream has to begin with OpusHead and then OpusTags. The encoder hands out no
    // codec config for Opus, so the test builds both headers itself and writes them before the
    // first audio packet.
    ASSERT_TRUE(ogg.write_packet(header_packet({'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, kChannels, 0x38, 0x01, 0x80,
                                                0xBB, 0, 0, 0, 0, 0}))
                    .ok());
    ASSERT_TRUE(ogg.write_packet(header_packet({'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 4, 0, 0, 0, 't', 'e', 's', 't', 0,
                                                0, 0, 0}))
                    .ok());
    constexpr int kBlocks = 25;
    for (int b = 0; b < kBlocks; ++b) {
        std::vector<float> samples = tone_block(static_cast<std::size_t>(b) * kFrame);
        const TavrinelAudioFrame frame = frame_of(samples, static_cast<std::int64_t>(b) * kFrame);
        ASSERT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &frame), 0);
        ASSERT_EQ(tavrinel_audio_encode_session_poll_packet(encoder, &packet, &has_packet), 0);
        // Each push of exactly one frame makes its packet available at once, without a flush, so
        // the loop can alternate push and poll.
        ASSERT_EQ(has_packet, 1);
        MediaPacket copy;
        // The payload has to be copied before the packet is freed below, because the muxer is
        // given the copy only after the library's buffer is gone.
        copy.payload = Bytes::copy_of({packet.data, packet.len});
        copy.pts = packet.pts;
        copy.duration = packet.duration;
        copy.discard = b + 1 == kBlocks;  // the end-of-stream page
        tavrinel_pipeline_ffi_packet_free(&packet);
        EXPECT_EQ(packet.data, nullptr);
        ASSERT_TRUE(ogg.write_packet(copy).ok());
    }
    tavrinel::testing::TempDir dir;
    const auto file = dir.write("exports.opus", ogg.take_bytes());
    // Standard error is folded into the captured output, so the searches for WARNING and ERROR
    // cover both streams. They are checked besides the exit code so that a complaint in the text
    // alone also fails the test.
    const auto opusinfo = tavrinel::testing::run_command("opusinfo '" + file.string() + "' 2>&1");
    EXPECT_EQ(opusinfo.exit_code, 0) << opusinfo.output;
    EXPECT_EQ(opusinfo.output.find("WARNING"), std::string::npos) << opusinfo.output;
    EXPECT_EQ(opusinfo.output.find("ERROR"), std::string::npos) << opusinfo.output;
    EXPECT_EQ(tavrinel::testing::ffmpeg_decode_messages(file), "");

    // Pushes after flush are closed; a second flush is fine.
    ASSERT_EQ(tavrinel_audio_encode_session_flush(encoder), 0);
    std::vector<float> late = tone_block(0);
    const TavrinelAudioFrame late_frame = frame_of(late, 0);
    EXPECT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &late_frame), 7);
    EXPECT_EQ(tavrinel_audio_encode_session_flush(encoder), 0);
    tavrinel_audio_encode_session_close(encoder);
}

TEST(AudioEncoderExports, RecordsAndFramesAreCheckedBeforeTheEncoder) {
    TavrinelAudioEncoder* encoder = nullptr;
    const TavrinelAudioEncodeConfig opus = tavrinel_audio_encode_config_opus(kRate, kChannels, TavrinelTimeBase{1, 50});
    struct OpenCase {
        const char* name;
        std::function<void(TavrinelAudioEncodeConfig&)> change;
        std::int32_t status;
    };
    // Each row spoils one field of a valid Opus config. A codec or sample format that is not
    // accepted answers 4, and an unusable number answers 5. A time base of 1/7 would need 48000 /
    // 7 = 6857.14 samples a frame, which is not whole; 121/1000 gives a whole 5808 samples but
    // lasts 121 ms.
    const std::vector<OpenCase> opens = {
        {"codec 3", [](TavrinelAudioEncodeConfig& c) { c.codec = 3; }, 4},
        {"sample format 0", [](TavrinelAudioEncodeConfig& c) { c.sample_format = 0; }, 4},
        {"rate 0", [](TavrinelAudioEncodeConfig& c) { c.sample_rate = 0; }, 5},
        {"channels 0", [](TavrinelAudioEncodeConfig& c) { c.channels = 0; }, 5},
        {"no whole Opus frame", [](TavrinelAudioEncodeConfig& c) { c.timebase = TavrinelTimeBase{1, 7}; }, 5},
        {"an Opus frame over 120 ms", [](TavrinelAudioEncodeConfig& c) { c.timebase = TavrinelTimeBase{121, 1000}; },
         5},
        {"zero denominator", [](TavrinelAudioEncodeConfig& c) { c.timebase = TavrinelTimeBase{1, 0}; }, 5},
    };
    for (const OpenCase& c : opens) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one row's change from leaking into the next.
        TavrinelAudioEncodeConfig config = opus;
        c.change(config);
        // A non-null dummy shows that a failed open overwrites the caller's pointer with null. It
        // is never dereferenced or closed.
        encoder = reinterpret_cast<TavrinelAudioEncoder*>(1);
        EXPECT_EQ(tavrinel_audio_encoder_open(&config, &encoder), c.status);
        EXPECT_EQ(encoder, nullptr);
    }
    EXPECT_EQ(tavrinel_audio_encoder_open(nullptr, &encoder), 1);
    EXPECT_EQ(tavrinel_audio_encoder_open(&opus, nullptr), 1);

    ASSERT_EQ(tavrinel_audio_encoder_open(&opus, &encoder), 0);
    std::vector<float> samples = tone_block(0);
    TavrinelAudioFrame frame = frame_of(samples, 0);
    // The bad frames are copies of one valid frame with a single field changed, so the status can
    // be traced to that field. All go to the same encoder, and the valid push after them shows
    // that a refusal leaves it working.
    TavrinelAudioFrame s16 = frame;
    s16.sample_format = 0;
    EXPECT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &s16), 4);
    TavrinelAudioFrame null_data = frame;
    null_data.data = nullptr;
    EXPECT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &null_data), 1);
    TavrinelAudioFrame half = frame;
    // 3840 bytes remain while the duration still says 960 samples per channel, which need 7680.
    half.len /= 2;
    EXPECT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &half), 5);
    TavrinelAudioFrame mono = frame;
    mono.channels = 1;
    EXPECT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &mono), 5);
    EXPECT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, nullptr), 1);
    EXPECT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &frame), 0);  // still usable
    EXPECT_EQ(tavrinel_audio_encode_session_stream_info(encoder, nullptr), 1);
    TavrinelPipelinePacket packet{};
    EXPECT_EQ(tavrinel_audio_encode_session_poll_packet(encoder, &packet, nullptr), 1);
    EXPECT_EQ(tavrinel_audio_encode_session_flush(nullptr), 1);
    // Closing needs neither a flush nor an emptied queue first: the accepted frame's packet has
    // not been taken. Closing null, on the next line, is accepted as well.
    tavrinel_audio_encode_session_close(encoder);
    tavrinel_audio_encode_session_close(nullptr);
}

// A config that passes the record checks still fails when no encoder can be created, and this gets
// its own status, 6, apart from the 4 and 5 given for bad records.
TEST(AudioEncoderExports, AacWithoutTheEncoderClassIsABackendFailure) {
    fakes::FakeMfEncoders machine;  // Media Foundation, but no AAC encoder class
    const TavrinelAudioEncodeConfig config = tavrinel_audio_encode_config_aac(48000, TavrinelTimeBase{1, 48000});
    EXPECT_EQ(config.codec, 4u);
    EXPECT_EQ(config.channels, 2);
    TavrinelAudioEncoder* encoder = nullptr;
    EXPECT_EQ(tavrinel_audio_encoder_open(&config, &encoder), 6);
    EXPECT_EQ(encoder, nullptr);
}

// Runs the whole AAC path against a scripted transform: the test looks at what the transform was
// set up with and fed, then flushes, drains the packets into ADTS and has the result probed as a
// file.
TEST(AudioEncoderExports, AacPacketsInOurAdtsWriterAreReadByFfprobe) {
    fakes::FakeMfEncoders machine;
    machine.install_aac_class(aac_script());
    const TavrinelAudioEncodeConfig config = tavrinel_audio_encode_config_aac(kRate, TavrinelTimeBase{1, kRate});
    TavrinelAudioEncoder* encoder = nullptr;
    ASSERT_EQ(tavrinel_audio_encoder_open(&config, &encoder), 0);
    {
        // This is a copy taken right after the open, so it shows the negotiated types but none of
        // the later input. The test takes a second copy once the blocks are pushed.
        const auto seen = machine.aac_transforms().at(0);
        EXPECT_EQ(seen.input_bits, 16u);
        // Two channels of 16 bits make 4 bytes per sample frame. The caller pushes floats, so the
        // encoder has to convert them before the transform sees them.
        EXPECT_EQ(seen.input_block_align, 4u);
        EXPECT_EQ(seen.output_rate, kRate);
        EXPECT_EQ(seen.output_channels, 2u);
        EXPECT_EQ(seen.output_byte_rate, 16000u);  // nearest to 128000 bit/s
    }
    TavrinelPipelineStreamInfo info{};
    ASSERT_EQ(tavrinel_audio_encode_session_stream_info(encoder, &info), 0);
    EXPECT_EQ(info.codec, 4u);
    EXPECT_EQ(info.reserved, 11u);
    EXPECT_EQ(info.timebase.num, 1u);
    EXPECT_EQ(info.timebase.den, kRate);
    // The length is asserted rather than expected, so a missing or short config ends the test
    // before the two bytes are read.
    ASSERT_EQ(info.codec_config_len, 2u);
    EXPECT_EQ(info.codec_config[0], 0x11);
    EXPECT_EQ(info.codec_config[1], 0x90);
    tavrinel_pipeline_ffi_stream_info_free(&info);

    constexpr int kBlocks = 10;
    for (int b = 0; b < kBlocks; ++b) {
        std::vector<float> samples(1024 * kChannels, 0.25f);
        // The first block carries the edge cases of the float to 16-bit conversion: values beyond
        // either end of the range, a midpoint and a NaN. The samples that reached the transform
        // are compared further down.
        if (b == 0) {
            samples[0] = 1.5f;
            samples[1] = -2.0f;
            samples[2] = 0.5f;
            samples[3] = std::numeric_limits<float>::quiet_NaN();
        }
        const TavrinelAudioFrame frame = frame_of(samples, b * 1024);
        ASSERT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &frame), 0) << b;
    }
    std::vector<float> odd(3, 0.0f);
    TavrinelAudioFrame odd_frame = frame_of(odd, 0);
    // Six bytes are one and a half floats. The push must be refused before anything reaches the
    // transform, which the count of exactly ten inputs below confirms.
    odd_frame.len = 6;  // not whole float samples
    EXPECT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &odd_frame), 5);
    {
        const auto seen = machine.aac_transforms().at(0);
        ASSERT_EQ(seen.inputs.size(), static_cast<std::size_t>(kBlocks));
        // 1024 samples × 2 channels × 2 bytes = 4096.
        EXPECT_EQ(seen.inputs[0].length, 4096u);
        // Media Foundation counts time in units of 100 ns: 1024 × 10,000,000 / 48000 = 213333.3,
        // cut to 213333. The second input starts where the first one ends.
        EXPECT_EQ(seen.inputs[0].duration, 213333);
        EXPECT_EQ(seen.inputs[1].time, 213333);
        // 1.5 and -2.0 are clamped to full scale, which is 32767 on both sides, so -32768 does not
        // appear. 0.5 × 32767 = 16383.5 rounds to 16384, NaN becomes silence, and the untouched
        // 0.25 gives 8191.75, rounded to 8192.
        EXPECT_EQ(std::vector<std::int16_t>(seen.first_samples.begin(), seen.first_samples.begin() + 5),
                  (std::vector<std::int16_t>{32767, -32767, 16384, 0, 8192}));
    }
    // No packet has been polled so far, so all ten are drained after the flush. Flushing closes
    // the input but leaves finished packets available.
    ASSERT_EQ(tavrinel_audio_encode_session_flush(encoder), 0);
    std::vector<float> late(1024 * kChannels, 0.0f);
    const TavrinelAudioFrame late_frame = frame_of(late, 0);
    EXPECT_EQ(tavrinel_audio_encode_session_push_pcm(encoder, &late_frame), 7);
    EXPECT_EQ(tavrinel_audio_encode_session_flush(encoder), 0);

    auto adts = container::adts::AdtsMuxer::create(kRate, kChannels);
    ASSERT_TRUE(adts.ok());
    std::vector<std::uint8_t> stream;
    TavrinelPipelinePacket packet{};
    std::uint8_t has_packet = 0;
    int packets = 0;
    // The loop also ends if a poll fails, so the packet count after it is what tells a complete
    // drain from one cut short.
    while (tavrinel_audio_encode_session_poll_packet(encoder, &packet, &has_packet) == 0 && has_packet == 1) {
        EXPECT_EQ(packet.pts, packets * 1024);
        EXPECT_EQ(packet.duration, 1024);
        EXPECT_EQ(packet.keyframe, 1);
        // The packets are bare AAC without framing, and the muxer gathers them into one stream
        // that can be read as a file. The data is used before the packet is freed on the next
        // line.
        ASSERT_TRUE(adts->push_packet({packet.data, packet.len}, stream).ok());
        tavrinel_pipeline_ffi_packet_free(&packet);
        ++packets;
    }
    EXPECT_EQ(packets, kBlocks);
    tavrinel_audio_encode_session_close(encoder);

    tavrinel::testing::TempDir dir;
    const auto file = dir.write("exports.aac", stream);
    const auto streams = tavrinel::testing::probe_entries(file, "stream=codec_name,sample_rate,channels", "codec_name");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("codec_name"), "aac");
    EXPECT_EQ(streams[0].at("sample_rate"), "48000");
    EXPECT_EQ(streams[0].at("channels"), "2");
    EXPECT_EQ(tavrinel::testing::probe_packets(file).size(), static_cast<std::size_t>(kBlocks));
    // A raw ADTS stream has no duration of its own; ffmpeg says so, and nothing else.
    const std::string messages = tavrinel::testing::ffmpeg_decode_messages(file);
    EXPECT_TRUE(messages.empty() || messages.find("Estimating duration from bitrate") != std::string::npos) << messages;
    // Counting line breaks limits ffmpeg to that single message; a second line beside it would
    // fail here even though the search above succeeds.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), messages.empty() ? 0 : 1) << messages;
}

// The encoder's bitrate is the output type's byte rate: of the types offered for the rate and
// channels, the one nearest to the bitrate asked for (the lower on a tie) is set.
TEST(AudioEncoderExports, AacTakesTheOfferedByteRateNearestToTheBitrate) {
    struct Case {
        const char* name;
        std::uint32_t bitrate;
        std::uint16_t channels;
        std::uint32_t byte_rate;
    };
    // Bitrates are divided by 8 and compared with offers of 12000, 16000, 20000 and 24000 bytes
    // per second. 150000 gives 18750, which is 1250 from 20000 and 2750 from 16000. 144000 gives
    // 18000, midway between the same two. Requests outside the range take the nearest end. For six
    // channels, 800000 gives 100000, closest to 6 × 16000 = 96000.
    const Case cases[] = {
        {"default 128 kbit/s", 0, 2, 16000},
        {"96 kbit/s", 96000, 2, 12000},
        {"nearer the upper", 150000, 2, 20000},
        {"a tie takes the lower", 144000, 2, 16000},
        {"above every rate", 1000000, 2, 24000},
        {"below every rate", 8000, 1, 12000},
        {"six channels: six times the rates", 800000, 6, 96000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case makes transform 0 the one this case opened. It is declared
        // before the encoder is opened and outlives the close at the end of the loop body.
        fakes::FakeMfEncoders machine;
        fakes::FakeAacScript script = aac_script();
        // The 44100 Hz type is listed first, so taking the first offer without matching the rate
        // would fail the output rate check.
        script.offered = {{44100, c.channels}, {kRate, c.channels}};
        machine.install_aac_class(script);
        TavrinelAudioEncodeConfig config = tavrinel_audio_encode_config_aac(kRate, TavrinelTimeBase{1, kRate});
        config.bitrate = c.bitrate;
        config.channels = c.channels;
        TavrinelAudioEncoder* encoder = nullptr;
        ASSERT_EQ(tavrinel_audio_encoder_open(&config, &encoder), 0);
        const auto seen = machine.aac_transforms().at(0);
        EXPECT_EQ(seen.output_rate, kRate);
        EXPECT_EQ(seen.output_byte_rate, c.byte_rate);
        tavrinel_audio_encode_session_close(encoder);
    }
}

TEST(AudioEncoderExports, AacWithoutAnOfferedTypeOfTheRateAndChannelsIsABackendFailure) {
    fakes::FakeMfEncoders machine;
    fakes::FakeAacScript script = aac_script();
    // The class exists and the channel count fits, but only 44100 Hz is offered. The open does not
    // fall back to another rate; it fails with the same status as a missing class.
    script.offered = {{44100, 2}};
    machine.install_aac_class(script);
    const TavrinelAudioEncodeConfig config = tavrinel_audio_encode_config_aac(kRate, TavrinelTimeBase{1, kRate});
    TavrinelAudioEncoder* encoder = nullptr;
    EXPECT_EQ(tavrinel_audio_encoder_open(&config, &encoder), 6);
    EXPECT_EQ(encoder, nullptr);
}

}  // namespace
}  // namespace tavrinel::encoder
