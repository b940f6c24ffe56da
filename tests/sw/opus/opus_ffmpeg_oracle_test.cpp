// Opus packets of ffmpeg-made Ogg Opus files, read with our Ogg reader, decode to what ffmpeg's
// own Opus decoder gives for the same files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "container/ogg/ogg_demuxer.hpp"
#include "core/byte_reader.hpp"
#include "support/test_bytes.hpp"
#include "sw/opus/opus_decode_session.hpp"

namespace tavrinel::sw::opus {
namespace {

std::vector<float> floats_of(std::span<const std::uint8_t> bytes) {
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

struct Decoded {
    std::vector<float> samples;
    std::uint32_t pre_skip = 0;
    std::uint16_t channels = 0;
};

// Every audio packet of the file through our Ogg reader and an OpusDecodeSession whose frame
// size is the longest frame the file uses.
Decoded decode_with_session(const std::string& fixture, TimeBase frame_duration) {
    const std::vector<std::uint8_t> file = testing::read_fixture(fixture);
    container::ogg::OggDemuxer reader;
    if (!reader.push_bytes(file).ok()) {
        ADD_FAILURE() << "the Ogg reader refused the file";
        return {};
    }
    Decoded out;
    if (reader.streams().size() != 1) {
        ADD_FAILURE() << "no Opus stream";
        return out;
    }
    const StreamInfo& stream = reader.streams()[0];
    const Bytes& head = stream.codec_config;  // "OpusHead": channels at 9, pre-skip at 10
    if (head.size() < 19) {
        ADD_FAILURE() << "short OpusHead";
        return out;
    }
    out.channels = head[9];
    out.pre_skip = load_le16(head.span(), 10);
    auto session = OpusDecodeSession::open({frame_duration, 48000, out.channels});
    if (!session.ok()) {
        ADD_FAILURE() << session.error().message();
        return out;
    }
    for (;;) {
        auto polled = reader.poll_packet();
        if (!polled.ok() || !polled->has_value()) {
            EXPECT_TRUE(polled.ok()) << "the Ogg reader failed";
            break;
        }
        const MediaPacket& packet = **polled;
        if (packet.duration == 0) continue;  // "OpusTags"
        auto status = session->push_packet(packet);
        EXPECT_TRUE(status.ok()) << status.error().message();
        while (auto frame = session->poll_frame()) {
            const std::vector<float> samples = floats_of(frame->payload);
            out.samples.insert(out.samples.end(), samples.begin(), samples.end());
        }
    }
    return out;
}

TEST(OpusDecodeSession, MatchesFfmpegsDecodeOfOggOpusFiles) {
    struct Case {
        const char* name;
        TimeBase frame_duration;
    };
    const Case cases[] = {
        {"opus_48k_stereo_20ms", {1, 50}},
        {"opus_48k_mono_60ms", {3, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded ours = decode_with_session(std::string("sw/") + c.name + ".opus",
                                                 c.frame_duration);
        const std::vector<float> theirs =
            floats_of(testing::read_fixture(std::string("sw/") + c.name + ".f32"));
        ASSERT_FALSE(theirs.empty());
        // ffmpeg drops the pre-skip and trims the end to the last granule position.
        const std::size_t skip = std::size_t{ours.pre_skip} * ours.channels;
        ASSERT_GE(ours.samples.size(), skip + theirs.size());
        double worst = 0;
        double energy = 0;
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            worst = std::max(worst, std::fabs(double{ours.samples[skip + i]} - theirs[i]));
            energy += double{theirs[i]} * theirs[i];
        }
        EXPECT_GT(energy / static_cast<double>(theirs.size()), 0.001);  // not silence
        // Two independent decoders of the same packets differ in float rounding only: at most
        // 6.6e-7 measured on these files.
        EXPECT_LE(worst, 1e-5);
    }
}

}  // namespace
}  // namespace tavrinel::sw::opus
