// Our Vulkan decoder against ffmpeg's, both on the scripted driver with the same device, decoding
// the same streams: the driver writes down every Std field each decoder hands it (the session's
// profile, the parameter sets, and per decode the picture info, the setup and reference slots and
// the bitstream), and the two records must agree field by field, but for the freedoms a decoder
// has (named below, each with the reason it is one).
//
// ffmpeg loads the driver as its Vulkan device, scripted through its environment; it runs without
// the validation layer, which is there for our decoder. The test is skipped where ffmpeg is not
// installed or has no Vulkan decoder (it runs in the Debian 13 root, whose ffmpeg 7.1 has one).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "decoder/decoded_frames.hpp"
#include "decoder/vulkan/access_units.hpp"
#include "decoder/vulkan/scripted_vulkan.hpp"
#include "decoder/vulkan/vulkan_decoder.hpp"
#include "fakes/vulkan/standalone_profiles.hpp"
#include "support/ffprobe.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

using decoder::testing::poll_all;

// DPB and output coincide, as our decoder needs; decode only (standalone_profile).
constexpr const char* kProfile = "nvidia:decode";

// A record: each field's path and value, as the driver wrote them.
using Record = std::map<std::string, std::string>;

Record read_record(const std::filesystem::path& file) {
    Record record;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) record[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return record;
}

struct Stream {
    const char* fixture;
    const char* demuxer;  // ffmpeg's name of the raw format
    Codec codec;
};

// ffmpeg decodes the stream on the driver into GPU pictures, one thread so that its decodes reach
// the driver in decode order.
Record ffmpeg_record(const Stream& stream, const ::tavrinel::testing::TempDir& dir) {
    const auto record = dir.path() / "ffmpeg.record";
    const std::string command =
        std::string("env -u VK_INSTANCE_LAYERS -u VK_LAYER_SETTINGS_PATH NODEVICE_SELECT=1 VK_DRIVER_FILES=") +
        TAVRINEL_FAKE_VULKAN_STANDALONE_MANIFEST + " VK_ICD_FILENAMES=" + TAVRINEL_FAKE_VULKAN_STANDALONE_MANIFEST +
        " TAVRINEL_SCRIPTED_VULKAN_PROFILE=" + kProfile + " TAVRINEL_SCRIPTED_VULKAN_RECORD=" + record.string() +
        " ffmpeg -hide_banner -nostdin -v error -init_hw_device vulkan=vk:0 -hwaccel vulkan"
        " -hwaccel_output_format vulkan -threads 1 -f " +
        stream.demuxer + " -i " + ::tavrinel::testing::fixture_path(stream.fixture) + " -f null - 2>&1";
    const auto ran = ::tavrinel::testing::run_command(command);
    EXPECT_EQ(ran.exit_code, 0) << ran.output;
    EXPECT_EQ(ran.output, "");
    return read_record(record);
}

class VulkanFfmpegOracleTest : public ScriptedVulkan {
protected:
    // Our decoder on the same device, fed one access unit a packet (AV1: the whole stream).
    Record our_record(const Stream& stream, const ::tavrinel::testing::TempDir& dir) {
        const auto record = dir.path() / "ours.record";
        setenv("TAVRINEL_SCRIPTED_VULKAN_RECORD", record.c_str(), 1);
        script({*fv::standalone_profile(kProfile)});
        const auto packets = packets_of(::tavrinel::testing::read_fixture(stream.fixture), stream.codec);
        {
            VideoDecodeConfig config;
            config.codec = stream.codec;
            config.cpu_output = true;
            config.time_base = {1, 25};
            auto decoder = VulkanDecoder::open(config);
            EXPECT_TRUE(decoder.ok()) << decoder.error().message();
            if (decoder.ok()) {
                for (const auto& packet_bytes : packets) {
                    MediaPacket packet;
                    packet.payload = Bytes::copy_of(packet_bytes);
                    const auto decoded = decoder.value()->decode_packet(packet);
                    EXPECT_TRUE(decoded.ok()) << decoded.error().message();
                    poll_all(*decoder.value());
                }
            }
        }
        check_and_forget();
        unsetenv("TAVRINEL_SCRIPTED_VULKAN_RECORD");
        return read_record(record);
    }
};

// Each parameter set as the decodes used it: its last content (a decoder may make its session
// parameters more than once; ffmpeg makes AV1's first with an empty sequence header, and no
// stream here changes its sets). "h265.sps[0]#2.x" becomes "h265.sps[0].x".
Record last_parameter_sets(const Record& record) {
    static const std::regex versioned(R"(^([a-z0-9]+\.[a-z]+\[\d+\])#(\d+)(\..*)$)");
    static const std::regex first_version(R"(^([a-z0-9]+\.[a-z]+\[\d+\])\..*$)");
    std::map<std::string, int> latest;
    for (const auto& [path, value] : record) {
        std::smatch m;
        if (std::regex_match(path, m, versioned)) latest[m[1]] = std::max(latest[m[1]], std::stoi(m[2]));
    }
    Record out;
    for (const auto& [path, value] : record) {
        std::smatch m;
        if (std::regex_match(path, m, versioned)) {
            if (std::stoi(m[2]) == latest[m[1]]) out[std::string(m[1]) + std::string(m[3])] = value;
        } else if (!std::regex_match(path, m, first_version) || latest.count(m[1]) == 0) {
            out[path] = value;
        }
    }
    return out;
}

// H.264 picture order counts from the IDR picture of their period: the decoding process uses only
// their differences (temporal direct, implicit weights, reference order), and ffmpeg counts each
// period from 65536.
Record relative_picture_order(Record record) {
    static const std::regex count(R"(^decode\[(\d+)\]\..*PicOrderCnt\[\d\]$)");
    std::map<int, long long> base;  // per decode: the PicOrderCnt of its period's IDR picture
    long long idr = 0;
    for (int i = 0; record.count("decode[" + std::to_string(i) + "].codec.h264") != 0; ++i) {
        const std::string at = "decode[" + std::to_string(i) + "].picture.";
        if (record[at + "flags.IdrPicFlag"] == "1") idr = std::stoll(record[at + "PicOrderCnt[0]"]);
        base[i] = idr;
    }
    for (auto& [path, value] : record) {
        std::smatch m;
        if (std::regex_match(path, m, count) && base.count(std::stoi(m[1])) != 0) {
            value = std::to_string(std::stoll(value) - base[std::stoi(m[1])]);
        }
    }
    return record;
}

// A regular expression written as a literal in the tables below.
struct Pattern {
    Pattern(const char* text) : regex(text) {}  // NOLINT(google-explicit-constructor): table entries
    std::regex regex;
};

// A difference both decoders may make: the field's path, and why it is free.
struct Freedom {
    Pattern path;
    const char* reason;
};

const Freedom kFreedoms[] = {
    {R"(session\[\d+\]\.\w+\.(maxCodedExtent\.\w+|maxDpbSlots|maxActiveReferencePictures))",
     "a session may be larger than the stream needs; each decode is checked against it"},
    {R"(decode\[\d+\]\.(setup|reference\[\d+\])\.slot)", "which DPB slot holds a picture is the decoder's choice"},
    {R"(decode\[\d+\]\.(srcBufferOffset|srcBufferRange|frameHeaderOffset|pTileOffsets\[\d+\]))",
     "where the bitstream lies in the buffer, and its padding; the slices' and tiles' bytes are compared"},
    {R"(h26[45]\.sps\[\d+\]\.(flags\.vui_parameters_present_flag|pSequenceParameterSetVui\..*))",
     "VUI is not needed by the decoding process (H.264 and H.265 Annex E)"},
};

// A field that a decoder need not set when a flag of the same structure turns its tool off (the
// flag equal in both records): the field's path with the structure's path as group 1 (and an
// index as group 2, put for "$2" in the flag), the flag below the structure, the values that
// mean off.
struct UnusedWhenOff {
    Pattern path;
    std::string flag;
    Pattern off;
};

const UnusedWhenOff kUnusedWhenOff[] = {
    {R"((h264\.sps\[\d+\])\.pScalingLists\..*)", ".flags.seq_scaling_matrix_present_flag", "0"},
    {R"((h264\.pps\[\d+\])\.pScalingLists\..*)", ".flags.pic_scaling_matrix_present_flag", "0"},
    {R"((h265\.sps\[\d+\])\.(pcm_sample_bit_depth_\w+|log2_\w+_pcm_\w+))", ".flags.pcm_enabled_flag", "0"},
    {R"((h265\.sps\[\d+\])\.pLongTermRefPicsSps\..*)", ".flags.long_term_ref_pics_present_flag", "0"},
    {R"((h265\.sps\[\d+\])\.(pPredictorPaletteEntries\..*|sps_num_palette_predictor_initializers_minus1))",
     ".flags.sps_palette_predictor_initializers_present_flag", "0"},
    {R"((h265\.sps\[\d+\])\.pScalingLists\..*)", ".flags.sps_scaling_list_data_present_flag", "0"},
    {R"((h265\.pps\[\d+\])\.pScalingLists\..*)", ".flags.pps_scaling_list_data_present_flag", "0"},
    {R"((h265\.pps\[\d+\])\.pps_act_\w+)", ".flags.pps_slice_act_qp_offsets_present_flag", "0"},
    {R"((h265\.pps\[\d+\])\.(pPredictorPaletteEntries\..*|\w+_bit_depth_entry_minus8|pps_num_palette_\w+))",
     ".flags.pps_palette_predictor_initializers_present_flag", "0"},
    // Inferred as 1 when absent (H.265 7.4.3.3); with one tile neither matters.
    {R"((h265\.pps\[\d+\])\.(flags\.loop_filter_across_tiles_enabled_flag|flags\.uniform_spacing_flag))",
     ".flags.tiles_enabled_flag", "0"},
    {R"((h265\.vps\[\d+\])\.vps_num_ticks_poc_diff_one_minus1)", ".flags.vps_poc_proportional_to_timing_flag", "0"},
    {R"((decode\[\d+\]\.picture)\.pLoopRestoration\.LoopRestorationSize\[(\d)\])",
     ".pLoopRestoration.FrameRestorationType[$2]", "0"},
    // An intra frame reads no reference: listing the DPB's pictures is allowed, and unused.
    {R"((decode\[\d+\])\.(referenceSlotCount|referenceNameSlotIndices\[\d\]|reference\[\d+\]\..*))",
     ".picture.frame_type", "0|2"},
};

// Where ffmpeg 7.1 hands the driver a value other than the codec standard's, and ours is the
// standard's.
const Freedom kFfmpegDepartures[] = {
    {R"(h265\.[vs]ps\[\d+\]\.pProfileTierLevel\.general_level_idc)",
     "ffmpeg maps general_level_idc as ten times the level (30 becomes 3.0); H.265 A.4.1 has it thirty times"},
    {R"(decode\[\d+\]\.picture\.flags\.usesChromaLr)",
     "ffmpeg leaves usesChromaLr clear; AV1 5.9.20 sets it when a chroma plane restores"},
    {R"(decode\[\d+\]\.picture\.pTileInfo\.pMi(Col|Row)Starts\[[1-9]\d*\])",
     "ffmpeg leaves the last tile start 0; AV1 5.9.15 ends MiColStarts with MiCols and MiRowStarts with MiRows"},
};

// Where our decoder differs by its design (none of these fields bears on the decoding process: the
// profiles ask for no more than the streams use, the rest are fixed values where the stream has
// others).
const Freedom kOurs[] = {
    {R"(session\[\d+\]\.h265\.stdProfileIdc)", "the HEVC session's profile is always Main"},
    {R"(session\[\d+\]\.av1\.filmGrainSupport)", "the AV1 session's profile never applies film grain"},
    {R"(decode\[\d+\]\.picture\.idr_pic_id)", "idr_pic_id is always 0"},
    {R"(h264\.sps\[\d+\]\.flags\.constraint_set\d_flag)", "the SPS's constraint flags are clear"},
    {R"(h265\.[vs]ps\[\d+\]\.flags\.[vs]ps_(sub_layer_ordering_info_present|temporal_id_nesting)_flag)",
     "the sub-layer ordering flags are clear, and only the VPS has temporal nesting"},
    {R"(h265\.[vs]ps\[\d+\]\.pDecPicBufMgr\.(max_latency_increase_plus1|max_num_reorder_pics)\[\d+\])",
     "the latency and reorder counts are 0"},
    {R"(decode\[\d+\]\.picture\.pGlobalMotion\.gm_params\[\d\]\[[25]\])",
     "gm_params are 0, not the identity AV1 resets them to; every frame is intra, and no type uses them"},
};

template <std::size_t N>
bool any_matches(const Freedom (&table)[N], const std::string& path) {
    return std::any_of(std::begin(table), std::end(table),
                       [&](const Freedom& f) { return std::regex_match(path, f.path.regex); });
}

bool unused(const Record& theirs, const Record& ours, const std::string& path) {
    for (const UnusedWhenOff& rule : kUnusedWhenOff) {
        std::smatch m;
        if (!std::regex_match(path, m, rule.path.regex)) continue;
        std::string flag = rule.flag;
        if (const std::size_t at = flag.find("$2"); at != std::string::npos) flag.replace(at, 2, m[2]);
        const std::string key = std::string(m[1]) + flag;
        const auto off = [&](const Record& r) {
            const auto it = r.find(key);
            return it != r.end() && std::regex_match(it->second, rule.off.regex);
        };
        if (off(theirs) && off(ours)) return true;
    }
    return false;
}

// The bytes of the slices: ffmpeg's range holds stale bytes of earlier pictures behind the last
// slice, which a driver does not read (the slice ends with its data); ours must be where it starts.
bool same_slices(const std::string& path, const std::string& theirs, const std::string& ours) {
    static const std::regex slices(R"(decode\[\d+\]\.slices)");
    return std::regex_match(path, slices) && !ours.empty() && theirs.rfind(ours, 0) == 0;
}

TEST_F(VulkanFfmpegOracleTest, StdFieldsAgreeWithFfmpegs) {
    // ffmpeg 5.1 (Debian 12) lists a Vulkan device among its hardware accelerations but decodes
    // nothing on it: the decoder's own list of devices tells.
    const std::string decoder = ::tavrinel::testing::run_command("ffmpeg -hide_banner -h decoder=h264 2>&1").output;
    static const std::regex vulkan_decode(R"(Supported hardware devices:[^\n]*\bvulkan\b)");
    if (!std::regex_search(decoder, vulkan_decode)) GTEST_SKIP() << "no ffmpeg with the Vulkan decoder";
    const Stream streams[] = {
        {"vulkan_decode/h264_gop4_64x48.h264", "h264", Codec::H264},
        {"vulkan_decode/h264_gop12_64x48.h264", "h264", Codec::H264},
        {"hevc/intra_64x64.hevc", "hevc", Codec::Hevc},
        {"av1/libaom_key_64x64.obu", "obu", Codec::Av1},
        {"av1/rav1e_key_64x64.obu", "obu", Codec::Av1},
        {"av1/svtav1_key_64x64.obu", "obu", Codec::Av1},
    };
    for (const Stream& stream : streams) {
        SCOPED_TRACE(stream.fixture);
        ::tavrinel::testing::TempDir dir;
        const Record theirs = relative_picture_order(last_parameter_sets(ffmpeg_record(stream, dir)));
        const Record ours = relative_picture_order(last_parameter_sets(our_record(stream, dir)));
        ASSERT_FALSE(theirs.empty());
        ASSERT_FALSE(ours.empty());
        std::set<std::string> paths;
        for (const auto& [path, value] : theirs) paths.insert(path);
        for (const auto& [path, value] : ours) paths.insert(path);
        std::string differences;
        for (const std::string& path : paths) {
            const auto t = theirs.find(path);
            const auto o = ours.find(path);
            const std::string their_value = t == theirs.end() ? "(none)" : t->second;
            const std::string our_value = o == ours.end() ? "(none)" : o->second;
            if (their_value == our_value || same_slices(path, their_value, our_value) || any_matches(kFreedoms, path) ||
                unused(theirs, ours, path) || any_matches(kFfmpegDepartures, path) || any_matches(kOurs, path)) {
                continue;
            }
            differences += path + ": ffmpeg " + their_value + ", ours " + our_value + "\n";
        }
        EXPECT_EQ(differences, "");
    }
}

}  // namespace
}  // namespace tavrinel::decoder::vulkan
