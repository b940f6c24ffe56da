#include "fakes/fake_d3d_sharing.hpp"

namespace tavrinel::fakes {

namespace {

std::vector<FakeGpuAdapter> adapters_of(const std::vector<LUID>& luids) {
    std::vector<FakeGpuAdapter> out;
    for (const LUID& luid : luids) out.push_back(adapter_at(luid));
    return out;
}

}  // namespace

FakeGpuSharing::FakeGpuSharing(std::vector<LUID> adapters) : FakeGpu(adapters_of(adapters)) {}

ID3D12Device* FakeGpuSharing::make_d3d12_device(D3d12Options options) {
    return create_d3d12_device(options).detach();
}

ID3D11Device* FakeGpuSharing::make_d3d11_device(bool with_device1, bool multithread) {
    return create_d3d11_device(std::nullopt, FakeD3d11Options{with_device1, multithread}).detach();
}

ID3D11Texture2D* FakeGpuSharing::make_texture(ID3D11Device* device) {
    return create_texture(device, bgra_texture_desc(64, 48)).detach();
}

}  // namespace tavrinel::fakes
