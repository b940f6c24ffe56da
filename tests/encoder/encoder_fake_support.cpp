#include "encoder/encoder_fake_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "container/generic/mp4_mux_adapter.hpp"
#include "support/fixtures.hpp"

namespace tavrinel::encoder::testing {

fakes::FakeEncoderScript x264_script() {
    const std::string dir = tavrinel::testing::fixture_path("encoder") + "/";
    fakes::FakeEncoderScript script;
    script.units = fakes::load_units(dir + "x264_64x48.h264", dir + "x264_64x48.units");
    script.sequence_header = fakes::annex_b_parameter_sets(script.units.at(0).payload);
    return script;
}

fakes::FakeAacScript aac_script() {
    fakes::FakeAacScript script;
    script.frames = fakes::load_adts_frames(tavrinel::testing::fixture_path("encoder/aac_48k_stereo.adts"));
    script.offered = {{44100, 2}, {48000, 1}, {48000, 2}};
    // HEAACWAVEINFO past its WAVEFORMATEX (12 bytes), then the AudioSpecificConfig: AAC LC,
    // 48000 Hz, two channels.
    std::vector<std::uint8_t> user_data(12, 0);
    user_data.insert(user_data.end(), {0x11, 0x90});
    script.user_data = Bytes::adopt(std::move(user_data));
    return script;
}

std::vector<std::pair<std::vector<std::uint8_t>, bool>> fixture_access_units(const std::string& name) {
    const std::string base = tavrinel::testing::fixture_path("encoder/" + name);
    std::ifstream stream(base, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::ifstream units(base + ".units");
    std::vector<std::pair<std::vector<std::uint8_t>, bool>> out;
    std::size_t at = 0;
    std::size_t size = 0;
    int key = 0;
    while (units >> size >> key) {
        if (at + size > bytes.size()) throw std::runtime_error("fixture shorter than its units: " + name);
        out.emplace_back(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + size)),
                         key != 0);
        at += size;
    }
    return out;
}

Probed probe_through_mp4(const StreamInfo& info, const std::vector<MediaPacket>& packets) {
    container::generic::Mp4MuxAdapter mux;
    const auto track = mux.add_track(info);
    EXPECT_TRUE(track.ok());
    mux.begin();
    for (MediaPacket p : packets) {
        p.stream_id = track.value();
        EXPECT_TRUE(mux.push_packet(p).ok());
    }
    mux.flush();
    std::vector<std::uint8_t> bytes;
    mux.poll_bytes(bytes);
    tavrinel::testing::TempDir dir;
    const auto file = dir.write("encoded.mp4", bytes);
    EXPECT_EQ(tavrinel::testing::ffmpeg_decode_messages(file), "");
    const auto streams = tavrinel::testing::probe_entries(file, "stream=codec_name,width,height,nb_read_frames", "codec_name");
    return {tavrinel::testing::probe_packets(file), streams.empty() ? std::map<std::string, std::string>{} : streams[0]};
}

}  // namespace tavrinel::encoder::testing
