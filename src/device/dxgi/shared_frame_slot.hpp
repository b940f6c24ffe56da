#pragma once
// One texture the shared duplication worker publishes frames in, with the number of the
// publication that filled it last.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"

namespace tavrinel::device::dxgi {

struct SharedFrameSlot {
    explicit SharedFrameSlot(platform::ComPtr<ID3D11Texture2D> t) : texture(std::move(t)) {}

    // Held by the slot: valid as long as anybody refers to the slot, also after the worker ends.
    platform::ComPtr<ID3D11Texture2D> texture;
    // 0: never filled.
    std::atomic<std::uint64_t> stamp{0};
};

using SlotRef = std::shared_ptr<SharedFrameSlot>;

}  // namespace tavrinel::device::dxgi
