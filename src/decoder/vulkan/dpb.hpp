#pragma once
// The slot table of an H.264 or HEVC decode session: what each array layer of the DPB image
// holds, and which layers have a picture handed out to the host without a copy.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "decoder/vulkan/dpb_error.hpp"

namespace tavrinel::decoder::vulkan {

inline constexpr std::uint8_t kSlotReference = 1;
inline constexpr std::uint8_t kSlotFree = 2;

struct DpbSlot {
    std::int32_t picture_id = 0;          // H.264: frame_num; HEVC: 0
    std::int32_t order_key = 0;           // H.264: FrameNumWrap (= PicNum for frames); HEVC: 0
    std::int32_t picture_order_count = 0;  // H.264: PicOrderCnt; HEVC: 0
    // kSlotFree; kSlotReference; any other value holds a picture that is not a reference.
    std::uint8_t state = kSlotFree;
    std::array<std::uint8_t, 3> spare{};  // copied with the slot, never read

    bool occupied() const { return state != kSlotFree; }
    bool reference() const { return (state & 1) != 0; }

    friend bool operator==(const DpbSlot&, const DpbSlot&) = default;
};

class Dpb {
public:
    // One entry per layer of the DPB image: the 16 references a stream may keep and the picture
    // being decoded.
    static constexpr std::size_t kMaxSlots = 17;

    // clamp(requested, 1, 17) free slots, none handed out.
    explicit Dpb(std::uint32_t requested);

    std::size_t capacity() const { return slots_.size(); }
    std::span<const DpbSlot> slots() const { return slots_; }
    // Index checked (a Fault past the capacity).
    const DpbSlot& slot(std::size_t index) const;
    bool outstanding(std::size_t index) const;

    // Marks the slot's picture as handed out to the host (or given back).
    Status<DpbError> set_outstanding(std::size_t index, bool outstanding);

    // The slot for the picture about to be decoded: the first free slot not handed out, else the
    // oldest reference (freed here), unless that one is handed out.
    Result<std::uint32_t, DpbError> acquire_slot();
    // The first free slot not handed out.
    std::optional<std::uint32_t> has_free_slot() const;
    // The reference slot with the smallest order key, the lowest index on a tie.
    std::optional<std::uint32_t> oldest_reference() const;
    // FrameNumWrap of every occupied slot against the current frame_num.
    void wrap_frame_numbers(std::uint32_t frame_num, std::int32_t max_frame_num);
    Status<DpbError> store_picture(std::size_t index, const DpbSlot& slot);
    // Frees every occupied slot (an IDR picture); stops at a slot still handed out, keeping the
    // slots freed before it free.
    Status<DpbError> flush();

private:
    Status<DpbError> check_index(std::size_t index) const;

    std::vector<DpbSlot> slots_;
    std::vector<std::uint8_t> outstanding_;
};

}  // namespace tavrinel::decoder::vulkan
