#include "device/wasapi/endpoint_enumerator.hpp"

namespace tavrinel::device::wasapi {

platform::ComPtr<IMMDeviceEnumerator> create_endpoint_enumerator() {
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMMDeviceEnumerator, enumerator.put_void()))) {
        enumerator.reset();
    }
    return enumerator;
}

}  // namespace tavrinel::device::wasapi
