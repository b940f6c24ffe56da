// The shared texture on the machine's own Direct3D 12 and Direct3D 11 (under wine with Xvfb and
// mesa's Vulkan drivers). Wine 8.0 makes the Direct3D 12 device and the shared-heap texture but
// answers E_NOTIMPL to CreateSharedHandle, so there the bridge ends in BackendFailure.

#include <gtest/gtest.h>

#include <cstdlib>

#include "encoder/gpu_interop/shared_texture_bridge.hpp"
#include "platform/com_ptr.hpp"

namespace tavrinel::encoder::gpu_interop {
namespace {

using platform::ComPtr;

ComPtr<ID3D12Device> make_device() {
    ComPtr<ID3D12Device> device;
    if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, device.put_void()))) device.reset();
    return device;
}

TEST(SharedTextureBridgeOnTheMachine, SharesABgraTextureWithAD3d11DeviceOnTheSameAdapterWhereSharingExists) {
    auto device = make_device();
    ASSERT_TRUE(device) << "no Direct3D 12 device";
    auto bridge = create_d3d12_shared_texture(device.get(), 320, 240);
    if (std::getenv("TAVRINEL_UNDER_WINE") != nullptr) {
        ASSERT_FALSE(bridge.ok());
        EXPECT_EQ(bridge.error(), EncodeError::backend_failure());
        return;
    }
    ASSERT_TRUE(bridge.ok());
    ID3D11Texture2D* texture = bridge->d3d11_texture().value();
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 320u);
    EXPECT_EQ(desc.Height, 240u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    ComPtr<ID3D11Device> owner;
    texture->GetDevice(owner.put());
    EXPECT_EQ(owner.get(), bridge->d3d11_device().value());

    // The Direct3D 11 device sits on the Direct3D 12 device's adapter.
    auto dxgi = ComPtr<ID3D11Device>::retain(bridge->d3d11_device().value()).query<IDXGIDevice>(IID_IDXGIDevice);
    ASSERT_TRUE(dxgi);
    ComPtr<IDXGIAdapter> adapter;
    ASSERT_EQ(dxgi->GetAdapter(adapter.put()), S_OK);
    DXGI_ADAPTER_DESC adapter_desc{};
    ASSERT_EQ(adapter->GetDesc(&adapter_desc), S_OK);
    const LUID luid = platform::adapter_luid(*device.get());
    EXPECT_EQ(adapter_desc.AdapterLuid.LowPart, luid.LowPart);
    EXPECT_EQ(adapter_desc.AdapterLuid.HighPart, luid.HighPart);
}

TEST(SharedTextureBridgeOnTheMachine, ZeroSizeIsInvalidInput) {
    auto device = make_device();
    ASSERT_TRUE(device);
    auto bridge = create_d3d12_shared_texture(device.get(), 0, 240);
    ASSERT_FALSE(bridge.ok());
    EXPECT_EQ(bridge.error(), EncodeError::invalid_input());
}

}  // namespace
}  // namespace tavrinel::encoder::gpu_interop
