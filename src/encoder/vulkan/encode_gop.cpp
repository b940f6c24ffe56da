#include "encoder/vulkan/encode_gop.hpp"

#include <algorithm>

namespace tavrinel::encoder::vulkan {

template <class Record>
typename GopRing<Record>::Step GopRing<Record>::begin(std::uint32_t dpb_slots) {
    Step step;
    if (frames_in_gop_ == 0 || frames_in_gop_ >= gop_length_) {
        frames_in_gop_ = 0;
        slots_.fill(std::nullopt);
        next_slot_ = 0;
        has_last_ = false;
        step.key = true;
        return step;
    }
    // A ring larger than the slots the builder keeps would index past them.
    step.slot = next_slot_ % std::clamp<std::uint32_t>(dpb_slots, 1, kMaxGopSlots);
    if (has_last_ && slots_[last_slot_]) step.reference.emplace(last_slot_, *slots_[last_slot_]);
    return step;
}

template <class Record>
void GopRing<Record>::store(std::uint32_t slot, const Record& record, std::uint32_t dpb_slots) {
    slots_[slot] = record;
    next_slot_ = (slot + 1) % std::clamp<std::uint32_t>(dpb_slots, 1, kMaxGopSlots);
    has_last_ = true;
    last_slot_ = slot;
    ++frames_in_gop_;
}

template class GopRing<H264SlotRecord>;
template class GopRing<HevcSlotRecord>;
template class GopRing<Av1SlotRecord>;

H264Frame H264Gop::next_frame(std::uint32_t dpb_slots) {
    auto step = ring_.begin(dpb_slots);
    if (step.key) frame_num_ = 0;
    H264Frame frame;
    if (step.reference) frame.reference = H264Reference{step.reference->first, step.reference->second};
    frame.slot = step.slot;
    frame.frame_num = frame_num_;
    frame.poc = static_cast<std::int32_t>(2 * frame_num_);
    frame.idr_pic_id = idr_pic_id_;
    frame.is_idr = step.key;
    ring_.store(frame.slot, {frame.frame_num, frame.poc, frame.is_idr}, dpb_slots);
    if (frame.is_idr) ++idr_pic_id_;
    frame_num_ = (frame_num_ + 1) % 65536;
    return frame;
}

HevcFrame HevcGop::next_frame(std::uint32_t dpb_slots) {
    auto step = ring_.begin(dpb_slots);
    if (step.key) poc_ = 0;
    HevcFrame frame;
    if (step.reference) frame.reference = HevcReference{step.reference->first, step.reference->second};
    frame.slot = step.slot;
    frame.poc = poc_;
    frame.is_idr = step.key;
    ring_.store(frame.slot, {frame.poc, frame.is_idr}, dpb_slots);
    ++poc_;
    return frame;
}

Av1Frame Av1Gop::next_frame(std::uint32_t dpb_slots) {
    auto step = ring_.begin(dpb_slots);
    if (step.key) order_hint_ = 0;
    Av1Frame frame;
    if (step.reference) frame.reference = Av1Reference{step.reference->first, step.reference->second};
    frame.slot = step.slot;
    frame.order_hint = order_hint_;
    frame.is_key = step.key;
    ring_.store(frame.slot, {frame.is_key, frame.order_hint}, dpb_slots);
    order_hint_ = static_cast<std::uint8_t>(order_hint_ + 1);
    return frame;
}

}  // namespace tavrinel::encoder::vulkan
