// The decoded picture buffer's slot tables and the reference lists built from them, by tables of
// slot states and frame numbers.

#include <gtest/gtest.h>

#include <vector>

#include "decoder/vulkan/av1_dpb.hpp"
#include "decoder/vulkan/dpb.hpp"
#include "decoder/vulkan/reference_lists.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

using codec::h264::RefPicListModification;

constexpr std::uint8_t kNonReference = 0;

struct SlotState {
    std::uint8_t state = kSlotFree;
    std::int32_t picture_id = 0;
    std::int32_t order_key = 0;
    bool outstanding = false;
};

Dpb make_dpb(const std::vector<SlotState>& states) {
    Dpb dpb(static_cast<std::uint32_t>(states.size()));
    for (std::size_t i = 0; i < states.size(); ++i) {
        const DpbSlot slot{.picture_id = states[i].picture_id, .order_key = states[i].order_key, .state = states[i].state};
        EXPECT_TRUE(dpb.store_picture(i, slot).ok());
        EXPECT_TRUE(dpb.set_outstanding(i, states[i].outstanding).ok());
    }
    return dpb;
}

std::vector<std::uint8_t> states_of(const Dpb& dpb) {
    std::vector<std::uint8_t> states;
    for (const auto& slot : dpb.slots()) states.push_back(slot.state);
    return states;
}

constexpr std::uint8_t R = kSlotReference;
constexpr std::uint8_t F = kSlotFree;
constexpr std::uint8_t N = kNonReference;

TEST(Dpb, CapacityIsOneEntryPerLayerUpToSeventeen) {
    for (const auto& [requested, capacity] : {std::pair{0u, 1u}, {1u, 1u}, {5u, 5u}, {16u, 16u}, {17u, 17u},
                                             {18u, 17u}, {0xFFFFFFFFu, 17u}}) {
        const Dpb dpb(requested);
        EXPECT_EQ(dpb.capacity(), capacity) << requested;
        EXPECT_EQ(states_of(dpb), std::vector<std::uint8_t>(capacity, F));
    }
}

TEST(Dpb, AcquireTakesAFreeSlotOrEvictsTheOldestReference) {
    const struct {
        const char* name;
        std::vector<SlotState> slots;
        Result<std::uint32_t, DpbError> expected;
        std::vector<std::uint8_t> after;
    } cases[] = {
        {"first free slot", {{R, 0, 3}, {F}, {F}}, 1u, {R, F, F}},
        {"one reference in a table of one", {{R, 0, 7}}, 0u, {F}},
        {"the one reference is handed out", {{R, 0, 7, true}}, Err(DpbError::outstanding_zero_copy_handle(0)), {R}},
        {"smallest order key", {{R, 0, 5}, {R, 0, -2}, {R, 0, 1}}, 1u, {R, F, R}},
        {"equal keys: the lower slot", {{R, 0, 4}, {R, 0, 2}, {R, 0, 2}}, 1u, {R, F, R}},
        {"non-references are never evicted", {{N}, {N}}, Err(DpbError::no_free_slot(2)), {N, N}},
        {"a non-reference is skipped for a reference", {{N, 0, -9}, {R, 0, 3}}, 1u, {N, F}},
        // A picture still handed out stays where it is even when its slot is free again.
        {"free but handed out", {{F, 0, 0, true}, {F}}, 1u, {F, F}},
        {"free but handed out, a reference to evict", {{F, 0, 0, true}, {R, 0, 1}}, 1u, {F, F}},
        {"free but handed out, nothing to evict", {{F, 0, 0, true}, {N}}, Err(DpbError::no_free_slot(2)), {F, N}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dpb dpb = make_dpb(c.slots);
        const auto slot = dpb.acquire_slot();
        ASSERT_EQ(slot.ok(), c.expected.ok());
        if (slot) {
            EXPECT_EQ(*slot, *c.expected);
        } else {
            EXPECT_EQ(slot.error(), c.expected.error());
        }
        EXPECT_EQ(states_of(dpb), c.after);
    }
}

TEST(Dpb, OnlyAStateOfExactlyOneReplacesTheFirstCandidate) {
    // State 3 is a reference (bit 0) and can be the first candidate, but a later slot with the
    // same bit and another value never replaces it.
    const Dpb first = make_dpb({{3, 0, 9}, {R, 0, 1}});
    EXPECT_EQ(first.oldest_reference(), 1u);
    const Dpb later = make_dpb({{R, 0, 9}, {3, 0, 1}});
    EXPECT_EQ(later.oldest_reference(), 0u);
    EXPECT_FALSE(make_dpb({{N}, {F}}).oldest_reference().has_value());
    EXPECT_EQ(make_dpb({{N}, {F}}).has_free_slot(), 1u);
    EXPECT_FALSE(make_dpb({{N}, {R}}).has_free_slot().has_value());
}

TEST(Dpb, FrameNumbersWrapAroundMaxFrameNum) {
    const struct {
        const char* name;
        std::vector<SlotState> slots;  // picture ids
        std::uint32_t frame_num;
        std::int32_t max_frame_num;
        std::vector<std::int32_t> keys;
    } cases[] = {
        {"no wrap", {{R, 3}, {R, 4}, {N, 2}}, 5, 16, {3, 4, 2}},
        {"14 and 15 before frame 1", {{R, 14}, {R, 15}, {R, 0}}, 1, 16, {-2, -1, 0}},
        {"equal to the current frame_num", {{R, 7}}, 7, 16, {7}},
        {"free slots keep their stale keys", {{F, 9, 42}, {R, 9}}, 1, 16, {42, -7}},
        {"the largest max_frame_num", {{R, 65535}, {R, 2}}, 3, 65536, {-1, 2}},
        // Compared as unsigned: a negative id is above any frame_num.
        {"negative id", {{R, -1}}, 5, 16, {-17}},
        // Far outside the standard's limits the key saturates instead of overflowing.
        {"outside the limits", {{R, 2147483647}}, 0, -2147483647 - 1, {2147483647}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dpb dpb = make_dpb(c.slots);
        dpb.wrap_frame_numbers(c.frame_num, c.max_frame_num);
        std::vector<std::int32_t> keys;
        for (const auto& slot : dpb.slots()) keys.push_back(slot.order_key);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(Dpb, WrapThenListAndEvictAcrossFrameNumZero) {
    // max_frame_num 16: ids 14 and 15 before the current frame_num 1, and one of id 0.
    Dpb dpb = make_dpb({{R, 14}, {R, 0}, {R, 15}});
    dpb.wrap_frame_numbers(1, 16);
    EXPECT_EQ(build_h264_p_ref_list(dpb), (std::vector<std::uint32_t>{1, 2, 0}));
    EXPECT_EQ(dpb.acquire_slot().value(), 0u);
}

TEST(Dpb, StoreAndFlush) {
    Dpb dpb(2);
    const DpbSlot picture{.picture_id = 3, .order_key = 3, .picture_order_count = 6, .state = R, .spare = {1, 2, 3}};
    EXPECT_EQ(dpb.store_picture(2, picture).error(), DpbError::slot_out_of_range(2, 2));
    ASSERT_TRUE(dpb.store_picture(1, picture).ok());
    EXPECT_EQ(dpb.slot(1), picture);
    ASSERT_TRUE(dpb.set_outstanding(1, true).ok());
    EXPECT_EQ(dpb.store_picture(1, DpbSlot{}).error(), DpbError::outstanding_zero_copy_handle(1));
    EXPECT_EQ(dpb.set_outstanding(5, true).error(), DpbError::slot_out_of_range(5, 2));

    // The second occupied slot is handed out: the first is freed, the rest stays.
    Dpb table = make_dpb({{F}, {R}, {N}, {R, 0, 0, true}, {R}});
    EXPECT_EQ(table.flush().error(), DpbError::outstanding_zero_copy_handle(3));
    EXPECT_EQ(states_of(table), (std::vector<std::uint8_t>{F, F, F, R, R}));
    ASSERT_TRUE(table.set_outstanding(3, false).ok());
    EXPECT_TRUE(table.flush().ok());
    EXPECT_EQ(states_of(table), (std::vector<std::uint8_t>(5, F)));
    EXPECT_TRUE(Dpb(4).flush().ok());
}

TEST(H264ReferenceList, InitialListByDescendingKeyStable) {
    const Dpb dpb = make_dpb({{R, 0, 2}, {N, 0, 9}, {R, 0, 5}, {F, 0, 7}, {R, 0, 2}, {3, 0, 4}});
    EXPECT_EQ(build_h264_p_ref_list(dpb), (std::vector<std::uint32_t>{2, 5, 0, 4}));
    EXPECT_TRUE(build_h264_p_ref_list(Dpb(3)).empty());
}

TEST(H264ReferenceList, ShortTermModification) {
    // Slots 0..3 hold frames 3, 4, 5, 6 (keys = PicNum); the current frame_num is 7.
    const Dpb dpb = make_dpb({{R, 3, 3}, {R, 4, 4}, {R, 5, 5}, {R, 6, 6}});
    const std::vector<std::uint32_t> initial = build_h264_p_ref_list(dpb);  // 3, 2, 1, 0
    const struct {
        const char* name;
        std::vector<RefPicListModification> entries;
        std::int32_t curr_pic_num;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"none", {}, 7, {3, 2, 1, 0}},
        {"picture 3 first", {{0, 3}}, 7, {0, 3, 2, 1}},
        {"picture 4 then 3", {{0, 2}, {0, 0}}, 7, {1, 0, 3, 2}},
        {"subtract then add back", {{0, 3}, {1, 0}}, 7, {0, 1, 3, 2}},
        // Picture 2 is not in the table: skipped, and the next entry still goes to position 0.
        {"a picture not in the table", {{0, 4}, {1, 1}}, 7, {1, 3, 2, 0}},
        {"other idc values are skipped", {{3, 0}, {2, 1}, {0, 1}}, 7, {2, 3, 1, 0}},
        // Differences of 2^31 - 1 and more: no picture matches, nothing overflows.
        {"the largest difference", {{0, 4294967294u}, {0, 0}}, 7, {3, 2, 1, 0}},
        {"the largest difference, adding", {{1, 4294967294u}, {1, 4294967294u}}, 7, {3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apply_ref_pic_list_modification(initial, dpb, c.entries, c.curr_pic_num, 16), c.expected);
    }
    // A picture not yet in the list makes it one longer; repeats of its index go.
    EXPECT_EQ(apply_ref_pic_list_modification({2, 2, 1}, dpb, std::vector<RefPicListModification>{{0, 3}}, 7, 16),
              (std::vector<std::uint32_t>{0, 2, 2, 1}));
    EXPECT_EQ(apply_ref_pic_list_modification({2, 1, 2}, dpb, std::vector<RefPicListModification>{{0, 1}}, 7, 16),
              (std::vector<std::uint32_t>{2, 1}));
}

TEST(H264ReferenceList, TheLargestDifferenceIsTwoToTheThirtyOneLessOne) {
    // abs_diff_pic_num_minus1 = 2^32 - 2 (the largest ue(v)): absDiff 2^31 - 1, so with MaxPicNum
    // 2^31 - 1 the prediction comes back to CurrPicNum 7; 2^32 - 1 would find nothing.
    const Dpb dpb = make_dpb({{R, 3, 3}, {R, 7, 7}});
    EXPECT_EQ(apply_ref_pic_list_modification({0, 1}, dpb, std::vector<RefPicListModification>{{0, 4294967294u}}, 7,
                                              2147483647),
              (std::vector<std::uint32_t>{1, 0}));
}

TEST(H264ReferenceList, ModificationMatchesWrappedKeys) {
    // frame_num 1 after 14 and 15 (max 16): PicNum -2 and -1. 1 - 3 + 16 = 14 > 1, so -2.
    Dpb dpb = make_dpb({{R, 14}, {R, 15}});
    dpb.wrap_frame_numbers(1, 16);
    const auto initial = build_h264_p_ref_list(dpb);
    ASSERT_EQ(initial, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(apply_ref_pic_list_modification(initial, dpb, std::vector<RefPicListModification>{{0, 2}}, 1, 16),
              (std::vector<std::uint32_t>{0, 1}));
}

TEST(HevcReferencePocs, UsedPicturesEachSideInEntryOrder) {
    codec::hevc::HevcStRefPicSet rps;
    rps.negative.push_back({-1, true});
    rps.negative.push_back({-2, false});
    rps.negative.push_back({-4, true});
    rps.positive.push_back({2, true});
    const auto pocs = derive_hevc_rps_pocs(rps, 10);
    EXPECT_EQ(pocs.before, (std::vector<std::int64_t>{9, 6}));
    EXPECT_EQ(pocs.after, (std::vector<std::int64_t>{12}));
    // No overflow at the ends of the 32-bit range.
    codec::hevc::HevcStRefPicSet far;
    far.negative.push_back({-2147483647 - 1, true});
    far.positive.push_back({2147483647, true});
    const auto ends = derive_hevc_rps_pocs(far, -5);
    EXPECT_EQ(ends.before, (std::vector<std::int64_t>{-2147483653LL}));
    EXPECT_EQ(ends.after, (std::vector<std::int64_t>{2147483642LL}));
}

TEST(Av1Dpb, EveryFrameReleasesAllSlotsAndTakesTheFirst) {
    EXPECT_EQ(Av1Dpb(0).capacity(), 1u);
    Av1Dpb dpb(3);
    EXPECT_EQ(dpb.refresh_for_key_frame().value(), 0u);
    EXPECT_EQ(dpb.refresh_for_key_frame().value(), 0u);
    EXPECT_TRUE(dpb.holds_picture(0));
    EXPECT_FALSE(dpb.holds_picture(1));

    // Slot 0 handed out: the refresh stops there.
    ASSERT_TRUE(dpb.set_outstanding(0, true).ok());
    EXPECT_EQ(dpb.refresh_for_key_frame().error(), Av1DpbError::outstanding_zero_copy_handle(0));
    EXPECT_TRUE(dpb.holds_picture(0));
    ASSERT_TRUE(dpb.set_outstanding(0, false).ok());
    EXPECT_EQ(dpb.refresh_for_key_frame().value(), 0u);
    EXPECT_EQ(dpb.set_outstanding(3, true).error(), Av1DpbError::slot_out_of_range(3, 3));

    // A free slot whose picture the host still holds is passed over.
    Av1Dpb held(2);
    ASSERT_TRUE(held.set_outstanding(0, true).ok());
    EXPECT_EQ(held.refresh_for_key_frame().value(), 1u);
    Av1Dpb single(1);
    ASSERT_TRUE(single.set_outstanding(0, true).ok());
    EXPECT_EQ(single.refresh_for_key_frame().error(), Av1DpbError::no_free_slot(1));
}

TEST(DpbErrors, TextsPutThePayloadInDecimal) {
    EXPECT_EQ(DpbError::outstanding_zero_copy_handle(3).message(),
              "DPB slot 3 still has an outstanding Zero-Copy handle");
    EXPECT_EQ(DpbError::no_free_slot(16).message(), "no free DPB slot available (capacity 16)");
    EXPECT_EQ(DpbError::slot_out_of_range(18446744073709551615u, 4).message(),
              "DPB slot index 18446744073709551615 out of range (capacity 4)");
    EXPECT_EQ(Av1DpbError::outstanding_zero_copy_handle(0).message(),
              "AV1 DPB slot 0 still has an outstanding Zero-Copy handle");
    EXPECT_EQ(Av1DpbError::no_free_slot(8).message(), "no free AV1 DPB slot available (capacity 8)");
    EXPECT_EQ(Av1DpbError::slot_out_of_range(9, 8).message(), "AV1 DPB slot index 9 out of range (capacity 8)");
}

}  // namespace
}  // namespace tavrinel::decoder::vulkan
