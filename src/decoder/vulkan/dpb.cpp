#include "decoder/vulkan/dpb.hpp"

#include <algorithm>
#include <limits>

#include "core/fault.hpp"

namespace tavrinel::decoder::vulkan {

namespace {

std::int32_t saturate_to_int32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Dpb::Dpb(std::uint32_t requested)
    : slots_(std::clamp<std::size_t>(requested, 1, kMaxSlots)), outstanding_(slots_.size(), 0) {}

const DpbSlot& Dpb::slot(std::size_t index) const {
    TAV_CHECK(index < slots_.size());
    return slots_[index];
}

bool Dpb::outstanding(std::size_t index) const {
    TAV_CHECK(index < outstanding_.size());
    return outstanding_[index] != 0;
}

Status<DpbError> Dpb::check_index(std::size_t index) const {
    if (index >= slots_.size()) return Err(DpbError::slot_out_of_range(index, slots_.size()));
    return {};
}

Status<DpbError> Dpb::set_outstanding(std::size_t index, bool outstanding) {
    if (auto checked = check_index(index); !checked) return checked;
    outstanding_[index] = outstanding ? 1 : 0;
    return {};
}

std::optional<std::uint32_t> Dpb::has_free_slot() const {
    // A free slot whose last picture the host still holds is not free to decode into.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].occupied() && outstanding_[i] == 0) return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> Dpb::oldest_reference() const {
    std::optional<std::uint32_t> victim;
    // The first reference is the first candidate; only a later slot holding exactly a reference
    // (state 1) with a strictly smaller key replaces it.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const bool candidate = victim ? slots_[i].state == kSlotReference &&
                                            slots_[i].order_key < slots_[*victim].order_key
                                      : slots_[i].reference();
        if (candidate) victim = static_cast<std::uint32_t>(i);
    }
    return victim;
}

Result<std::uint32_t, DpbError> Dpb::acquire_slot() {
    if (const auto free = has_free_slot()) return *free;
    const auto victim = oldest_reference();
    if (!victim) return Err(DpbError::no_free_slot(slots_.size()));
    if (auto checked = check_index(*victim); !checked) return Err(checked.error());
    if (outstanding_[*victim] != 0) return Err(DpbError::outstanding_zero_copy_handle(*victim));
    slots_[*victim].state = kSlotFree;
    return *victim;
}

void Dpb::wrap_frame_numbers(std::uint32_t frame_num, std::int32_t max_frame_num) {
    // In 64 bits: within the standard's limits (max_frame_num up to 2^16) the key fits 32 bits,
    // and values outside them cannot overflow on the way.
    for (DpbSlot& slot : slots_) {
        if (!slot.occupied()) continue;
        const bool wrapped = static_cast<std::uint32_t>(slot.picture_id) > frame_num;
        slot.order_key =
            saturate_to_int32(std::int64_t{slot.picture_id} - (wrapped ? max_frame_num : 0));
    }
}

Status<DpbError> Dpb::store_picture(std::size_t index, const DpbSlot& slot) {
    if (auto checked = check_index(index); !checked) return checked;
    if (outstanding_[index] != 0) return Err(DpbError::outstanding_zero_copy_handle(index));
    slots_[index] = slot;
    return {};
}

Status<DpbError> Dpb::flush() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].occupied()) continue;
        if (outstanding_[i] != 0) return Err(DpbError::outstanding_zero_copy_handle(i));
        slots_[i].state = kSlotFree;
    }
    return {};
}

}  // namespace tavrinel::decoder::vulkan
