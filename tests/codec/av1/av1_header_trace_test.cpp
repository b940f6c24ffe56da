// The AV1 readers against what ffmpeg's trace_headers read in the same libaom, rav1e and SVT-AV1
// streams (tests/fixtures/av1).

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec/av1/av1_frame_header.hpp"
#include "codec/av1/av1_sequence_header.hpp"
#include "codec/av1/obu.hpp"
#include "codec/h264/trace_fixture.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::codec::av1 {
namespace {

using h264::testing::read_trace_file;
using h264::testing::TracedUnit;

// A fixture's OBUs beside the traced units of each: its "OBU header" and what follows it.
struct TracedObu {
    Obu obu;
    const TracedUnit* header = nullptr;
    const TracedUnit* body = nullptr;  // none for OBUs the filter traces by title only
};

struct Fixture {
    std::vector<std::uint8_t> stream;
    std::vector<TracedUnit> trace;
    // Filled last, in stream order, since each entry points into trace. Moving a Fixture keeps
    // those pointers good, while a copy's entries would still point at the trace of the original.
    std::vector<TracedObu> obus;
};

// Pairs OBUs and traced units with a single cursor that moves forward only, so both lists have to
// be in the same order. A parse failure is recorded and gives a Fixture without OBUs, which leaves
// the callers' loops nothing to do.
Fixture load(const std::string& name) {
    Fixture f{tavrinel::testing::read_fixture("av1/" + name + ".obu"), read_trace_file("av1/" + name + ".trace"), {}};
    const auto obus = parse_obu_header(f.stream);
    EXPECT_TRUE(obus.ok()) << name;
    if (!obus) return f;
    std::size_t unit = 0;
    for (const Obu& obu : *obus) {
        while (unit < f.trace.size() && f.trace[unit].title != "OBU header") ++unit;
        // Out of header units: the failure is recorded and the loop ends here, since pairing on
        // would index past the trace.
        if (unit == f.trace.size()) {
            ADD_FAILURE() << name << ": more OBUs than traced";
            break;
        }
        TracedObu traced{obu, &f.trace[unit], nullptr};
        // The unit right after a header is its body, unless that is already the next header or has
        // no elements. The test for elements matters later, as traced_header_bytes takes the first
        // and last one without checking.
        if (unit + 1 < f.trace.size() && f.trace[unit + 1].title != "OBU header" &&
            !f.trace[unit + 1].elements.empty()) {
            traced.body = &f.trace[unit + 1];
        }
        f.obus.push_back(traced);
        // Steps past the header just used, or the next OBU would match it again. A body needs no
        // step of its own: the search for the next header runs over it.
        ++unit;
    }
    return f;
}

void expect_obu(const TracedObu& t) {
    EXPECT_EQ(t.obu.obu_type, (*t.header)["obu_type"]);
    EXPECT_EQ(t.obu.kind, obu_kind(t.obu.obu_type));
    EXPECT_EQ(t.obu.payload.size(), static_cast<std::size_t>((*t.header)["obu_size"]));
}

void expect_sequence_header(const TracedUnit& t, const Av1SequenceHeader& seq) {
    EXPECT_EQ(seq.seq_profile, t["seq_profile"]);
    EXPECT_EQ(seq.frame_width_bits_minus_1, t["frame_width_bits_minus_1"]);
    EXPECT_EQ(seq.frame_height_bits_minus_1, t["frame_height_bits_minus_1"]);
    EXPECT_EQ(seq.max_frame_width_minus_1, t["max_frame_width_minus_1"]);
    EXPECT_EQ(seq.max_frame_height_minus_1, t["max_frame_height_minus_1"]);
    const std::pair<const char*, bool> flags[] = {
        {"use_128x128_superblock", seq.use_128x128_superblock},
        {"enable_filter_intra", seq.enable_filter_intra},
        {"enable_intra_edge_filter", seq.enable_intra_edge_filter},
        {"enable_interintra_compound", seq.enable_interintra_compound},
        {"enable_masked_compound", seq.enable_masked_compound},
        {"enable_warped_motion", seq.enable_warped_motion},
        {"enable_dual_filter", seq.enable_dual_filter},
        {"enable_order_hint", seq.enable_order_hint},
        {"enable_superres", seq.enable_superres},
        {"enable_cdef", seq.enable_cdef},
        {"enable_restoration", seq.enable_restoration},
        {"separate_uv_delta_q", seq.separate_uv_delta_q},
        {"color_range", seq.color_range},
    };
    for (const auto& [name, value] : flags) EXPECT_EQ(value, t[name] != 0) << name;
    EXPECT_EQ(seq.enable_jnt_comp, t.get("enable_jnt_comp", 0) != 0);
    EXPECT_EQ(seq.enable_ref_frame_mvs, t.get("enable_ref_frame_mvs", 0) != 0);
    // Coded as one less than the width: 6 in the trace means 7 bits. Without order hints the width
    // is 0 and the element is absent.
    EXPECT_EQ(seq.OrderHintBits, t["enable_order_hint"] ? t["order_hint_bits_minus_1"] + 1 : 0);
    const std::int64_t screen_content =
        t["seq_choose_screen_content_tools"] ? kSelectScreenContentTools : t["seq_force_screen_content_tools"];
    EXPECT_EQ(seq.seq_force_screen_content_tools, screen_content);
    // The select constant stands in two cases: when the choose flag is set, and when screen
    // content tools are forced off (0), where neither integer_mv element is coded. That is why
    // screen_content is tested before the trace is asked.
    std::int64_t integer_mv = kSelectIntegerMv;
    if (screen_content > 0 && !t["seq_choose_integer_mv"]) integer_mv = t["seq_force_integer_mv"];
    EXPECT_EQ(seq.seq_force_integer_mv, integer_mv);
    // Main profile codes no subsampling, it implies 4:2:0, so there is nothing in the trace to
    // compare with.
    EXPECT_EQ(seq.subsampling_x, 1);
    EXPECT_EQ(seq.subsampling_y, 1);
    EXPECT_EQ(seq.decoder_model_info_present_flag, t.get("decoder_model_info_present_flag", 0) != 0);
    EXPECT_EQ(seq.equal_picture_interval, t.get("equal_picture_interval", 0) != 0);
}

std::string at(const char* name, std::size_t i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

void expect_quantization(const TracedUnit& t, const Av1Quantization& q) {
    EXPECT_EQ(q.base_q_idx, t["base_q_idx"]);
    EXPECT_EQ(q.DeltaQYDc, t.get("delta_q_y_dc.delta_q", 0));
    EXPECT_EQ(q.DeltaQUDc, t.get("delta_q_u_dc.delta_q", 0));
    EXPECT_EQ(q.DeltaQUAc, t.get("delta_q_u_ac.delta_q", 0));
    // Without an element of its own V takes over the U value, so the fallback is the parsed U
    // delta, already compared above, and not 0. With U DC at -3 and no V element, V DC must be -3.
    EXPECT_EQ(q.DeltaQVDc, t.get("delta_q_v_dc.delta_q", q.DeltaQUDc));
    EXPECT_EQ(q.DeltaQVAc, t.get("delta_q_v_ac.delta_q", q.DeltaQUAc));
    EXPECT_EQ(q.using_qmatrix, t["using_qmatrix"] != 0);
    EXPECT_EQ(q.qm_y, t.get("qm_y", 0));
    EXPECT_EQ(q.qm_u, t.get("qm_u", 0));
    EXPECT_EQ(q.qm_v, t.get("qm_v", t.get("qm_u", 0)));
}

void expect_segmentation(const TracedUnit& t, const Av1Segmentation& s) {
    // Limits by feature: the first five are signed and run from -max to max, the last three start
    // at 0. Features 6 and 7 have a limit of 0, so their data stays 0 whatever was coded.
    constexpr int kMax[kSegLvlMax] = {255, 63, 63, 63, 63, 7, 0, 0};
    EXPECT_EQ(s.segmentation_enabled, t["segmentation_enabled"] != 0);
    for (std::size_t i = 0; i < kMaxSegments; ++i) {
        for (std::size_t j = 0; j < kSegLvlMax; ++j) {
            const std::string index = "[" + std::to_string(i) + "][" + std::to_string(j) + "]";
            const bool enabled = t.get("feature_enabled" + index, 0) != 0;
            EXPECT_EQ(s.FeatureEnabled[i][j], enabled) << index;
            const auto value = t.get("feature_value" + index, 0);
            const int low = j < 5 ? -kMax[j] : 0;
            // The reader stores clipped values while the trace shows the coded ones: -256 for
            // feature 0 has to come out as -255.
            EXPECT_EQ(s.FeatureData[i][j], std::clamp<std::int64_t>(value, low, kMax[j])) << index;
        }
    }
}

void expect_loop_filter(const TracedUnit& t, const Av1LoopFilter& lf) {
    // Reference deltas in force when the frame updates none, as in a key frame that inherits no
    // earlier state.
    constexpr std::int8_t kDefaults[kTotalRefsPerFrame] = {1, 0, 0, 0, -1, 0, -1, -1};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lf.loop_filter_level[i], t.get(at("loop_filter_level", i), 0));
    EXPECT_EQ(lf.loop_filter_sharpness, t.get("loop_filter_sharpness", 0));
    EXPECT_EQ(lf.loop_filter_delta_enabled, t.get("loop_filter_delta_enabled", 0) != 0);
    EXPECT_EQ(lf.loop_filter_delta_update, t.get("loop_filter_delta_update", 0) != 0);
    for (std::size_t i = 0; i < kTotalRefsPerFrame; ++i) {
        const bool update = t.get(at("update_ref_delta", i), 0) != 0;
        // The mask keeps the update of reference i in bit i, apart from the delta value: a coded
        // delta can equal the default and still counts as an update.
        EXPECT_EQ((lf.update_ref_delta >> i) & 1, update ? 1 : 0);
        EXPECT_EQ(lf.loop_filter_ref_deltas[i], t.get(at("loop_filter_ref_deltas", i), kDefaults[i]));
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const bool update = t.get(at("update_mode_delta", i), 0) != 0;
        EXPECT_EQ((lf.update_mode_delta >> i) & 1, update ? 1 : 0);
        EXPECT_EQ(lf.loop_filter_mode_deltas[i], t.get(at("loop_filter_mode_deltas", i), 0));
    }
}

void expect_cdef(const TracedUnit& t, const Av1Cdef& c) {
    // The two-bit secondary strength skips 3: coded 3 means strength 4, while 0 to 2 stand for
    // themselves.
    const auto secondary = [](std::int64_t coded) { return coded == 3 ? 4 : coded; };
    EXPECT_EQ(c.cdef_damping_minus_3, t.get("cdef_damping_minus_3", 0));
    EXPECT_EQ(c.cdef_bits, t.get("cdef_bits", 0));
    // Goes over all slots, not just the 1 << cdef_bits coded ones: with cdef_bits at 1, slots 2 to
    // 7 have no elements and must be 0.
    for (std::size_t i = 0; i < kMaxCdefStrengths; ++i) {
        EXPECT_EQ(c.cdef_y_pri_strength[i], t.get(at("cdef_y_pri_strength", i), 0));
        EXPECT_EQ(c.cdef_y_sec_strength[i], secondary(t.get(at("cdef_y_sec_strength", i), 0)));
        EXPECT_EQ(c.cdef_uv_pri_strength[i], t.get(at("cdef_uv_pri_strength", i), 0));
        EXPECT_EQ(c.cdef_uv_sec_strength[i], secondary(t.get(at("cdef_uv_sec_strength", i), 0)));
    }
}

void expect_loop_restoration(const TracedUnit& t, const Av1LoopRestoration& lr) {
    // Indexed by the coded lr_type, where 1 is Switchable and 2 is Wiener, so a coded value goes
    // through this table rather than a cast.
    constexpr Av1RestorationType kRemap[4] = {Av1RestorationType::None, Av1RestorationType::Switchable,
                                              Av1RestorationType::Wiener, Av1RestorationType::Sgrproj};
    bool uses_lr = false, uses_chroma_lr = false;
    for (std::size_t plane = 0; plane < kMaxPlanes; ++plane) {
        const auto type = t.get(at("lr_type", plane), 0);
        EXPECT_EQ(lr.FrameRestorationType[plane], kRemap[type]);
        uses_lr |= type != 0;
        uses_chroma_lr |= plane > 0 && type != 0;
    }
    EXPECT_EQ(lr.UsesLr, uses_lr);
    EXPECT_EQ(lr.usesChromaLr, uses_chroma_lr);
    // A shift of 0, 1 or 2 gives units of 64, 128 or 256 samples. The trace is asked for the shift
    // only when some plane uses restoration, as it is not coded otherwise.
    const auto luma = uses_lr ? 256 >> (2 - t["lr_unit_shift"]) : 0;
    const auto chroma = luma >> t.get("lr_uv_shift", 0);
    EXPECT_EQ(lr.LoopRestorationSize[0], luma);
    EXPECT_EQ(lr.LoopRestorationSize[1], chroma);
    EXPECT_EQ(lr.LoopRestorationSize[2], chroma);
}

// The bytes from the first traced element of the frame header to the end of its last one.
std::uint32_t traced_header_bytes(const TracedUnit& t) {
    const auto& first = t.elements.front();
    const auto& last = t.elements.back();
    // Positions and lengths are in bits, so where the first element starts cancels out, and adding
    // 7 rounds up: 150 bits give 157 / 8 = 19 bytes.
    return static_cast<std::uint32_t>((last.position + last.bits - first.position + 7) / 8);
}

void expect_frame_header(const TracedUnit& t, const Av1SequenceHeader& seq, const Av1FrameHeaderRead& read) {
    const Av1FrameHeader& h = read.header;
    EXPECT_EQ(read.header_bytes, traced_header_bytes(t));
    EXPECT_EQ(h.FrameWidth, t.get("frame_width_minus_1", seq.max_frame_width_minus_1) + 1);
    EXPECT_EQ(h.FrameHeight, t.get("frame_height_minus_1", seq.max_frame_height_minus_1) + 1);
    // Counts 4-sample columns, rounded up to whole 8-sample blocks: width 64 gives 16, width 66
    // gives 18.
    EXPECT_EQ(h.MiCols, 2 * ((h.FrameWidth + 7) / 8));
    EXPECT_EQ(h.disable_cdf_update, t["disable_cdf_update"] != 0);
    EXPECT_EQ(h.allow_screen_content_tools,
              t.get("allow_screen_content_tools", seq.seq_force_screen_content_tools) != 0);
    EXPECT_EQ(h.frame_size_override_flag, t["frame_size_override_flag"] != 0);
    EXPECT_EQ(h.order_hint, t.get("order_hint", 0));
    EXPECT_EQ(h.render_and_frame_size_different, t["render_and_frame_size_different"] != 0);
    EXPECT_EQ(h.allow_intrabc, t.get("allow_intrabc", 0) != 0);
    // Falls back to 1, unlike the flags around it: with disable_cdf_update set the element is not
    // coded and is taken as set.
    EXPECT_EQ(h.disable_frame_end_update_cdf, t.get("disable_frame_end_update_cdf", 1) != 0);
    EXPECT_EQ(t["tile_cols_log2"], 0);
    EXPECT_EQ(t["tile_rows_log2"], 0);
    expect_quantization(t, h.quantization);
    expect_segmentation(t, h.segmentation);
    EXPECT_EQ(h.delta_q_present, t.get("delta_q_present", 0) != 0);
    EXPECT_EQ(h.delta_q_res, t.get("delta_q_res", 0));
    EXPECT_EQ(h.delta_lf_present, t.get("delta_lf_present", 0) != 0);
    EXPECT_EQ(h.delta_lf_res, t.get("delta_lf_res", 0));
    EXPECT_EQ(h.delta_lf_multi, t.get("delta_lf_multi", 0) != 0);
    expect_loop_filter(t, h.loop_filter);
    expect_cdef(t, h.cdef);
    expect_loop_restoration(t, h.loop_restoration);
    EXPECT_EQ(static_cast<int>(h.TxMode), t.get("tx_mode", 0));
    EXPECT_EQ(h.reduced_tx_set, t["reduced_tx_set"] != 0);
}

TEST(Av1HeaderTrace, EveryKeptFieldEqualsTheTrace) {
    for (const char* name : {"libaom_key_64x64", "libaom_tools_64x64", "libaom_lossless_64x64", "rav1e_key_64x64",
                             "svtav1_key_64x64"}) {
        SCOPED_TRACE(name);
        const Fixture f = load(name);
        // The latest sequence header, needed to read any frame after it. It starts empty for each
        // fixture so that no stream is read with another's settings.
        std::optional<Av1SequenceHeader> seq;
        int frames = 0;
        for (const TracedObu& t : f.obus) {
            expect_obu(t);
            if (t.obu.kind == ObuKind::SequenceHeader) {
                const auto parsed = Av1SequenceHeader::parse(t.obu.payload);
                ASSERT_TRUE(parsed.ok()) << parsed.error().message();
                expect_sequence_header(*t.body, *parsed);
                seq = *parsed;
            } else if (t.obu.kind == ObuKind::Frame) {
                ASSERT_TRUE(seq.has_value());
                const auto read = read_av1_frame_header(t.obu.payload, *seq);
                ASSERT_TRUE(read.ok()) << read.error().message();
                SCOPED_TRACE("frame " + std::to_string(frames));
                expect_frame_header(*t.body, *seq, *read);
                ++frames;
            }
        }
        // Without this a fixture that held no frame OBU would pass with no frame header compared.
        EXPECT_GT(frames, 0);
    }
}

// Each encoder fixture shows one reason; the readers refuse it with that reason's text.
TEST(Av1HeaderTrace, RefusesWhatTheDecoderDoesNotSupport) {
    const struct {
        const char* fixture;
        const char* refusal;
    } cases[] = {
        {"libaom_inter_64x64", "frame_type != KEY_FRAME is not supported"},
        {"libaom_altref_64x64", "show_existing_frame == 1 is not supported"},
        {"libaom_two_tiles_128x64", "more than one tile is not supported"},
        {"libaom_10bit_64x64", "high_bitdepth == 1 (10/12-bit) is not supported (8-bit only)"},
        {"libaom_mono_64x64", "mono_chrome == 1 is not supported (4:2:0 3-plane only)"},
        {"libaom_444_64x64", "seq_profile != 0 (Main profile only) is not supported"},
        {"libaom_film_grain_64x64",
         "film_grain_params_present == 1 is not supported (architecturally excluded — see adr/vulkan/0002 Scope "
         "decision reason 3)"},
        {"libaom_decoder_model_64x64", "decoder_model_present_for_this_op == 1 is not supported this round"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Fixture f = load(c.fixture);
        std::optional<Av1SequenceHeader> seq;
        // A set, since later frames may repeat a reason; the check below asks for the expected
        // text among those seen, not for it alone.
        std::set<std::string> refusals;
        for (const TracedObu& t : f.obus) {
            expect_obu(t);
            if (t.obu.kind == ObuKind::SequenceHeader) {
                const auto parsed = Av1SequenceHeader::parse(t.obu.payload);
                if (parsed) {
                    expect_sequence_header(*t.body, *parsed);
                    seq = *parsed;
                } else {
                    // seq keeps its earlier value here. If none was accepted yet, the frames that
                    // follow are skipped, as there is nothing to read them with, and the sequence
                    // refusal is what remains.
                    refusals.insert(std::string(parsed.error().refusal()));
                }
            } else if ((t.obu.kind == ObuKind::Frame || t.obu.kind == ObuKind::FrameHeader) && seq) {
                const auto read = read_av1_frame_header(t.obu.payload, *seq);
                if (!read) refusals.insert(std::string(read.error().refusal()));
            }
        }
        EXPECT_TRUE(refusals.count(c.refusal) == 1) << "refusals seen: " << refusals.size();
        EXPECT_EQ(refusals.count(""), 0u) << "a malformed unit";
    }
}

}  // namespace
}  // namespace tavrinel::codec::av1
