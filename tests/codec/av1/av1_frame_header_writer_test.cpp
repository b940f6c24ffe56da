// The AV1 frame header writer against the reader: every header written reads back as written, over
// the sequence header choices that change the syntax, and its tile data starts right after it.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "codec/av1/av1_frame_header.hpp"
#include "codec/av1/av1_frame_header_writer.hpp"

namespace tavrinel::codec::av1 {
namespace {

// The base sequence, 1280x720. The bit counts are stored minus one, so 10 means 11 bits, enough
// for 1279. The two select constants leave screen content tools and integer motion to each frame
// header, and 7 order hint bits leave room for the hint of 5 used below.
Av1SequenceHeader plain_sequence() {
    Av1SequenceHeader seq;
    seq.frame_width_bits_minus_1 = 10;
    seq.frame_height_bits_minus_1 = 10;
    seq.max_frame_width_minus_1 = 1279;
    seq.max_frame_height_minus_1 = 719;
    seq.enable_order_hint = true;
    seq.OrderHintBits = 7;
    seq.seq_force_screen_content_tools = kSelectScreenContentTools;
    seq.seq_force_integer_mv = kSelectIntegerMv;
    seq.enable_cdef = true;
    seq.enable_restoration = true;
    return seq;
}

// Gives the coded fields mostly nonzero values, so that one the writer drops or misplaces shows up
// in the comparison. Each case then resets what its sequence or mode cannot carry.
Av1FrameHeader rich_header() {
    Av1FrameHeader h;
    h.order_hint = 5;
    h.allow_screen_content_tools = true;
    h.disable_frame_end_update_cdf = true;
    // The V values repeat the U values (3, -2 and matrix level 6): without separate_uv_delta_q the
    // stream carries one set for both planes, and a different V would not read back.
    h.quantization = {120, -4, 3, -2, 3, -2, true, 5, 6, 6};
    h.delta_q_present = true;
    h.delta_q_res = 2;
    h.delta_lf_present = true;
    h.delta_lf_res = 1;
    h.delta_lf_multi = true;
    auto& lf = h.loop_filter;
    lf.loop_filter_level = {20, 18, 7, 5};
    lf.loop_filter_sharpness = 3;
    lf.loop_filter_delta_enabled = true;
    lf.loop_filter_delta_update = true;
    // Only the entries whose bit is set are coded: 0x11 selects entries 0 and 4, the 2 and the
    // -63. The others must keep the AV1 default deltas, or they would read back differently. The
    // mode mask 0x2 selects entry 1 in the same way.
    lf.update_ref_delta = 0x11;
    lf.loop_filter_ref_deltas = {2, 0, 0, 0, -63, 0, -1, -1};
    lf.update_mode_delta = 0x2;
    lf.loop_filter_mode_deltas = {0, 63};
    h.cdef.cdef_damping_minus_3 = 3;
    // 2 bits select among 1 << 2 = 4 strengths, so all four entries of each list are coded. A
    // secondary strength is 0, 1, 2 or 4; a 3 cannot be expressed.
    h.cdef.cdef_bits = 2;
    h.cdef.cdef_y_pri_strength = {1, 15, 0, 7};
    h.cdef.cdef_y_sec_strength = {0, 4, 2, 1};
    h.cdef.cdef_uv_pri_strength = {3, 0, 9, 2};
    h.cdef.cdef_uv_sec_strength = {4, 0, 1, 2};
    h.TxMode = Av1TxMode::Select;
    h.reduced_tx_set = true;
    return h;
}

// Each case adjusts a fresh copy of the base sequence and header, writes the header, adds tile
// bytes and reads it back. A header edit must leave values the syntax can carry under that
// sequence, since fields that are not coded cannot return what was set.
TEST(Av1FrameHeaderWriter, WhatItWritesReadsBackAsWritten) {
    struct Case {
        const char* name;
        std::function<void(Av1SequenceHeader&)> sequence;
        std::function<void(Av1FrameHeader&)> header;
    };
    const Case cases[] = {
        {"every field set", [](Av1SequenceHeader&) {}, [](Av1FrameHeader&) {}},
        {"separate chroma deltas", [](Av1SequenceHeader& s) { s.separate_uv_delta_q = true; },
         [](Av1FrameHeader& h) { h.quantization.DeltaQVDc = -7, h.quantization.qm_v = 9; }},
        {"no tools in the sequence",
         [](Av1SequenceHeader& s) {
             s.enable_cdef = s.enable_restoration = s.enable_order_hint = false;
             // With no order hint bits the frame's hint is not coded, so the header edit below
             // sets it to 0 to match what is read.
             s.OrderHintBits = 0;
             s.seq_force_screen_content_tools = 0;
         },
         [](Av1FrameHeader& h) { h.cdef = {}, h.order_hint = 0, h.allow_screen_content_tools = false; }},
        {"screen content forced, integer motion chosen, superres possible, 128x128 superblocks",
         [](Av1SequenceHeader& s) {
             s.seq_force_screen_content_tools = 1;
             s.enable_superres = s.use_128x128_superblock = true;
         },
         [](Av1FrameHeader&) {}},
        {"timing without an equal interval",
         [](Av1SequenceHeader& s) {
             s.decoder_model_info_present_flag = true;
             // 9 means a 10-bit presentation time, which a shown frame carries when decoder model
             // info is present and the picture interval is not equal. It is not compared directly,
             // but a wrong width would shift the fields after it.
             s.frame_presentation_time_length_minus_1 = 9;
         },
         [](Av1FrameHeader&) {}},
        {"loop filter off, no deltas", [](Av1SequenceHeader&) {},
         [](Av1FrameHeader& h) {
             h.loop_filter = {};
             // The sharpness is coded even with the filter levels at 0, so a nonzero value checks
             // that it survives.
             h.loop_filter.loop_filter_sharpness = 1;
             // The loop filter delta flag is coded only when delta_q_present is set, so the two go
             // off together.
             h.delta_q_present = h.delta_lf_present = false;
             h.delta_q_res = h.delta_lf_res = 0;
             h.delta_lf_multi = false;
             h.TxMode = Av1TxMode::Largest;
         }},
        {"lossless", [](Av1SequenceHeader&) {},
         [](Av1FrameHeader& h) {
             // A base index of 0 without deltas makes the frame lossless. AV1 then codes no block
             // deltas, loop filter, CDEF or transform mode, and the transform mode is implied as
             // Only4x4.
             h.quantization = {};
             h.delta_q_present = h.delta_lf_present = h.delta_lf_multi = false;
             h.delta_q_res = h.delta_lf_res = 0;
             h.loop_filter = {};
             h.cdef = {};
             h.TxMode = Av1TxMode::Only4x4;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Av1SequenceHeader seq = plain_sequence();
        c.sequence(seq);
        Av1FrameHeader h = rich_header();
        c.header(h);
        auto payload = write_av1_frame_header(h, seq);
        // Taken before the tile bytes are added, so the reader's header_bytes must point exactly
        // at 0xAB.
        const std::size_t header_size = payload.size();
        payload.insert(payload.end(), {0xAB, 0xCD});  // tile data
        const auto read = read_av1_frame_header(payload, seq);
        ASSERT_TRUE(read.ok()) << read.error().message();
        EXPECT_EQ(read->header_bytes, header_size);
        const Av1FrameHeader& r = read->header;
        // The test sets no frame size, so the frame takes the sequence's maximum, 1279 + 1 = 1280.
        EXPECT_EQ(r.FrameWidth, seq.max_frame_width_minus_1 + 1u);
        EXPECT_EQ(r.order_hint, h.order_hint);
        // The frame's own flag counts only when the sequence leaves the choice open; a forced
        // sequence value decides whatever h holds.
        EXPECT_EQ(r.allow_screen_content_tools, seq.seq_force_screen_content_tools == kSelectScreenContentTools
                                                    ? h.allow_screen_content_tools
                                                    : seq.seq_force_screen_content_tools == 1);
        EXPECT_EQ(r.disable_frame_end_update_cdf, h.disable_frame_end_update_cdf);
        EXPECT_EQ(r.quantization, h.quantization);
        EXPECT_EQ(r.delta_q_present, h.delta_q_present);
        EXPECT_EQ(r.delta_q_res, h.delta_q_res);
        EXPECT_EQ(r.delta_lf_present, h.delta_lf_present);
        EXPECT_EQ(r.delta_lf_res, h.delta_lf_res);
        EXPECT_EQ(r.delta_lf_multi, h.delta_lf_multi);
        // A lossless frame carries no loop filter fields, so there is nothing written to compare
        // with; the same holds for CDEF below, which the sequence can also turn off.
        if (!r.CodedLossless) {
            EXPECT_EQ(r.loop_filter, h.loop_filter);
        }
        if (!r.CodedLossless && seq.enable_cdef) {
            EXPECT_EQ(r.cdef, h.cdef);
        }
        EXPECT_EQ(r.TxMode, h.TxMode);
        EXPECT_EQ(r.reduced_tx_set, h.reduced_tx_set);
        // Written again from what was read, the bytes are the same.
        EXPECT_EQ(write_av1_frame_header(r, seq), std::vector<std::uint8_t>(payload.begin(), payload.begin() + header_size));
    }
}

}  // namespace
}  // namespace tavrinel::codec::av1
