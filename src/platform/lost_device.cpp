#include "platform/lost_device.hpp"

#include "platform/audio_client.hpp"
#include "platform/d3d11.hpp"

namespace tavrinel::platform {

bool is_device_lost(std::int32_t hr) {
    return hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET || hr == AUDCLNT_E_DEVICE_INVALIDATED;
}

std::int32_t removal_reason(ID3D11Device& device, std::int32_t hr) {
    const HRESULT reason = device.GetDeviceRemovedReason();
    return FAILED(reason) ? reason : hr;
}

}  // namespace tavrinel::platform
