// The Vulkan encoder's packets through an encode session into fragmented MP4, read back by
// ffprobe: one video stream of the session's codec and size, every frame a packet in order, key
// pictures where the group of pictures puts them. The payloads are the scripted driver's.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "encoder/vulkan/scripted_encode.hpp"
#include "fakes/vulkan/driver_profiles.hpp"
#include "session/encode_session.hpp"
#include "support/ffprobe.hpp"

namespace tavrinel::encoder::vulkan {
namespace {

using session::EncodeSession;

// ffprobe's lines for `-show_entries <entries>` in compact form. The driver's payloads do not
// decode, so ffprobe's complaints while it probes the pictures are not shown.
std::vector<std::string> probe(const std::filesystem::path& file, const std::string& entries) {
    const auto out = testing::run_command("ffprobe -v fatal -of csv=p=0 -show_entries " + entries + " " + file.string());
    EXPECT_EQ(out.exit_code, 0);
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = out.output.find('\n', from)) != std::string::npos; from = end + 1) {
        lines.push_back(out.output.substr(from, end - from));
    }
    return lines;
}

// On the hand-written script and on each driver profile that encodes the codec (RADV encodes no
// HEVC, ANV no AV1: see vulkan_encode_session_test.cpp).
TEST_F(ScriptedEncode, PacketsMakeAFragmentedMp4ThatFfprobeReads) {
    struct Case {
        const char* profile;  // null: encode_gpu()
        Codec codec;
        const char* name;
    };
    const Case cases[] = {
        {nullptr, Codec::H264, "h264"}, {nullptr, Codec::Hevc, "hevc"}, {nullptr, Codec::Av1, "av1"},
        {"radv", Codec::H264, "h264"},  {"radv", Codec::Av1, "av1"},    {"anv", Codec::H264, "h264"},
        {"anv", Codec::Hevc, "hevc"},   {"nvidia", Codec::H264, "h264"}, {"nvidia", Codec::Hevc, "hevc"},
        {"nvidia", Codec::Av1, "av1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile != nullptr ? c.profile : "script") + " " + c.name);
        auto& driver = script({c.profile != nullptr ? *fv::profile_by_name(c.profile) : fv::encode_gpu()});
        std::vector<fv::FakeEncodeResult> results;
        for (std::uint32_t i = 0; i < 7; ++i) results.push_back({400 + 10 * i, {}, 0, 1});
        driver.script_encodes(results);
        std::vector<std::uint8_t> file;
        {
            auto opened = VulkanEncodeSession::open(encode_config(c.codec, 1280, 720, 3));
            ASSERT_TRUE(opened.ok()) << opened.error().message();
            auto session = EncodeSession::open(std::move(opened).value());
            ASSERT_TRUE(session.ok()) << static_cast<int>(session.error().kind());
            for (int i = 0; i < 7; ++i) ASSERT_TRUE(session.value().write_frame(nv12_frame(1280, 720, i)).ok());
            auto bytes = EncodeSession::finish(std::move(session).value());
            ASSERT_TRUE(bytes.ok());
            file = std::move(bytes).value();
        }
        testing::TempDir dir;
        const auto path = dir.write("encoded.mp4", file);
        EXPECT_EQ(probe(path, "stream=codec_name,width,height"),
                  std::vector<std::string>{std::string(c.name) + ",1280,720"});
        // Decode times in the stream's time base, and the key flag.
        const auto packets = probe(path, "packet=dts,flags");
        ASSERT_EQ(packets.size(), 7u);
        std::int64_t last = -1;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const std::size_t comma = packets[i].find(',');
            ASSERT_NE(comma, std::string::npos) << packets[i];
            const std::int64_t dts = std::stoll(packets[i].substr(0, comma));
            EXPECT_GT(dts, last) << i;
            last = dts;
            EXPECT_EQ(packets[i].substr(comma + 1, 1), i % 3 == 0 ? "K" : "_") << i;
        }
        check_and_forget();
    }
}

}  // namespace
}  // namespace tavrinel::encoder::vulkan
