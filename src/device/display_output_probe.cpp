#include "device/display_output_probe.hpp"

#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"

namespace tavrinel::device {

bool some_adapter_has_an_output() {
    platform::ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_IDXGIFactory1, factory.put_void())) || !factory) return false;
    for (UINT index = 0;; ++index) {
        platform::ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory->EnumAdapters1(index, adapter.put())) || !adapter) return false;
        platform::ComPtr<IDXGIOutput> output;
        if (SUCCEEDED(adapter->EnumOutputs(0, output.put())) && output) return true;
    }
}

}  // namespace tavrinel::device
