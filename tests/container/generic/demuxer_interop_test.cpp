// The generic demuxer exports on MP4 files ffmpeg made, against ffprobe: plain, fast-start,
// fragmented and with edit lists; and encrypted with 'cenc-aes-ctr', read with the key set
// through the exports (equal to the same file made without encryption) or with the key cleared
// (the samples as stored, marked discard). Every stream's codec, kind and time base and every
// packet's stream, times, flags and bytes must match, whatever the chunking of the input.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "container/isobmff/demuxer_test_support.hpp"
#include "support/c_records.hpp"
#include "support/chunked_push.hpp"
#include "support/ffprobe.hpp"
#include "support/ffprobe_packet_data.hpp"
#include "support/ffprobe_streams.hpp"
#include "tavrinel/tavrinel.h"
#include "support/fixtures.hpp"

namespace tavrinel::container::generic {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
using tavrinel::testing::read_fixture;
using tavrinel::testing::to_vector;

constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

enum class Key { None, Set, SetThenCleared };

struct Demuxed {
    std::vector<TavrinelStreamInfo> streams;  // configurations released
    std::vector<MediaPacket> packets;

    friend bool operator==(const Demuxed& a, const Demuxed& b) {
        if (a.packets != b.packets || a.streams.size() != b.streams.size()) return false;
        for (std::size_t i = 0; i < a.streams.size(); ++i) {
            const TavrinelStreamInfo& x = a.streams[i];
            const TavrinelStreamInfo& y = b.streams[i];
            if (x.stream_id != y.stream_id || x.codec != y.codec || x.is_video != y.is_video ||
                x.timebase.num != y.timebase.num || x.timebase.den != y.timebase.den) {
                return false;
            }
        }
        return true;
    }
    friend std::ostream& operator<<(std::ostream& out, const Demuxed& d) {
        out << d.streams.size() << " streams, " << d.packets.size() << " packets:";
        for (const MediaPacket& p : d.packets) out << " " << ::testing::PrintToString(p);
        return out;
    }
};

void drain(TavrinelDemuxer* demuxer, std::vector<MediaPacket>& out) {
    for (;;) {
        TavrinelPacket p{};
        std::uint8_t has_item = 0;
        ASSERT_EQ(tavrinel_demuxer_poll_packet(demuxer, &p, &has_item), 0);
        if (has_item == 0) return;
        out.push_back(tavrinel::testing::packet_record(p));
        tavrinel_packet_free(&p);
    }
}

Demuxed demux(std::span<const std::uint8_t> file, Key key, std::size_t chunk) {
    TavrinelDemuxer* demuxer = tavrinel_demuxer_create();
    EXPECT_NE(demuxer, nullptr);
    if (key != Key::None) {
        EXPECT_EQ(tavrinel_demuxer_set_decryption_key(demuxer, kKey.data(), kKey.size()), 0);
    }
    if (key == Key::SetThenCleared) {
        EXPECT_EQ(tavrinel_demuxer_clear_decryption_key(demuxer), 0);
    }
    Demuxed out;
    tavrinel::testing::push_in_chunks(file, chunk, [&](std::span<const std::uint8_t> piece) {
        EXPECT_EQ(tavrinel_demuxer_push_bytes(demuxer, piece.data(), piece.size()), 0);
        drain(demuxer, out.packets);
    });
    for (std::size_t i = 0; i < tavrinel_demuxer_stream_count(demuxer); ++i) {
        TavrinelStreamInfo info{};
        EXPECT_EQ(tavrinel_demuxer_stream_at(demuxer, i, &info), 0);
        tavrinel_stream_info_free(&info);
        out.streams.push_back(info);
    }
    tavrinel_demuxer_close(demuxer);
    return out;
}

// One packet as ffprobe reads it: times, flags and size from the packet entries, the bytes from
// the data dump (both in ffprobe's reading order).
struct Reference {
    tavrinel::testing::ProbedPacket timing;
    Bytes8 bytes;
};

std::vector<Reference> probe(const std::string& path) {
    const auto timing = tavrinel::testing::probe_packets(path);
    const auto data = tavrinel::testing::probe_packet_data(path);
    EXPECT_EQ(timing.size(), data.size());
    std::vector<Reference> out;
    for (std::size_t i = 0; i < timing.size() && i < data.size(); ++i) {
        EXPECT_EQ(timing[i].stream_index, data[i].stream_index);
        EXPECT_EQ(timing[i].size, data[i].data.size());
        out.push_back({timing[i], data[i].data});
    }
    return out;
}

std::uint32_t codec_named(const std::string& name) {
    if (name == "h264") return TAVRINEL_CODEC_H264;
    if (name == "hevc") return TAVRINEL_CODEC_HEVC;
    if (name == "av1") return TAVRINEL_CODEC_AV1;
    if (name == "vp9") return TAVRINEL_CODEC_VP9;
    if (name == "aac") return TAVRINEL_CODEC_AAC;
    if (name == "opus") return TAVRINEL_CODEC_OPUS;
    ADD_FAILURE() << "codec " << name;
    return 0xFFFFFFFF;
}

// `stored`: every packet must be marked discard (an encrypted sample left as stored); otherwise
// discard follows ffprobe's flag (an edit list's cut).
void expect_matches(const Demuxed& ours, const std::string& probed_path, bool fragmented,
                    bool stored) {
    const auto streams = tavrinel::testing::probe_streams(probed_path);
    const auto reference = probe(probed_path);
    ASSERT_EQ(ours.streams.size(), streams.size());
    for (std::size_t index = 0; index < streams.size(); ++index) {
        SCOPED_TRACE(::testing::Message() << "stream " << index);
        const TavrinelStreamInfo& info = ours.streams[index];
        EXPECT_EQ(info.codec, codec_named(streams[index].codec_name));
        EXPECT_EQ(info.is_video != 0, streams[index].codec_type == "video");
        EXPECT_EQ(static_cast<std::int64_t>(info.timebase.num), streams[index].time_base_num);
        EXPECT_EQ(static_cast<std::int64_t>(info.timebase.den), streams[index].time_base_den);

        // ffprobe's order interleaves the tracks; ours may not: compare stream by stream.
        std::vector<MediaPacket> mine;
        for (const MediaPacket& p : ours.packets) {
            if (p.stream_id == info.stream_id) mine.push_back(p);
        }
        std::vector<Reference> theirs;
        for (const Reference& r : reference) {
            if (r.timing.stream_index == static_cast<int>(index)) theirs.push_back(r);
        }
        ASSERT_FALSE(theirs.empty());
        ASSERT_EQ(mine.size(), theirs.size());
        for (std::size_t i = 0; i < mine.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "packet " << i << " " << ::testing::PrintToString(mine[i]));
            const tavrinel::testing::ProbedPacket& t = theirs[i].timing;
            EXPECT_EQ(std::optional(mine[i].pts), t.pts);
            EXPECT_EQ(std::optional(mine[i].dts), t.dts);
            EXPECT_EQ(mine[i].keyframe, t.keyframe());
            EXPECT_EQ(mine[i].discard, stored || t.flags.find('D') != std::string::npos);
            EXPECT_EQ(to_vector(mine[i].payload.span()), theirs[i].bytes);
            // ffmpeg guesses the durations of fragment samples; their decode times tell.
            if (!fragmented) {
                EXPECT_EQ(std::optional(mine[i].duration), t.duration);
            } else if (i + 1 < mine.size()) {
                EXPECT_EQ(std::optional(mine[i].dts + mine[i].duration), theirs[i + 1].timing.dts);
            }
        }
    }
}

Demuxed demux_any_chunking(const std::string& file, Key key) {
    const Bytes8 bytes = read_fixture("mp4/" + file);
    return tavrinel::testing::expect_chunking_invariant(
        [&](std::size_t chunk) { return demux(bytes, key, chunk); });
}

std::string mp4_fixture(const std::string& file) {
    return tavrinel::testing::fixture_path("mp4/" + file);
}

std::string test_name(std::string name) {
    for (char& ch : name) {
        if (ch == '.') ch = '_';
    }
    return name;
}

struct ClearCase {
    const char* file;
    bool fragmented;

    friend void PrintTo(const ClearCase& c, std::ostream* out) { *out << c.file; }
};

class DemuxerExportsAgainstFfprobe : public ::testing::TestWithParam<ClearCase> {};

TEST_P(DemuxerExportsAgainstFfprobe, EveryStreamAndPacketMatches) {
    const ClearCase c = GetParam();
    expect_matches(demux_any_chunking(c.file, Key::None), mp4_fixture(c.file), c.fragmented,
                   false);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DemuxerExportsAgainstFfprobe,
    ::testing::Values(ClearCase{"h264_aac.mp4", false}, ClearCase{"hevc_opus_faststart.mp4", false},
                      ClearCase{"av1.mp4", false}, ClearCase{"vp9.mp4", false},
                      ClearCase{"h264_frag.mp4", true}, ClearCase{"hevc_frag.mp4", true},
                      ClearCase{"av1_opus_frag.mp4", true}, ClearCase{"vp9_aac_frag.mp4", true},
                      ClearCase{"h264_bframes_aac.mp4", false},
                      ClearCase{"h264_bframes_aac_frag_base_offset.mp4", true}),
    [](const auto& param_info) { return test_name(param_info.param.file); });

// The stored samples of one track of the encrypted file, as the fixture script took them from
// its sample tables: the bytes end to end, cut at the recorded sizes.
std::vector<Bytes8> stored_samples(int track) {
    const std::string base = "mp4/h264_aac_cenc.track" + std::to_string(track);
    const Bytes8 bytes = read_fixture(base + ".cipher");
    const Bytes8 sizes_text = read_fixture(base + ".sizes");
    std::istringstream sizes(std::string(sizes_text.begin(), sizes_text.end()));
    std::vector<Bytes8> out;
    std::size_t at = 0;
    for (std::size_t size = 0; sizes >> size;) {
        if (size > bytes.size() - at) {
            ADD_FAILURE() << "sizes run past the samples";
            break;
        }
        out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    EXPECT_EQ(at, bytes.size());
    return out;
}

// With the key set through the exports, the encrypted file reads as the file made from the same
// streams without encryption (ffprobe's view of that one). With the key cleared, the same
// packets come out with their bytes as stored, every one marked discard. (The fragmented
// encrypted fixtures carry no per-fragment IVs, so nothing can decrypt them; ffprobe refuses
// them.)
TEST(EncryptedThroughDemuxerExports, KeyDecryptsAndClearedKeyLeavesSamplesAsStored) {
    const Demuxed keyed = demux_any_chunking("h264_aac_cenc.mp4", Key::Set);
    expect_matches(keyed, mp4_fixture("h264_aac.mp4"), false, false);

    const Demuxed cleared = demux_any_chunking("h264_aac_cenc.mp4", Key::SetThenCleared);
    ASSERT_EQ(cleared.packets.size(), keyed.packets.size());
    for (std::uint32_t stream = 0; stream < 2; ++stream) {
        SCOPED_TRACE(::testing::Message() << "stream " << stream);
        const std::vector<Bytes8> stored = stored_samples(static_cast<int>(stream) + 1);
        std::size_t next = 0;
        for (std::size_t i = 0; i < cleared.packets.size(); ++i) {
            const MediaPacket& p = cleared.packets[i];
            if (p.stream_id != stream) continue;
            SCOPED_TRACE(::testing::Message() << "packet " << i << " " << ::testing::PrintToString(p));
            MediaPacket as_keyed = p;
            as_keyed.payload = keyed.packets[i].payload;
            as_keyed.discard = keyed.packets[i].discard;
            EXPECT_EQ(as_keyed, keyed.packets[i]);  // the same times and flags
            EXPECT_TRUE(p.discard);
            ASSERT_LT(next, stored.size());
            EXPECT_EQ(to_vector(p.payload.span()), stored[next++]);
        }
        EXPECT_EQ(next, stored.size());
    }
}

}  // namespace
}  // namespace tavrinel::container::generic
