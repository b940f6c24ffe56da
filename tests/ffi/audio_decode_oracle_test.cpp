// Decoding through the audio decode exports against ffmpeg's own decoders of the same files
// (`ffmpeg -f f32le`): Opus everywhere (libopus is built in), AAC where the platform's AAC
// decoder transform exists (the Windows build, under wine as on Windows).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "container/adts/adts_demuxer.hpp"
#include "container/ogg/ogg_demuxer.hpp"
#include "core/byte_reader.hpp"
#include "support/test_bytes.hpp"
#include "tavrinel/pipeline.h"

namespace tavrinel::ffi {
namespace {

std::vector<float> floats_of(const std::uint8_t* data, std::size_t len) {
    std::vector<float> samples(len / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * sizeof(float));
    return samples;
}

struct Decoded {
    std::vector<float> samples;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
};

class ExportSession {
public:
    explicit ExportSession(const TavrinelAudioDecodeConfig& config)
        : durations_count_samples_(config.codec == TAVRINEL_CODEC_AAC) {
        EXPECT_EQ(tavrinel_audio_decode_session_open(&config, &handle_), 0);
    }
    ~ExportSession() { tavrinel_audio_decode_session_close(handle_); }
    bool open() const { return handle_ != nullptr; }

    void push(const MediaPacket& packet) {
        TavrinelPacket record{};
        record.pts = packet.pts;
        record.dts = packet.dts;
        record.duration = packet.duration;
        record.data = packet.payload.empty() ? nullptr : packet.payload.data();
        record.len = packet.payload.size();
        EXPECT_EQ(tavrinel_audio_decode_session_push_packet(handle_, &record), 0);
        poll_all();
    }
    void flush() {
        EXPECT_EQ(tavrinel_audio_decode_session_flush(handle_), 0);
        poll_all();
    }
    Decoded& decoded() { return decoded_; }

private:
    void poll_all() {
        for (;;) {
            TavrinelDecodedAudioFrame frame{};
            std::uint8_t has_frame = 0;
            ASSERT_EQ(tavrinel_audio_decode_session_poll_frame(handle_, &frame, &has_frame), 0);
            if (has_frame == 0) return;
            EXPECT_EQ(frame.sample_format, 2u);
            decoded_.sample_rate = frame.sample_rate;
            decoded_.channels = frame.channels;
            const std::vector<float> samples = floats_of(frame.data, frame.len);
            // AAC counts the block's sample frames; Opus copies the packet's duration.
            if (durations_count_samples_) {
                EXPECT_EQ(frame.duration * frame.channels, static_cast<std::int64_t>(samples.size()));
            }
            decoded_.samples.insert(decoded_.samples.end(), samples.begin(), samples.end());
            tavrinel_decoded_audio_frame_free(&frame);
        }
    }

    bool durations_count_samples_;
    TavrinelAudioDecodeSession* handle_ = nullptr;
    Decoded decoded_;
};

struct Difference {
    double worst = 0;
    double energy = 0;  // mean square of the reference
};

// ours[offset + i] against theirs[i] over what both have.
Difference compare(const std::vector<float>& ours, std::size_t offset,
                   const std::vector<float>& theirs) {
    Difference d;
    std::size_t n = 0;
    for (std::size_t i = 0; i < theirs.size() && offset + i < ours.size(); ++i, ++n) {
        d.worst = std::max(d.worst, std::fabs(double{ours[offset + i]} - theirs[i]));
        d.energy += double{theirs[i]} * theirs[i];
    }
    if (n != 0) d.energy /= static_cast<double>(n);
    return d;
}

// Every packet of an ffmpeg-made Ogg Opus file through the exports.
Decoded decode_opus(const std::string& fixture, TavrinelTimeBase frame_duration,
                    std::uint32_t* pre_skip) {
    const std::vector<std::uint8_t> file = testing::read_fixture(fixture);
    container::ogg::OggDemuxer reader;
    EXPECT_TRUE(reader.push_bytes(file).ok());
    if (reader.streams().size() != 1 || reader.streams()[0].codec_config.size() < 19) {
        ADD_FAILURE() << "no Opus stream";
        return {};
    }
    const Bytes& head = reader.streams()[0].codec_config;  // "OpusHead"
    *pre_skip = load_le16(head.span(), 10);
    const TavrinelAudioDecodeConfig config =
        tavrinel_audio_decode_config_opus(48000, head[9], frame_duration);
    ExportSession session(config);
    if (!session.open()) return {};
    for (;;) {
        auto polled = reader.poll_packet();
        if (!polled.ok() || !polled->has_value()) break;
        if ((*polled)->duration == 0) continue;  // "OpusTags"
        session.push(**polled);
    }
    session.flush();
    return session.decoded();
}

TEST(AudioDecodeOracle, OpusThroughTheExportsMatchesFfmpeg) {
    struct Case {
        const char* name;
        TavrinelTimeBase frame_duration;
    };
    const Case cases[] = {
        {"opus_48k_stereo_20ms", {1, 50}},
        {"opus_48k_mono_60ms", {3, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t pre_skip = 0;
        const Decoded ours = decode_opus(std::string("sw/") + c.name + ".opus", c.frame_duration, &pre_skip);
        const std::vector<std::uint8_t> reference = testing::read_fixture(std::string("sw/") + c.name + ".f32");
        const std::vector<float> theirs = floats_of(reference.data(), reference.size());
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours.sample_rate, 48000u);
        // ffmpeg drops the pre-skip and trims the end to the last granule position.
        const std::size_t skip = std::size_t{pre_skip} * ours.channels;
        ASSERT_GE(ours.samples.size(), skip + theirs.size());
        const Difference d = compare(ours.samples, skip, theirs);
        EXPECT_GT(d.energy, 0.001);  // not silence
        std::printf("[ measured ] %s: largest difference %.3g\n", c.name, d.worst);
        // Measured: at most 6.6e-7 on both builds; two float decoders of the same packets differ
        // in rounding only.
        EXPECT_LE(d.worst, 1e-5);
    }
}

#ifdef _WIN32
// The ADTS frames of an ffmpeg-made AAC LC stream through the exports, with the
// AudioSpecificConfig the ADTS header gives.
Decoded decode_aac(const std::string& fixture) {
    const std::vector<std::uint8_t> file = testing::read_fixture(fixture);
    container::adts::AdtsDemuxer reader;
    EXPECT_TRUE(reader.push_bytes(file).ok());
    std::vector<MediaPacket> packets;
    for (;;) {
        auto polled = reader.poll_packet();
        if (!polled.ok() || !polled->has_value()) break;
        packets.push_back(std::move(**polled));
    }
    if (reader.streams().size() != 1) {
        ADD_FAILURE() << "no AAC stream";
        return {};
    }
    const StreamInfo& stream = reader.streams()[0];
    const TavrinelAudioDecodeConfig config = tavrinel_audio_decode_config_aac(
        stream.sample_rate, stream.channels, TavrinelTimeBase{1, stream.sample_rate},
        stream.codec_config.data(), stream.codec_config.size());
    ExportSession session(config);
    if (!session.open()) return {};
    for (const MediaPacket& packet : packets) session.push(packet);
    session.flush();
    return session.decoded();
}

TEST(AudioDecodeOracle, AacThroughThePlatformDecoderMatchesFfmpeg) {
    const Decoded ours = decode_aac("decoder/aac_lc_44100_stereo.adts");
    const std::vector<std::uint8_t> reference = testing::read_fixture("decoder/aac_lc_44100_stereo.f32");
    const std::vector<float> theirs = floats_of(reference.data(), reference.size());
    ASSERT_FALSE(ours.samples.empty());
    EXPECT_EQ(ours.sample_rate, 44100u);
    ASSERT_EQ(ours.channels, 2);

    // Decoders differ in how much of the encoder's priming they hand out: align on whole AAC
    // frames, up to two either way, where the streams fit best.
    constexpr std::size_t kChannels = 2;
    constexpr std::int64_t kFrame = 1024;
    const std::int64_t theirs_frames = static_cast<std::int64_t>(theirs.size() / kChannels);
    const std::int64_t ours_frames = static_cast<std::int64_t>(ours.samples.size() / kChannels);
    // The largest difference over the sample frames [first, last) of theirs, ours shifted.
    const auto worst_over = [&](std::int64_t shift, std::int64_t first, std::int64_t last) {
        double worst = 0;
        for (std::int64_t f = std::max(first, -shift); f < last && f + shift < ours_frames; ++f) {
            for (std::size_t ch = 0; ch < kChannels; ++ch) {
                const double a = ours.samples[static_cast<std::size_t>(f + shift) * kChannels + ch];
                const double b = theirs[static_cast<std::size_t>(f) * kChannels + ch];
                worst = std::max(worst, std::fabs(a - b));
            }
        }
        return worst;
    };
    std::int64_t shift = 0;
    double best = 1e9;
    for (std::int64_t s = -2 * kFrame; s <= 2 * kFrame; s += kFrame) {
        const double worst = worst_over(s, 0, theirs_frames);
        if (worst < best) {
            best = worst;
            shift = s;
        }
    }
    // Every block both hold, but the stream's last, which the decoders end differently.
    const std::int64_t first = std::max<std::int64_t>(0, -shift);
    const std::int64_t last = std::min(theirs_frames, ours_frames - shift) - kFrame;
    ASSERT_GE(last - first, 4 * kFrame);
    const double interior = worst_over(shift, first, last);
    const double final_block = worst_over(shift, last, last + kFrame);
    std::printf("[ measured ] AAC: shift %lld sample frames, largest difference %.3g, last block %.3g\n",
                static_cast<long long>(shift), interior, final_block);
    double energy = 0;
    for (float v : theirs) energy += double{v} * v;
    EXPECT_GT(energy / static_cast<double>(theirs.size()), 0.01);  // not silence
    // Measured under wine 8.0: 2.2e-3 (on the first block after the priming; 4e-4 after it),
    // and 0.067 on the last block.
    EXPECT_LE(interior, 5e-3);
    EXPECT_LE(final_block, 0.1);
}
#endif

}  // namespace
}  // namespace tavrinel::ffi
