#pragma once
// A FakeGpu whose adapters are known by LUID alone, with the raw-pointer helpers the tests of
// texture sharing between Direct3D 12 and Direct3D 11 use: Direct3D 12 devices on an adapter,
// Direct3D 11 devices outside every adapter and textures on them. Calls are logged to the GPU's
// log ("ID3D12Device::CreateCommittedResource", "CloseHandle", ...).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_gpu.hpp"
#include "platform/d3d12.hpp"

namespace tavrinel::fakes {

using SharingDeviceRequest = GpuDeviceRequest;

class FakeGpuSharing : public FakeGpu {
public:
    // The machine's adapters by LUID; EnumAdapterByLuid finds only these.
    explicit FakeGpuSharing(std::vector<LUID> adapters);

    // A new Direct3D 12 device (one reference, the caller's).
    ID3D12Device* make_d3d12_device(D3d12Options options = {});
    // A new Direct3D 11 device outside the factory (one reference, the caller's); with_device1
    // false: it does not answer ID3D11Device1; multithread false: nor ID3D10Multithread.
    ID3D11Device* make_d3d11_device(bool with_device1 = true, bool multithread = true);
    // A 64 x 48 BGRA texture on the device (one reference, the caller's).
    ID3D11Texture2D* make_texture(ID3D11Device* device);
};

}  // namespace tavrinel::fakes
