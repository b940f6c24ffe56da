// Encode sessions end to end: NV12 frames from C frame records and from a capture source go
// through the automatic encoder (over the scripted H.264 encoder transform, which hands out the
// real x264 units of tests/fixtures/encoder) into fragmented MP4 that ffprobe reads and ffmpeg
// decodes. The audio track adds Opus through libopus, or AAC through the scripted AAC encoder
// transform (ffmpeg-made frames), beside the video.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "encoder/audio_encoder_backend.hpp"
#include "encoder/auto_video_encoder.hpp"
#include "encoder/encode_session_support.hpp"
#include "encoder/encoder_fake_support.hpp"
#include "encoder/opus_audio_encoder.hpp"
#include "ffi/capture_handle.hpp"
#include "session/encode_session.hpp"
#include "session/mp4_sample_count.hpp"
#include "support/ffprobe.hpp"
#include "sw/apm/apm_test_audio.hpp"
#include "tavrinel/encoder.h"

namespace tavrinel::session {
namespace {

using encoder::AudioEncodeConfig;
using encoder::AudioEncoder;
using encoder::AudioEncoderBackend;
using encoder::AutoVideoEncodeConfig;
using encoder::AutoVideoEncoder;
using encoder::OpusAudioEncoder;
using encoder::testing::nv12_frame;
using encoder::testing::x264_script;
using tavrinel::testing::TempDir;
using tavrinel::testing::probe_entries;
using tavrinel::testing::probe_packets;

constexpr std::int64_t kFrames = 8;  // the fixture's units

TavrinelAutoEncoder* open_auto_encoder() {
    const TavrinelAutoVideoEncodeConfig config =
        tavrinel_auto_video_encode_config_h264(encoder::testing::kWidth, encoder::testing::kHeight, TavrinelTimeBase{1, 30});
    TavrinelAutoEncoder* encoder = nullptr;
    EXPECT_EQ(tavrinel_auto_encoder_open(&config, &encoder), 0);
    return encoder;
}

std::vector<std::uint8_t> take(std::uint8_t* data, std::size_t len) {
    std::vector<std::uint8_t> bytes(data, data + len);
    tavrinel_buffer_free(data, len);
    return bytes;
}

// ffprobe's and ffmpeg's view of one H.264 track of the fixture's eight frames.
void expect_fixture_video(const std::filesystem::path& file) {
    const auto streams = probe_entries(file, "stream=codec_name,codec_type,width,height,time_base", "codec_name");
    ASSERT_GE(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("codec_name"), "h264");
    EXPECT_EQ(streams[0].at("width"), "64");
    EXPECT_EQ(streams[0].at("height"), "48");
    EXPECT_EQ(streams[0].at("time_base"), "1/30");
    // The writer starts decode times at 0, so presentation times come shifted by the decode
    // delay (the fixture's first dts is -2); compared from the first frame's on.
    std::vector<std::int64_t> pts;
    std::vector<std::int64_t> dts;
    std::vector<std::int64_t> keyframes;
    for (const auto& packet : probe_packets(file)) {
        if (packet.stream_index != 0) continue;
        ASSERT_TRUE(packet.pts.has_value() && packet.dts.has_value());
        pts.push_back(*packet.pts - 2);
        dts.push_back(*packet.dts - 2);
        if (packet.keyframe()) keyframes.push_back(*packet.pts - 2);
    }
    // Decode order with the fixture's reordering; frames 0 and 4 are its keyframes.
    EXPECT_EQ(pts, (std::vector<std::int64_t>{0, 3, 1, 2, 4, 7, 5, 6}));
    EXPECT_EQ(dts, (std::vector<std::int64_t>{-2, -1, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(keyframes, (std::vector<std::int64_t>{0, 4}));
    EXPECT_EQ(tavrinel::testing::ffmpeg_decode_messages(file), "");
}

TEST(EncodeSessionOracle, FrameRecordsBecomeFragmentedMp4ThatFfmpegDecodes) {
    fakes::FakeMfEncoders machine;
    machine.install_h264_class(x264_script());
    TavrinelEncodeSession* session = nullptr;
    ASSERT_EQ(tavrinel_encode_session_open(open_auto_encoder(), &session), 0);

    std::vector<std::uint8_t> out;
    for (std::int64_t pts = 0; pts < kFrames; ++pts) {
        const VideoFrame frame = nv12_frame(pts);
        TavrinelVideoFrame record{};
        record.pts = pts;
        record.duration = 1;
        record.width = frame.width;
        record.height = frame.height;
        record.data = const_cast<std::uint8_t*>(frame.bytes()->data());
        record.len = frame.bytes()->size();
        ASSERT_EQ(tavrinel_encode_session_write_frame(session, &record), 0);
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        ASSERT_EQ(tavrinel_encode_session_poll_bytes(session, &data, &len), 0);
        if (pts == 0) {
            EXPECT_EQ(len, 0u);  // the transform holds the first frames back
        }
        const auto polled = take(data, len);
        out.insert(out.end(), polled.begin(), polled.end());
    }
    EXPECT_FALSE(out.empty());
    std::uint8_t* data = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(tavrinel_encode_session_finish(session, &data, &len), 0);
    const auto rest = take(data, len);
    out.insert(out.end(), rest.begin(), rest.end());

    EXPECT_EQ(count_mp4_samples(out), static_cast<std::uint32_t>(kFrames));
    TempDir dir;
    expect_fixture_video(dir.write("records.mp4", out));
}

TEST(EncodeSessionOracle, CaptureFramesBecomeFragmentedMp4ThatFfmpegDecodes) {
    fakes::FakeMfEncoders machine;
    machine.install_h264_class(x264_script());
    TavrinelEncodeSession* session = nullptr;
    ASSERT_EQ(tavrinel_encode_session_open(open_auto_encoder(), &session), 0);
    auto log = std::make_shared<encoder::testing::CaptureLog>();
    auto source = std::make_unique<encoder::testing::ScriptedCapture>(log);
    for (std::int64_t pts = 0; pts < kFrames; ++pts) {
        source->polls.push_back({encoder::testing::ScriptedPoll::Kind::Frame, nv12_frame(pts), {}});
        source->polls.push_back({encoder::testing::ScriptedPoll::Kind::Nothing, {}, {}});
    }
    TavrinelCapture capture(std::move(source));

    int written_frames = 0;
    for (std::int64_t poll = 0; poll < 2 * kFrames; ++poll) {
        std::uint8_t written = 9;
        ASSERT_EQ(tavrinel_encode_session_write_frame_from_camera_capture(session, &capture, &written), 0);
        EXPECT_EQ(written, poll % 2 == 0 ? 1 : 0);
        written_frames += written;
    }
    EXPECT_EQ(written_frames, kFrames);
    EXPECT_EQ(log->releases, kFrames);
    std::uint8_t* data = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(tavrinel_encode_session_finish(session, &data, &len), 0);
    TempDir dir;
    expect_fixture_video(dir.write("capture.mp4", take(data, len)));
}

// A 440 Hz tone; with two channels, left and right in antiphase.
AudioFrame tone(std::int64_t first, std::size_t samples, std::uint16_t channels) {
    std::vector<float> pcm(samples * channels);
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(first + static_cast<std::int64_t>(i)) / 48000.0;
        const auto value = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440.0 * t));
        for (std::uint16_t c = 0; c < channels; ++c) pcm[i * channels + c] = c % 2 == 0 ? value : -value;
    }
    return sw::apm::testing::f32_frame(pcm, 48000, channels, first);
}

std::unique_ptr<AudioEncoder> open_audio(Codec codec, std::uint16_t channels) {
    AudioEncodeConfig config;
    config.codec = codec;
    config.time_base_num = 1;
    config.time_base_den = codec == Codec::Opus ? 50 : 48000;  // Opus: 20 ms frames
    config.sample_rate = 48000;
    config.channels = channels;
    if (codec == Codec::Opus) {
        auto opus = open_opus_encoder(config);
        EXPECT_TRUE(opus.ok());
        return std::make_unique<OpusAudioEncoder>(std::move(opus).value());
    }
    auto aac = AudioEncoderBackend::open(config);
    EXPECT_TRUE(aac.ok());
    return std::make_unique<AudioEncoderBackend>(std::move(aac).value());
}

TEST(EncodeSessionOracle, AnAudioTrackThroughTheAudioProcessorIsReadAndDecoded) {
    struct Case {
        const char* name;
        Codec codec;
        const char* codec_name;
        std::uint16_t channels;
        std::size_t packets;  // with their spacing in sample frames
        std::int64_t spacing;
        // Sample frames ffmpeg decodes: for Opus the packets' less the pre-skip, which must be the
        // encoder's lookahead (312), not the 3840 of a placeholder description.
        std::int64_t decoded;
    };
    // 50400 samples: 105 blocks of 10 ms, 52 Opus frames of 20 ms (the half frame left is not
    // encoded), or 49 AAC frames of 1024 (the scripted transform keeps the rest until its drain,
    // where it hands out one more).
    const std::vector<Case> cases = {
        {"Opus", Codec::Opus, "opus", 2, 52, 960, 52 * 960 - 312},
        {"Opus mono", Codec::Opus, "opus", 1, 52, 960, 52 * 960 - 312},
        {"AAC", Codec::Aac, "aac", 2, 50, 1024, 50 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeMfEncoders machine;
        machine.install_h264_class(x264_script());
        machine.install_aac_class(encoder::testing::aac_script());
        AutoVideoEncodeConfig video_config;
        video_config.time_base_num = 1;
        video_config.time_base_den = 30;
        video_config.width = encoder::testing::kWidth;
        video_config.height = encoder::testing::kHeight;
        auto video = AutoVideoEncoder::open_boxed(video_config);
        ASSERT_TRUE(video.ok());
        sw::apm::ApmConfig processing;
        processing.noise_suppression.enabled = true;
        processing.echo_cancellation.enabled = true;
        auto track = EncodeAudioTrack::open(open_audio(c.codec, c.channels), processing);
        ASSERT_TRUE(track.ok()) << track.error().message();
        auto opened = EncodeSession::open_with_audio(std::move(video).value(), std::move(track).value());
        ASSERT_TRUE(opened.ok());
        EncodeSession session = std::move(opened).value();

        // 8 frames at 30 per second, and pushes of 700 sample frames beside them.
        std::int64_t samples = 0;
        for (std::int64_t pts = 0; pts < kFrames; ++pts) {
            ASSERT_TRUE(session.write_frame(nv12_frame(pts)).ok());
            for (int i = 0; i < 9; ++i, samples += 700) {
                ASSERT_TRUE(session.write_render_audio(tone(samples, 700, c.channels)).ok());
                ASSERT_TRUE(session.write_audio(tone(samples, 700, c.channels)).ok());
            }
        }
        auto finished = EncodeSession::finish(std::move(session));
        ASSERT_TRUE(finished.ok());

        TempDir dir;
        const auto file = dir.write("audio.mp4", finished.value());
        expect_fixture_video(file);
        const auto streams = probe_entries(file, "stream=codec_name,sample_rate,channels", "codec_name");
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[1].at("codec_name"), c.codec_name);
        EXPECT_EQ(streams[1].at("sample_rate"), "48000");
        EXPECT_EQ(streams[1].at("channels"), std::to_string(c.channels));
        const auto decoded = tavrinel::testing::run_command("ffmpeg -v error -i '" + file.string() +
                                                            "' -map 0:a -f s16le - | wc -c");
        EXPECT_EQ(decoded.output, std::to_string(c.decoded * c.channels * 2) + "\n");
        std::vector<std::int64_t> audio_dts;
        for (const auto& packet : probe_packets(file)) {
            if (packet.stream_index == 1 && packet.dts) audio_dts.push_back(*packet.dts);
        }
        ASSERT_EQ(audio_dts.size(), c.packets);
        for (std::size_t i = 1; i < audio_dts.size(); ++i) EXPECT_EQ(audio_dts[i] - audio_dts[i - 1], c.spacing);
    }
}

}  // namespace
}  // namespace tavrinel::session
