#include "encoder/d3d12/fence_wait.hpp"

#include <limits>

namespace tavrinel::encoder::d3d12 {

namespace {

// What a removed device's fences report (ID3D12Fence::GetCompletedValue documentation).
constexpr std::uint64_t kRemovedDevice = std::numeric_limits<std::uint64_t>::max();

EncodeError removed_device() { return call_failed(DXGI_ERROR_DEVICE_REMOVED, "ID3D12Fence::GetCompletedValue"); }

}  // namespace

Status<EncodeError> d3d12_wait_for_fence(ID3D12CommandQueue& queue, ID3D12Fence& fence, HANDLE event,
                                         std::uint64_t& value) {
    const std::uint64_t target = value + 1;
    if (HRESULT hr = queue.Signal(&fence, target); FAILED(hr)) return Err(call_failed(hr, "ID3D12CommandQueue::Signal"));
    value = target;
    std::uint64_t completed = fence.GetCompletedValue();
    if (completed < target) {
        if (HRESULT hr = fence.SetEventOnCompletion(target, event); FAILED(hr)) {
            return Err(call_failed(hr, "ID3D12Fence::SetEventOnCompletion"));
        }
        if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) {
            return Err(EncodeError::backend_failure().at("WaitForSingleObject"));
        }
        completed = fence.GetCompletedValue();
    }
    if (completed == kRemovedDevice) return Err(removed_device());
    return {};
}

}  // namespace tavrinel::encoder::d3d12
