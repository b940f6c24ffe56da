#pragma once
// The GPU side of a picture: a kind and the native references of that kind. Kinds 0 to 6 lend
// their pointers; kind 7 owns a record of the GPU abstraction layer, released with the last copy
// of the frame. A picture of the Vulkan decoder (kind 5: its DPB image and the layer plus one)
// holds the decoder's session in the record, so the image outlives the decoder while it is held.

#include <cstdint>
#include <memory>

namespace tavrinel {

struct GpuFrameHandle {
    static constexpr std::uint32_t kD3d11Texture = 0;  // pointer: ID3D11Texture2D, subresource
    static constexpr std::uint32_t kPair = 5;          // pointer and word
    static constexpr std::uint32_t kSecondPointer = 6;  // pointer2
    static constexpr std::uint32_t kOwnedRecord = 7;    // record; no C form

    std::uint32_t kind = kD3d11Texture;
    void* pointer = nullptr;
    std::uint64_t word = 0;
    std::uint32_t subresource = 0;
    void* pointer2 = nullptr;
    std::shared_ptr<void> record;  // kind 7, and kind 5 from the Vulkan decoder

    friend bool operator==(const GpuFrameHandle&, const GpuFrameHandle&) = default;
};

}  // namespace tavrinel
