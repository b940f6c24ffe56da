// The MPEG-TS exports through their C interface: the writer's creation refusals and status codes,
// the reader's argument checks, stream descriptions and finish array, and the poisoned handles
// (reached through the test-only fault seam).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ffi/fault_seam.hpp"
#include "support/chunked_push.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::ffi {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// PIDs of the fixture writer's two streams. Their order matters later: finish hands out 0x100
// before 0x101.
constexpr std::uint16_t kVideo = 0x100;
constexpr std::uint16_t kAudio = 0x101;

TavrinelTsStream stream(std::uint16_t pid, std::uint32_t codec) {
    TavrinelTsStream s{};
    s.pid = pid;
    s.codec = codec;
    return s;
}

// Takes over a buffer the library handed out.
Bytes8 take(std::uint8_t* data, std::size_t len) {
    // The bytes are copied before the buffer goes back to the library, and the free call needs the
    // same length that came with the pointer. A null pointer with length 0 gives an empty vector.
    Bytes8 copy(data, data + len);
    tavrinel_buffer_free(data, len);
    return copy;
}

// Gives each test a fresh writer, with H.264 on 0x100, AAC on 0x101 and the PMT on 0x1000, and a
// fresh reader. The helpers turn the writer's output buffers into vectors, so tests only free
// buffers they request directly.
class TsExports : public ::testing::Test {
protected:
    void SetUp() override {
        const TavrinelTsStream streams[] = {stream(kVideo, TAVRINEL_CODEC_H264),
                                            stream(kAudio, TAVRINEL_CODEC_AAC)};
        muxer = tavrinel_ts_muxer_create(1, 0x1000, streams, 2);
        ASSERT_NE(muxer, nullptr);
        demuxer = tavrinel_ts_demuxer_create();
        ASSERT_NE(demuxer, nullptr);
    }
    void TearDown() override {
        // Disarming comes first so that a fault a test left armed cannot reach the close calls
        // below or the next test.
        fault_seam::disarm();
        // gtest runs TearDown even when an ASSERT in SetUp fails, so either handle may still be
        // null here.
        tavrinel_ts_muxer_close(muxer);
        tavrinel_ts_demuxer_close(demuxer);
    }

    Bytes8 tables() {
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        // EXPECT rather than ASSERT, because an ASSERT macro returns void and cannot be used in a
        // function with a return value. After a refusal data and len keep their null and 0, so
        // take returns an empty vector.
        EXPECT_EQ(tavrinel_ts_muxer_write_pat_pmt(muxer, &data, &len), 0);
        return take(data, len);
    }

    // Writes one access unit and returns its TS packets. Each successful call moves on the PID's
    // continuity counter, so the order of calls shows in the bytes.
    Bytes8 write(std::uint16_t pid, const Bytes8& au, std::int64_t pts, std::uint8_t has_dts,
                 std::int64_t dts, std::uint8_t keyframe) {
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        EXPECT_EQ(tavrinel_ts_muxer_write_access_unit(muxer, pid, au.data(), au.size(), pts,
                                                      has_dts, dts, keyframe, &data, &len),
                  0);
        return take(data, len);
    }

    TavrinelTsMuxer* muxer = nullptr;
    TavrinelTsDemuxer* demuxer = nullptr;
};

TEST_F(TsExports, CreationRefusesWhatTheWriterCannotWrite) {
    const auto many = [] {
        std::vector<TavrinelTsStream> list;
        // The PIDs run from 0x100 to 0x1C9 and stay clear of the PMT PID 0x1000, so only the
        // number of streams can cause a refusal. A PMT section length may be at most 1021: 9 fixed
        // bytes, 5 for each stream and 4 of CRC. With 201 streams that is 1018, with 202 it is
        // 1023.
        for (std::uint16_t i = 0; i < 202; ++i)
            list.push_back(stream(static_cast<std::uint16_t>(0x100 + i), 0));
        return list;
    }();
    const TavrinelTsStream opus = stream(0x100, TAVRINEL_CODEC_OPUS);
    const TavrinelTsStream aac = stream(0x100, TAVRINEL_CODEC_AAC);
    const TavrinelTsStream hevc_mp3[] = {stream(0x100, TAVRINEL_CODEC_HEVC),
                                         stream(0x101, TAVRINEL_CODEC_MP3)};
    const TavrinelTsStream shared[] = {stream(0x100, TAVRINEL_CODEC_HEVC),
                                       stream(0x100, TAVRINEL_CODEC_MP3)};
    struct Case {
        const char* name;
        std::uint16_t pmt_pid;
        const TavrinelTsStream* streams;
        std::size_t count;
        bool made;
    };
    // A null list is fine with count 0 but not with count 3. PMT PID 0 is refused because the PAT
    // owns that PID, and a PID shared with the PMT or with another stream would mix two payloads.
    const Case cases[] = {
        {"Opus has no stream type", 0x1000, &opus, 1, false},
        {"AAC", 0x1000, &aac, 1, true},
        {"HEVC and MP3", 0x1000, hevc_mp3, 2, true},
        {"no stream", 0x1000, nullptr, 0, true},
        {"NULL streams with a count", 0x1000, nullptr, 3, false},
        {"PMT PID 0", 0, &aac, 1, false},
        {"stream on the PMT PID", 0x100, &aac, 1, false},
        {"two streams on one PID", 0x1000, shared, 2, false},
        {"202 streams", 0x1000, many.data(), many.size(), false},
        {"201 streams", 0x1000, many.data(), 201, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavrinelTsMuxer* made = tavrinel_ts_muxer_create(1, c.pmt_pid, c.streams, c.count);
        // One comparison covers both outcomes: a refusal has no status code and shows only as a
        // null handle.
        EXPECT_EQ(made != nullptr, c.made);
        tavrinel_ts_muxer_close(made);
    }

    TavrinelTsMuxer* audio = tavrinel_ts_muxer_create(1, 0x1000, &aac, 1);
    std::uint8_t* data = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(tavrinel_ts_muxer_write_pat_pmt(audio, &data, &len), 0);
    const Bytes8 written = take(data, len);
    // Two packets of 188 bytes, the PAT and then the PMT.
    ASSERT_EQ(written.size(), 376u);
    // Index 367 is the first byte of the 5-byte stream entry, its stream type; 0x0F stands for AAC
    // in ADTS. Counting back from the end works because the section ends flush with the packet,
    // with no stuffing after the CRC.
    EXPECT_EQ(written[376 - 4 - 5], 0x0F);  // the PMT's one entry, before the CRC
    tavrinel_ts_muxer_close(audio);
}

TEST_F(TsExports, WriterChecksItsArgumentsAndPids) {
    std::uint8_t* data = nullptr;
    // An odd starting value: together with the null data pointer it shows at the end that no
    // refused call wrote to its outputs.
    std::size_t len = 7;
    const std::uint8_t au[4] = {1, 2, 3, 4};
    EXPECT_EQ(tavrinel_ts_muxer_write_pat_pmt(nullptr, &data, &len), 1);
    EXPECT_EQ(tavrinel_ts_muxer_write_pat_pmt(muxer, nullptr, &len), 1);
    EXPECT_EQ(tavrinel_ts_muxer_write_access_unit(muxer, kVideo, au, 4, 0, 0, 0, 0, &data, nullptr),
              1);
    EXPECT_EQ(
        tavrinel_ts_muxer_write_access_unit(muxer, kVideo, nullptr, 4, 0, 0, 0, 0, &data, &len), 1);
    // 0x102 was not declared at creation. This has its own status, 10, apart from the 1 for bad
    // pointers.
    EXPECT_EQ(tavrinel_ts_muxer_write_access_unit(muxer, 0x102, au, 4, 0, 0, 0, 0, &data, &len),
              10);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(len, 7u);

    // An empty access unit is a PES header alone; the refusals above advanced no counter.
    const Bytes8 empty = write(kVideo, {}, 0, 0, 0, 0);
    ASSERT_EQ(empty.size(), 188u);
    // The high digit 3 means an adaptation field and a payload are both present, as the short PES
    // header needs stuffing to fill the packet. The low digit is the continuity counter, still 0.
    EXPECT_EQ(empty[3], 0x30);
}

TEST_F(TsExports, AnyNonZeroDtsOrKeyframeByteCountsAsSet) {
    const Bytes8 au = {9, 8, 7};
    const Bytes8 ones = write(kVideo, au, 3600, 1, 1800, 1);
    // Same unit and times as before, but with 2 and 0xFF in place of the two 1 bytes.
    const Bytes8 others = write(kVideo, au, 3600, 2, 1800, 0xFF);
    ASSERT_EQ(others.size(), ones.size());
    EXPECT_EQ(others[3], 0x31);  // the next continuity counter
    // The first 4 bytes are skipped because the continuity counter in the header differs between
    // the two writes. The sizes were asserted equal first, since this form of std::equal does not
    // check the length of its second range.
    EXPECT_TRUE(std::equal(ones.begin() + 4, ones.end(), others.begin() + 4));
    // Byte 4 is the adaptation field's length and byte 5 its flags. The exact match also demands
    // that no other flag, such as the PCR flag 0x10, is set.
    EXPECT_EQ(ones[5], 0x40);  // random_access_indicator
}

TEST_F(TsExports, PoisonedWriterAnswers8BeforeItsDataChecks) {
    std::uint8_t* data = nullptr;
    std::size_t len = 0;
    fault_seam::arm();
    // The call that meets the fault answers 7 and poisons the handle; later calls answer 8.
    EXPECT_EQ(tavrinel_ts_muxer_write_pat_pmt(muxer, &data, &len), 7);
    EXPECT_EQ(tavrinel_ts_muxer_write_pat_pmt(muxer, &data, &len), 8);
    // A null unit with length 4 answers 1 on a healthy writer, so the 8 shows that poisoning is
    // tested before the data.
    EXPECT_EQ(
        tavrinel_ts_muxer_write_access_unit(muxer, kVideo, nullptr, 4, 0, 0, 0, 0, &data, &len), 8);
    // A null output pointer still answers 1, so the output pointers are tested even before
    // poisoning.
    EXPECT_EQ(
        tavrinel_ts_muxer_write_access_unit(muxer, kVideo, nullptr, 4, 0, 0, 0, 0, nullptr, &len),
        1);
    EXPECT_EQ(data, nullptr);
}

TEST_F(TsExports, ReaderHandsOutWhatTheWriterWrote) {
    // The tables must lead the stream: the reader learns from them which PIDs carry which codec.
    Bytes8 in = tables();
    // An Annex B start code followed by 0x65, the header byte of an IDR slice.
    const Bytes8 key = {0, 0, 0, 1, 0x65, 0x88};
    const Bytes8 frame = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC, 0x21};
    // Elements of a braced list are evaluated from left to right, so the writes happen in the
    // order shown and the two PIDs interleave.
    for (const Bytes8& part :
         {write(kVideo, key, 7200, 1, 3600, 1), write(kAudio, frame, 4000, 0, 0, 1),
          write(kVideo, {}, 10800, 1, 7200, 0), write(kAudio, frame, 6000, 0, 0, 1)}) {
        in.insert(in.end(), part.begin(), part.end());
    }

    struct Read {
        // The data pointers in these records dangle once the packets are freed. They may be
        // compared with null but not read through.
        std::vector<TavrinelPacket> packets;  // payloads copied into `payloads`
        std::vector<Bytes8> payloads;
        std::size_t streams = 0;
        // Leaves out the data pointers, which differ from run to run; the copied payloads stand in
        // for them and for the lengths.
        bool operator==(const Read& o) const {
            if (payloads != o.payloads || streams != o.streams ||
                packets.size() != o.packets.size())
                return false;
            for (std::size_t i = 0; i < packets.size(); ++i) {
                const TavrinelPacket& a = packets[i];
                const TavrinelPacket& b = o.packets[i];
                if (a.stream_id != b.stream_id || a.pts != b.pts || a.dts != b.dts ||
                    a.keyframe != b.keyframe) {
                    return false;
                }
            }
            return true;
        }
    };
    const Read read = testing::expect_chunking_invariant([&](std::size_t chunk) {
        // Every run gets its own reader, not the fixture's, so nothing buffered or learnt at one
        // chunk size carries over to the next.
        TavrinelTsDemuxer* reader = tavrinel_ts_demuxer_create();
        Read out;
        const auto keep = [&](TavrinelPacket& p) {
            // The payload has to be copied here, while the packet still owns its buffer. An empty
            // unit has null data and length 0 and becomes an empty vector.
            out.payloads.emplace_back(p.data, p.data + p.len);
            out.packets.push_back(p);
        };
        const auto drain = [&] {
            for (;;) {
                TavrinelPacket p{};
                // 7 is neither valid answer, so the checks below show that the library writes both
                // the 0 and the 1 itself.
                std::uint8_t has_item = 7;
                EXPECT_EQ(tavrinel_ts_demuxer_poll_packet(reader, &p, &has_item), 0);
                if (has_item == 0) return;
                EXPECT_EQ(has_item, 1);
                keep(p);
                // Polled packets are freed one by one, unlike the finish array, which goes back in
                // a single call.
                tavrinel_packet_free(&p);
            }
        };
        // Draining after each push makes the reader parse at every chunk boundary, including those
        // inside a TS packet.
        testing::push_in_chunks(in, chunk, [&](std::span<const std::uint8_t> piece) {
            EXPECT_EQ(tavrinel_ts_demuxer_push_bytes(reader, piece.data(), piece.size()), 0);
            drain();
        });
        drain();
        TavrinelPacket* finished = nullptr;
        std::size_t count = 0;
        EXPECT_EQ(tavrinel_ts_demuxer_finish(reader, &finished, &count), 0);
        for (std::size_t i = 0; i < count; ++i) keep(finished[i]);
        tavrinel_ts_demuxer_finish_free(finished, count);
        // Read after finish but before close: finishing does not make the reader forget its
        // streams.
        out.streams = tavrinel_ts_demuxer_stream_count(reader);
        tavrinel_ts_demuxer_close(reader);
        return out;
    });

    EXPECT_EQ(read.streams, 2u);
    // A unit comes out once the next one on its PID begins. The third write releases the first
    // video unit and the fourth the first audio frame; the last unit of each PID waits for finish.
    ASSERT_EQ(read.packets.size(), 4u);
    const TavrinelPacket& first = read.packets[0];
    EXPECT_EQ(first.stream_id, kVideo);
    EXPECT_EQ(first.pts, 7200);
    EXPECT_EQ(first.dts, 3600);
    EXPECT_EQ(first.duration, 0);
    EXPECT_EQ(first.keyframe, 1);
    EXPECT_EQ(first.discard, 0);
    EXPECT_EQ(read.payloads[0], key);
    EXPECT_EQ(read.packets[1].stream_id, kAudio);
    EXPECT_EQ(read.packets[1].dts, 4000);  // no DTS: the pts
    EXPECT_EQ(read.payloads[1], frame);
    // The empty access unit, then the last audio frame, by finish in PID order.
    EXPECT_EQ(read.packets[2].pts, 10800);
    EXPECT_EQ(read.packets[2].data, nullptr);
    EXPECT_EQ(read.packets[2].len, 0u);
    // The audio frame is last although its time, 6000, is before the video's 10800: finish does
    // not sort by time.
    EXPECT_EQ(read.packets[3].pts, 6000);
}

TEST_F(TsExports, ReaderChecksItsArgumentsAndDescribesStreams) {
    std::uint8_t has_item = 5;
    TavrinelPacket packet{};
    TavrinelStreamInfo info{};
    EXPECT_EQ(tavrinel_ts_demuxer_push_bytes(nullptr, nullptr, 0), 1);
    // Null data is allowed when the length is 0; with length 1, as in the next call, it is
    // refused.
    EXPECT_EQ(tavrinel_ts_demuxer_push_bytes(demuxer, nullptr, 0), 0);
    EXPECT_EQ(tavrinel_ts_demuxer_push_bytes(demuxer, nullptr, 1), 1);
    EXPECT_EQ(tavrinel_ts_demuxer_poll_packet(demuxer, nullptr, &has_item), 1);
    EXPECT_EQ(tavrinel_ts_demuxer_poll_packet(demuxer, &packet, nullptr), 1);
    // The count has no room for a status, so a null handle reads as no streams.
    EXPECT_EQ(tavrinel_ts_demuxer_stream_count(nullptr), 0u);
    EXPECT_EQ(tavrinel_ts_demuxer_stream_at(nullptr, 0, &info), 1);
    EXPECT_EQ(tavrinel_ts_demuxer_stream_at(demuxer, 0, nullptr), 1);

    // A pointer that is not null and a count of 9 show that finish itself writes the null and the
    // 0 for an empty result.
    TavrinelPacket* finished = reinterpret_cast<TavrinelPacket*>(&info);
    std::size_t count = 9;
    EXPECT_EQ(tavrinel_ts_demuxer_finish(demuxer, nullptr, &count), 1);
    EXPECT_EQ(tavrinel_ts_demuxer_finish(demuxer, &finished, &count), 0);
    EXPECT_EQ(finished, nullptr);
    EXPECT_EQ(count, 0u);
    // A null array is ignored whatever count comes with it.
    tavrinel_ts_demuxer_finish_free(nullptr, 3);

    const Bytes8 in = tables();
    // Finish did not close the reader: it still takes bytes and parses them.
    ASSERT_EQ(tavrinel_ts_demuxer_push_bytes(demuxer, in.data(), in.size()), 0);
    EXPECT_EQ(tavrinel_ts_demuxer_stream_count(demuxer), 0u);  // a push parses nothing
    // Polling does the parsing. It finds no packet, since only tables were pushed, but both
    // streams are known afterwards.
    EXPECT_EQ(tavrinel_ts_demuxer_poll_packet(demuxer, &packet, &has_item), 0);
    EXPECT_EQ(has_item, 0);
    ASSERT_EQ(tavrinel_ts_demuxer_stream_count(demuxer), 2u);
    // Valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(tavrinel_ts_demuxer_stream_at(demuxer, 2, &info), 1);

    // Filled with a stray address so that the null expected below must come from stream_at.
    info.codec_config = reinterpret_cast<const std::uint8_t*>(&info);
    ASSERT_EQ(tavrinel_ts_demuxer_stream_at(demuxer, 1, &info), 0);
    EXPECT_EQ(info.stream_id, kAudio);
    EXPECT_EQ(info.codec, static_cast<std::uint32_t>(TAVRINEL_CODEC_AAC));
    EXPECT_EQ(info.timebase.num, 1u);
    EXPECT_EQ(info.timebase.den, 90000u);
    EXPECT_EQ(info.is_video, 0);
    // Only the tables have been read, and they name the codec but not the sample rate or channels,
    // which stay 0.
    EXPECT_EQ(info.sample_rate, 0u);
    EXPECT_EQ(info.channels, 0);
    EXPECT_EQ(info.codec_config, nullptr);
    EXPECT_EQ(info.codec_config_len, 0u);
    ASSERT_EQ(tavrinel_ts_demuxer_stream_at(demuxer, 0, &info), 0);
    EXPECT_EQ(info.is_video, 1);
    EXPECT_EQ(info.codec, static_cast<std::uint32_t>(TAVRINEL_CODEC_H264));
}

TEST_F(TsExports, ReaderRefusesAPushPastItsInputLimit) {
    // 64 << 20 is 67108864 bytes, exactly the limit. Nothing is polled between the pushes, so the
    // buffer is still full when one more byte arrives and is refused with 5.
    const Bytes8 big(64u << 20, 0x47);
    EXPECT_EQ(tavrinel_ts_demuxer_push_bytes(demuxer, big.data(), big.size()), 0);
    const std::uint8_t one = 0x47;
    EXPECT_EQ(tavrinel_ts_demuxer_push_bytes(demuxer, &one, 1), 5);
}

TEST_F(TsExports, PoisonedReaderAnswers8AndCountsNoStreams) {
    const Bytes8 in = tables();
    // The tables are pushed before arming, so the fault strikes the poll and not the push.
    ASSERT_EQ(tavrinel_ts_demuxer_push_bytes(demuxer, in.data(), in.size()), 0);
    TavrinelPacket packet{};
    std::uint8_t has_item = 5;
    fault_seam::arm();
    EXPECT_EQ(tavrinel_ts_demuxer_poll_packet(demuxer, &packet, &has_item), 7);
    // The 5 survives both the faulting call and the poisoned one: neither writes its outputs.
    EXPECT_EQ(has_item, 5);
    EXPECT_EQ(tavrinel_ts_demuxer_poll_packet(demuxer, &packet, &has_item), 8);
    EXPECT_EQ(has_item, 5);
    // Null data with length 1 would answer 1 on a healthy reader; poisoning is tested first.
    EXPECT_EQ(tavrinel_ts_demuxer_push_bytes(demuxer, nullptr, 1), 8);
    EXPECT_EQ(tavrinel_ts_demuxer_stream_count(demuxer), 0u);
    TavrinelStreamInfo info{};
    EXPECT_EQ(tavrinel_ts_demuxer_stream_at(demuxer, 0, &info), 8);
    TavrinelPacket* finished = nullptr;
    std::size_t count = 0;
    EXPECT_EQ(tavrinel_ts_demuxer_finish(demuxer, &finished, &count), 8);

    // Creation returns only a handle, so a fault of either kind shows as null. The seam is armed
    // again for each call.
    fault_seam::arm(fault_seam::Kind::OutOfMemory);
    EXPECT_EQ(tavrinel_ts_demuxer_create(), nullptr);
    fault_seam::arm();
    const TavrinelTsStream aac = stream(0x100, TAVRINEL_CODEC_AAC);
    EXPECT_EQ(tavrinel_ts_muxer_create(1, 0x1000, &aac, 1), nullptr);
    tavrinel_ts_demuxer_close(nullptr);
    tavrinel_ts_muxer_close(nullptr);
}

}  // namespace
}  // namespace tavrinel::ffi
