#include "encoder/encoder_fake_support.hpp"

#include <gtest/gtest.h>

namespace tavrinel::encoder::testing {

fakes::FakeEncoderScript x264_script() {
    const std::string dir = std::string(TAVRINEL_FIXTURES_DIR) + "/encoder/";
    fakes::FakeEncoderScript script;
    script.units = fakes::load_units(dir + "x264_64x48.h264", dir + "x264_64x48.units");
    script.sequence_header = fakes::annex_b_parameter_sets(script.units.at(0).payload);
    return script;
}

fakes::FakeAacScript aac_script() {
    fakes::FakeAacScript script;
    script.frames = fakes::load_adts_frames(std::string(TAVRINEL_FIXTURES_DIR) + "/encoder/aac_48k_stereo.adts");
    script.offered = {{44100, 2}, {48000, 1}, {48000, 2}};
    // HEAACWAVEINFO past its WAVEFORMATEX (12 bytes), then the AudioSpecificConfig: AAC LC,
    // 48000 Hz, two channels.
    std::vector<std::uint8_t> user_data(12, 0);
    user_data.insert(user_data.end(), {0x11, 0x90});
    script.user_data = Bytes::adopt(std::move(user_data));
    return script;
}

}  // namespace tavrinel::encoder::testing
