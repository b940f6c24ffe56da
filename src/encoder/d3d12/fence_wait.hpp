#pragma once
// Waiting for the GPU on a Direct3D 12 fence: the queue signals the next value and the CPU blocks
// on an event until the fence reaches exactly that value.

#include <cstdint>

#include "core/result.hpp"
#include "encoder/encode_error.hpp"
#include "platform/d3d12.hpp"

namespace tavrinel::encoder::d3d12 {

// Signals value + 1 on the queue, stores it in `value` and waits (without a time limit) until the
// fence reaches it. A failing Signal or SetEventOnCompletion, a failed wait, or a fence completed
// by a removed device (UINT64_MAX) answers an error: the work before the signal did not happen.
Status<EncodeError> d3d12_wait_for_fence(ID3D12CommandQueue& queue, ID3D12Fence& fence, HANDLE event,
                                         std::uint64_t& value);

}  // namespace tavrinel::encoder::d3d12
