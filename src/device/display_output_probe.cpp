#include "device/display_output_probe.hpp"

#include "platform/d3d/adapters.hpp"

namespace tavrinel::device {

bool some_adapter_has_an_output() {
    auto factory = platform::d3d::create_dxgi_factory();
    if (!factory.ok()) return false;
    bool found = false;
    platform::d3d::walk_adapters(*factory.value().get(), [&](UINT, IDXGIAdapter1& adapter) {
        platform::ComPtr<IDXGIOutput> output;
        found = SUCCEEDED(adapter.EnumOutputs(0, output.put())) && output;
        return !found;
    });
    return found;
}

}  // namespace tavrinel::device
