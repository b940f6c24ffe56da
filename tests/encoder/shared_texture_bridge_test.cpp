// The shared texture between a caller's Direct3D 12 device and a Direct3D 11 device of its own,
// against the scripted Direct3D 12, DXGI and Direct3D 11 of tests/fakes.

#include <gtest/gtest.h>

#include "encoder/gpu_interop/shared_texture_bridge.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_d3d_sharing.hpp"
#include "platform/com_ptr.hpp"

namespace tavrinel::encoder::gpu_interop {
namespace {

using fakes::D3d12Options;
using fakes::FakeGpuSharing;
using platform::ComPtr;

const LUID kOther{3, 0};
const LUID kCallers{7, 0};

TEST(SharedTextureBridge, OpensTheD3d12TextureOnAD3d11DeviceOfTheSameAdapter) {
    const int live_before = fakes::live_objects();
    {
        FakeGpuSharing gpu({kOther, kCallers});
        auto device = ComPtr<ID3D12Device>::adopt(gpu.make_d3d12_device({.luid = kCallers}));
        {
            auto bridge = create_d3d12_shared_texture(device.get(), 640, 360);
            ASSERT_TRUE(bridge.ok());
            ASSERT_TRUE(bridge->d3d12_texture().ok());
            ASSERT_TRUE(bridge->d3d11_device().ok());
            ASSERT_TRUE(bridge->d3d11_texture().ok());
            ID3D11Device* d3d11 = bridge->d3d11_device().value();
            EXPECT_EQ(FakeGpuSharing::adapter_of(d3d11).LowPart, kCallers.LowPart);
            ComPtr<ID3D11Device> owner;
            bridge->d3d11_texture().value()->GetDevice(owner.put());
            EXPECT_EQ(owner.get(), d3d11);
            EXPECT_EQ(gpu.open_handles(), 1u);

            const auto resources = gpu.resource_requests();
            ASSERT_EQ(resources.size(), 1u);
            const fakes::ResourceRequest& r = resources[0];
            EXPECT_EQ(r.heap.Type, D3D12_HEAP_TYPE_DEFAULT);
            EXPECT_EQ(r.heap.CreationNodeMask, 1u);
            EXPECT_EQ(r.heap.VisibleNodeMask, 1u);
            EXPECT_EQ(r.heap_flags, D3D12_HEAP_FLAG_SHARED);
            EXPECT_EQ(r.desc.Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE2D);
            EXPECT_EQ(r.desc.Width, 640u);
            EXPECT_EQ(r.desc.Height, 360u);
            EXPECT_EQ(r.desc.DepthOrArraySize, 1);
            EXPECT_EQ(r.desc.MipLevels, 1);
            EXPECT_EQ(r.desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
            EXPECT_EQ(r.desc.SampleDesc.Count, 1u);
            EXPECT_EQ(r.desc.Flags, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
            EXPECT_EQ(r.state, D3D12_RESOURCE_STATE_COMMON);
            EXPECT_FALSE(r.clear_value);

            const auto devices = gpu.device_requests();
            ASSERT_EQ(devices.size(), 1u);
            EXPECT_EQ(devices[0].driver_type, D3D_DRIVER_TYPE_UNKNOWN);
            EXPECT_EQ(devices[0].flags, 0x820u);
            EXPECT_EQ(devices[0].levels, (std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0}));
            EXPECT_FALSE(devices[0].wanted_context);
        }
        // Dropped: the handle is closed and every interface released.
        EXPECT_EQ(gpu.open_handles(), 0u);
    }
    EXPECT_EQ(fakes::live_objects(), live_before);
}

TEST(SharedTextureBridge, ZeroSizeIsInvalidInputBeforeAnyDeviceCall) {
    FakeGpuSharing gpu({kCallers});
    auto device = ComPtr<ID3D12Device>::adopt(gpu.make_d3d12_device());
    for (auto [w, h] : {std::pair{0u, 360u}, std::pair{640u, 0u}}) {
        auto bridge = create_d3d12_shared_texture(device.get(), w, h);
        ASSERT_FALSE(bridge.ok());
        EXPECT_EQ(bridge.error(), EncodeError::invalid_input());
    }
    EXPECT_TRUE(gpu.calls().empty());
}

// Each failing step answers BackendFailure, closes the handle it made and leaks nothing.
TEST(SharedTextureBridge, EveryFailingStepIsABackendFailureThatReleasesWhatItMade) {
    struct Case {
        const char* name;
        D3d12Options options;
        const char* failing_call;
        std::vector<LUID> adapters;
    };
    const std::vector<Case> cases = {
        {"shared heap refused", {.refuses_shared_heap = true}, nullptr, {kCallers}},
        {"BGRA render target refused", {.refuses_bgra_target = true}, nullptr, {kCallers}},
        {"resource creation", {}, "ID3D12Device::CreateCommittedResource", {kCallers}},
        {"shared handle", {}, "ID3D12Device::CreateSharedHandle", {kCallers}},
        {"no DXGI 1.4 factory", {}, "CreateDXGIFactory2", {kCallers}},
        {"adapter not found by LUID", {}, nullptr, {kOther}},
        {"device creation", {}, "D3D11CreateDevice", {kCallers}},
        {"shared resource opening", {}, "ID3D11Device1::OpenSharedResource1", {kCallers}},
    };
    const int live_before = fakes::live_objects();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGpuSharing gpu(c.adapters);
        if (c.failing_call != nullptr) gpu.fail(c.failing_call, E_FAIL);
        D3d12Options options = c.options;
        options.luid = kCallers;
        {
            auto device = ComPtr<ID3D12Device>::adopt(gpu.make_d3d12_device(options));
            auto bridge = create_d3d12_shared_texture(device.get(), 64, 64);
            ASSERT_FALSE(bridge.ok());
            EXPECT_EQ(bridge.error(), EncodeError::backend_failure());
        }
        EXPECT_EQ(gpu.open_handles(), 0u);
        EXPECT_EQ(fakes::live_objects(), live_before);
    }
}

TEST(SharedTextureBridge, TheRetainedFormBorrowsItsArguments) {
    FakeGpuSharing gpu({kCallers});
    auto device = ComPtr<ID3D12Device>::adopt(gpu.make_d3d12_device());
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = 16;
    desc.Height = 16;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    ComPtr<ID3D12Resource> resource;
    ASSERT_EQ(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_SHARED, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                              IID_ID3D12Resource, resource.put_void()),
              S_OK);
    {
        auto bridge = open_shared_texture_on_d3d11_retained(device.get(), resource.get());
        ASSERT_TRUE(bridge.ok());
        EXPECT_EQ(bridge->d3d12_texture().value(), resource.get());
    }
    // Our references are still good after the bridge went.
    EXPECT_EQ(resource->AddRef(), 2u);
    resource->Release();
}

TEST(SharedTextureBridge, ANullHandleClosesNothingAndStillReleasesTheInterfaces) {
    FakeGpuSharing gpu({kCallers});
    const int live_before = fakes::live_objects();
    {
        auto d3d11 = ComPtr<ID3D11Device>::adopt(gpu.make_d3d11_device());
        auto texture = ComPtr<ID3D11Texture2D>::adopt(gpu.make_texture(d3d11.get()));
        SharedTextureBridge bridge({}, std::move(d3d11), std::move(texture), nullptr);
        EXPECT_EQ(bridge.d3d12_texture().error(), EncodeError::backend_failure());
        EXPECT_EQ(bridge.d3d12_texture().error().step(), "SharedTextureBridge::d3d12_texture");
    }
    EXPECT_EQ(fakes::live_objects(), live_before);
    for (const auto& call : gpu.calls()) EXPECT_NE(call, "CloseHandle");
}

}  // namespace
}  // namespace tavrinel::encoder::gpu_interop
