// The three GOP builders of the Vulkan encoder over long runs: which frames are key pictures,
// which slot each frame writes and reads, and their numbering across group starts and wraps.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "encoder/vulkan/encode_gop.hpp"

namespace tavrinel::encoder::vulkan {
namespace {

// One frame as all three builders describe it: key flag, slot written, slot read.
struct Shape {
    bool key = false;
    std::uint32_t slot = 0;
    std::optional<std::uint32_t> reference_slot;
    friend bool operator==(const Shape&, const Shape&) = default;
};

template <class Frame>
Shape shape_of(const Frame& frame, bool key) {
    return {key, frame.slot, frame.reference ? std::optional(frame.reference->slot) : std::nullopt};
}

// The frames the key-picture rule and the slot ring give, written out from their definition.
std::vector<Shape> expected_shapes(std::uint32_t gop_length, std::uint32_t dpb_slots, std::uint32_t frames) {
    std::vector<Shape> shapes;
    std::uint32_t slot = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (gop_length <= 1 || i % gop_length == 0) {
            shapes.push_back({true, 0, std::nullopt});
            slot = 0;
        } else {
            const std::uint32_t previous = slot;
            slot = (slot + 1) % dpb_slots;
            shapes.push_back({false, slot, previous});
        }
    }
    return shapes;
}

TEST(VulkanEncodeGop, KeyPicturesAndTheSlotRingAgreeForEveryCodec) {
    struct Case {
        const char* name;
        std::uint32_t gop_length;
        std::uint32_t dpb_slots;
    };
    const Case cases[] = {
        {"every frame key", 1, 1}, {"two slots", 30, 2}, {"four slots", 30, 4},
        {"three slots, short groups", 5, 3}, {"group shorter than the ring", 3, 4}, {"one long group", 1000, 4},
    };
    for (const Case& c : cases) {
        H264Gop h264(c.gop_length);
        HevcGop hevc(c.gop_length);
        Av1Gop av1(c.gop_length);
        const std::vector<Shape> expected = expected_shapes(c.gop_length, c.dpb_slots, 200);
        for (std::uint32_t i = 0; i < expected.size(); ++i) {
            const H264Frame a = h264.next_frame(c.dpb_slots);
            const HevcFrame b = hevc.next_frame(c.dpb_slots);
            const Av1Frame d = av1.next_frame(c.dpb_slots);
            ASSERT_EQ(shape_of(a, a.is_idr), expected[i]) << c.name << " frame " << i;
            ASSERT_EQ(shape_of(b, b.is_idr), expected[i]) << c.name << " frame " << i;
            ASSERT_EQ(shape_of(d, d.is_key), expected[i]) << c.name << " frame " << i;
            ASSERT_LT(a.slot, c.dpb_slots);
        }
    }
}

TEST(VulkanEncodeGop, H264NumbersFramesAndIdrPicturesAcrossGroups) {
    H264Gop gop(30);
    std::vector<H264Frame> frames;
    for (int i = 0; i < 61; ++i) frames.push_back(gop.next_frame(2));
    for (int i : {0, 30, 60}) {
        EXPECT_TRUE(frames[i].is_idr) << i;
        EXPECT_EQ(frames[i].frame_num, 0u);
        EXPECT_EQ(frames[i].poc, 0);
        EXPECT_FALSE(frames[i].reference.has_value());
    }
    EXPECT_EQ(frames[0].idr_pic_id, 0);
    EXPECT_EQ(frames[30].idr_pic_id, 1);
    EXPECT_EQ(frames[60].idr_pic_id, 2);
    EXPECT_EQ(frames[31].frame_num, 1u);
    EXPECT_EQ(frames[31].poc, 2);
    ASSERT_TRUE(frames[31].reference.has_value());
    EXPECT_EQ(frames[31].reference->slot, 0u);
    EXPECT_EQ(frames[31].reference->picture, (H264SlotRecord{0, 0, true}));
    // Frame 29 refers to frame 28 as it was stored.
    ASSERT_TRUE(frames[29].reference.has_value());
    EXPECT_EQ(frames[29].reference->slot, frames[28].slot);
    EXPECT_EQ(frames[29].reference->picture, (H264SlotRecord{28, 56, false}));
}

TEST(VulkanEncodeGop, CountersWrapInsideLongGroups) {
    // frame_num counts modulo 65,536 and the AV1 order hint modulo 256, without a key picture.
    H264Gop h264(200000);
    Av1Gop av1(1000);
    HevcGop hevc(1000);
    std::uint32_t last_frame_num = 0;
    for (std::uint32_t i = 0; i < 65537; ++i) {
        const H264Frame f = h264.next_frame(4);
        EXPECT_EQ(f.is_idr, i == 0);
        last_frame_num = f.frame_num;
        if (i == 65535) {
            EXPECT_EQ(f.frame_num, 65535u);
        }
    }
    EXPECT_EQ(last_frame_num, 0u);
    for (std::uint32_t i = 0; i < 300; ++i) {
        const Av1Frame f = av1.next_frame(4);
        const HevcFrame g = hevc.next_frame(4);
        EXPECT_EQ(f.order_hint, i % 256) << i;
        EXPECT_EQ(f.is_key, i == 0);
        EXPECT_EQ(g.poc, static_cast<std::int32_t>(i));
        if (i > 0) {
            EXPECT_EQ(f.reference->picture.order_hint, (i - 1) % 256);
            EXPECT_EQ(g.reference->picture.poc, static_cast<std::int32_t>(i - 1));
        }
    }
}

TEST(VulkanEncodeGop, HevcPictureOrderStartsAgainAtEveryIdr) {
    HevcGop gop(4);
    std::vector<std::int32_t> pocs;
    for (int i = 0; i < 9; ++i) pocs.push_back(gop.next_frame(2).poc);
    EXPECT_EQ(pocs, (std::vector<std::int32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0}));
}

}  // namespace
}  // namespace tavrinel::encoder::vulkan
