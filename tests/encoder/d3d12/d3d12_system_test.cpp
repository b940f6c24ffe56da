// The Direct3D 12 pieces of the encoder and the bridges on the machine's own Direct3D 12 (under
// wine with Xvfb and mesa's Vulkan drivers). Wine 8.0 makes the device, its queues and fences, and
// finds the device's adapter by LUID, but refuses the shared NV12 texture of the decode bridge
// (CreateTexture2D), answers E_NOTIMPL to the NT handle of a Direct3D 12 texture and
// E_NOINTERFACE to the video device, so there the bridges and the encoder end in their refusals;
// on Windows with a video encoder they go further.

#include <gtest/gtest.h>

#include <cstdlib>

#include "encoder/d3d12/d3d12_video_encoder.hpp"
#include "encoder/d3d12/fence_wait.hpp"
#include "encoder/gpu_interop/d3d11_shared_decode_bridge.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d/adapters.hpp"
#include "platform/d3d/device.hpp"

namespace tavrinel::encoder::d3d12 {
namespace {

using platform::ComPtr;

bool under_wine() { return std::getenv("TAVRINEL_UNDER_WINE") != nullptr; }

ComPtr<ID3D12Device> make_device() {
    ComPtr<ID3D12Device> device;
    if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, device.put_void()))) device.reset();
    return device;
}

// GetAdapterLuid fills the result through the hidden pointer of the x64 COM convention: the LUID
// it gives names an adapter DXGI knows.
TEST(D3d12OnTheMachine, TheDevicesAdapterLuidFindsItsDxgiAdapter) {
    auto device = make_device();
    ASSERT_TRUE(device) << "no Direct3D 12 device";
    const LUID luid = platform::adapter_luid(*device.get());
    auto adapter = platform::d3d::adapter_by_luid(luid);
    ASSERT_TRUE(adapter.ok()) << adapter.error().step;
    DXGI_ADAPTER_DESC desc{};
    ASSERT_EQ(adapter.value()->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.AdapterLuid.LowPart, luid.LowPart);
    EXPECT_EQ(desc.AdapterLuid.HighPart, luid.HighPart);
}

TEST(D3d12OnTheMachine, FenceWaitsEndAtTheValueJustSignalled) {
    auto device = make_device();
    ASSERT_TRUE(device);
    const D3D12_COMMAND_QUEUE_DESC desc{D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    ComPtr<ID3D12CommandQueue> queue;
    ASSERT_EQ(device->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, queue.put_void()), S_OK);
    ComPtr<ID3D12Fence> fence;
    ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, fence.put_void()), S_OK);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    std::uint64_t value = 0;
    for (std::uint64_t round = 1; round <= 3; ++round) {
        ASSERT_TRUE(d3d12_wait_for_fence(*queue.get(), *fence.get(), event, value).ok());
        EXPECT_EQ(value, round);
        EXPECT_GE(fence->GetCompletedValue(), round);
    }
    CloseHandle(event);
}

TEST(D3d12OnTheMachine, TheVideoEncoderNeedsTheVideoDevice) {
    auto device = make_device();
    ASSERT_TRUE(device);
    ComPtr<ID3D12VideoDevice> video;
    const HRESULT hr = device->QueryInterface(IID_ID3D12VideoDevice, video.put_void());
    D3d12EncoderSettings settings;
    settings.width = 64;
    settings.height = 48;
    auto encoder = D3d12VideoEncoder::create(*device.get(), settings);
    if (under_wine()) {
        EXPECT_EQ(hr, E_NOINTERFACE);
        ASSERT_FALSE(encoder.ok());
        EXPECT_EQ(encoder.error(), EncodeError::unsupported());
        return;
    }
    if (FAILED(hr)) {
        ASSERT_FALSE(encoder.ok());
        EXPECT_EQ(encoder.error(), EncodeError::unsupported());
    }
}

TEST(D3d12OnTheMachine, TheDecodeBridgeSharesAnNv12TextureWhereSharingExists) {
    auto device = make_device();
    ASSERT_TRUE(device);
    auto adapter = platform::d3d::adapter_by_luid(platform::adapter_luid(*device.get()));
    ASSERT_TRUE(adapter.ok());
    auto d3d11 = platform::d3d::create_d3d11_device(adapter.value().get(), D3D11_CREATE_DEVICE_VIDEO_SUPPORT);
    if (!d3d11.ok()) d3d11 = platform::d3d::create_d3d11_device(adapter.value().get(), 0);
    ASSERT_TRUE(d3d11.ok()) << d3d11.error().step;
    auto bridge = gpu_interop::create_d3d12_decode_destination(d3d11.value().get(), device.get(), 64, 48);
    if (under_wine()) {
        // Wine 8.0 finds both devices on one adapter but refuses the shared NV12 texture itself.
        ASSERT_FALSE(bridge.ok());
        EXPECT_EQ(bridge.error(), gpu_interop::DecodeBridgeError::backend_failure());
        EXPECT_EQ(bridge.error().step(), "ID3D11Device::CreateTexture2D");
        return;
    }
    ASSERT_TRUE(bridge.ok()) << bridge.error().step();
    EXPECT_NE(bridge->d3d12_resource(), nullptr);
}

}  // namespace
}  // namespace tavrinel::encoder::d3d12
