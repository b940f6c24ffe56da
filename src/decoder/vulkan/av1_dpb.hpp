#pragma once
// The slot table of an AV1 decode session. Every frame the session takes is a shown key frame,
// which refreshes every reference frame, so each frame releases all slots and takes the first.

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "decoder/vulkan/dpb_error.hpp"

namespace tavrinel::decoder::vulkan {

class Av1Dpb {
public:
    // max(requested, 1) slots, all free, none handed out.
    explicit Av1Dpb(std::uint32_t requested);

    std::size_t capacity() const { return held_.size(); }
    // Whether the slot holds a picture (index checked: a Fault past the capacity).
    bool holds_picture(std::size_t index) const;
    bool outstanding(std::size_t index) const;
    // Marks the slot's picture as handed out to the host (or given back).
    Status<Av1DpbError> set_outstanding(std::size_t index, bool outstanding);

    // Releases every slot that holds a picture, in slot order (stopping, with the earlier ones
    // released, at one still handed out), then takes the first free slot not handed out.
    Result<std::uint32_t, Av1DpbError> refresh_for_key_frame();

private:
    std::vector<std::uint8_t> held_;         // 1 holds a picture, 0 free
    std::vector<std::uint8_t> outstanding_;  // 1 while its picture is handed out
};

}  // namespace tavrinel::decoder::vulkan
