#include "decoder/vulkan/av1_dpb.hpp"

#include <algorithm>

#include "core/fault.hpp"

namespace tavrinel::decoder::vulkan {

Av1Dpb::Av1Dpb(std::uint32_t requested)
    : held_(std::max<std::size_t>(requested, 1), 0), outstanding_(held_.size(), 0) {}

bool Av1Dpb::holds_picture(std::size_t index) const {
    TAV_CHECK(index < held_.size());
    return held_[index] != 0;
}

bool Av1Dpb::outstanding(std::size_t index) const {
    TAV_CHECK(index < outstanding_.size());
    return outstanding_[index] != 0;
}

Status<Av1DpbError> Av1Dpb::set_outstanding(std::size_t index, bool outstanding) {
    if (index >= held_.size()) return Err(Av1DpbError::slot_out_of_range(index, held_.size()));
    outstanding_[index] = outstanding ? 1 : 0;
    return {};
}

Result<std::uint32_t, Av1DpbError> Av1Dpb::refresh_for_key_frame() {
    if (held_.empty()) return Err(Av1DpbError::no_free_slot(0));
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (held_[i] != 1) continue;
        if (outstanding_[i] != 0) return Err(Av1DpbError::outstanding_zero_copy_handle(i));
        held_[i] = 0;
    }
    // A free slot whose last picture the host still holds is not free to decode into.
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (held_[i] != 1 && outstanding_[i] == 0) {
            held_[i] = 1;
            return static_cast<std::uint32_t>(i);
        }
    }
    return Err(Av1DpbError::no_free_slot(held_.size()));
}

}  // namespace tavrinel::decoder::vulkan
