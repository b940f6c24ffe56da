// The Direct3D 11 shared decode bridge against the scripted GPU: the shared NV12 texture on the
// decoder's device opened on a Direct3D 12 device of the same adapter, the per-picture copy, and
// the bounded wait on a GPU that finishes late, never, or loses its device mid-copy.

#include "encoder/gpu_interop/d3d11_shared_decode_bridge.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_gpu.hpp"
#include "support/test_clock.hpp"

namespace tavrinel::encoder::gpu_interop {
namespace {

using platform::ComPtr;

// Builds a bridge between two fake devices, copies decoded pictures through it and checks the
// bytes, the calls made and the objects left alive. Each test makes a Rig, creates the bridge from
// its devices and clock, and hands copy_frame a picture array with a slice index. The clock is a
// test clock, so the waits are counted in sleeps and take no real time. The bridge borrows from
// the Rig and is declared after it, so it is destroyed first.
constexpr LUID kAdapter{7, 0};
constexpr LUID kOtherAdapter{9, 0};

// Member order matters: the devices are made from gpu, and clock_start reads clock. Adapter index
// 0 is kAdapter, so both devices sit on the same adapter unless a test makes another one.
struct Rig {
    fakes::FakeGpu gpu{{fakes::adapter_at(kAdapter), fakes::adapter_at(kOtherAdapter)}};
    ComPtr<ID3D11Device> d3d11 = gpu.create_d3d11_device(0);
    ComPtr<ID3D12Device> d3d12 = gpu.create_d3d12_device(fakes::D3d12Options{kAdapter, false, false});
    tavrinel::testing::TestClock clock;
    const std::chrono::nanoseconds clock_start = clock.now();

    // A decoder's picture array of three NV12 slices, the given slice filled with `value`.
    ComPtr<ID3D11Texture2D> pictures(ID3D11Device* device, UINT slice, std::uint8_t value) {
        D3D11_TEXTURE2D_DESC desc{64, 48, 1, 3, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DECODER, 0, 0};
        auto texture = fakes::FakeGpu::create_texture(device, desc);
        // NV12 takes one and a half bytes a pixel, so a slice of 64 by 48 is 4608 bytes and the
        // three slices are 13824.
        std::vector<std::uint8_t> bytes(64 * 48 * 3 / 2 * 3, 0);
        // Slice 2 starts at byte 9216. The slice must be below 3 or the fill would run past the
        // buffer. The other slices stay zero, so a copy of the wrong one shows in the bytes.
        std::fill_n(bytes.begin() + 64 * 48 * 3 / 2 * slice, 64 * 48 * 3 / 2, value);
        fakes::FakeGpu::write(texture.get(), bytes);
        return texture;
    }
};

TEST(D3d11SharedDecodeBridge, SharesAnNv12TextureThatTheD3d12DeviceOpensOverTheSameBytes) {
    Rig rig;
    auto bridge = create_d3d12_decode_destination(rig.d3d11.get(), rig.d3d12.get(), 64, 48, rig.clock);
    ASSERT_TRUE(bridge.ok()) << bridge.error().message();
    const D3D11_TEXTURE2D_DESC desc = fakes::FakeGpu::desc_of(bridge->shared_texture());
    EXPECT_EQ(desc.Format, DXGI_FORMAT_NV12);
    EXPECT_EQ(desc.BindFlags, UINT{D3D11_BIND_SHADER_RESOURCE});
    EXPECT_EQ(desc.MiscFlags, 0x802u);
    ASSERT_NE(bridge->d3d12_resource(), nullptr);
    D3D12_RESOURCE_DESC opened{};
    bridge->d3d12_resource()->GetDesc(&opened);
    EXPECT_EQ(opened.Width, 64u);
    EXPECT_EQ(opened.Format, DXGI_FORMAT_NV12);
    // The shared handle stays open for as long as the bridge lives; the last test checks that it
    // is closed afterwards.
    EXPECT_EQ(rig.gpu.open_handles(), 1u);

    auto pictures = rig.pictures(rig.d3d11.get(), 2, 0x5C);
    ASSERT_TRUE(bridge->copy_frame(pictures.get(), 2).ok());
    // Every byte is 0x5C only if slice 2 was copied whole, both luma and chroma.
    EXPECT_EQ(fakes::FakeGpu::bytes_of(bridge->shared_texture()), std::vector<std::uint8_t>(64 * 48 * 3 / 2, 0x5C));
    EXPECT_EQ(rig.gpu.bad_copies(), 0);
    // A copy that is complete at the first look must not sleep at all.
    EXPECT_EQ(rig.clock.sleep_count(), 0u);
}

TEST(D3d11SharedDecodeBridge, RefusesBadSizesAndDevicesOnTwoAdapters) {
    Rig rig;
    for (auto [w, h] : {std::pair{0u, 48u}, std::pair{64u, 0u}}) {
        auto bridge = create_d3d12_decode_destination(rig.d3d11.get(), rig.d3d12.get(), w, h, rig.clock);
        ASSERT_FALSE(bridge.ok());
        EXPECT_EQ(bridge.error(), DecodeBridgeError::invalid_input());
    }
    // No call was logged, so the sizes are refused before either device is asked for anything.
    EXPECT_TRUE(rig.gpu.calls().empty());
    auto elsewhere = rig.gpu.create_d3d12_device(fakes::D3d12Options{kOtherAdapter, false, false});
    auto bridge = create_d3d12_decode_destination(rig.d3d11.get(), elsewhere.get(), 64, 48, rig.clock);
    ASSERT_FALSE(bridge.ok());
    EXPECT_EQ(bridge.error(), DecodeBridgeError::invalid_input());
    // A refusal for differing adapters must leave no texture behind.
    EXPECT_EQ(rig.gpu.live_textures(), 0);
}

TEST(D3d11SharedDecodeBridge, AFailedStepReleasesWhatCameBeforeIt) {
    for (const char* call : {"ID3D11Device::CreateTexture2D", "IDXGIResource1::CreateSharedHandle",
                             "ID3D12Device::OpenSharedHandle", "IDXGIAdapter::GetDesc"}) {
        SCOPED_TRACE(call);
        // Counted before the Rig exists, so the comparison after the block covers the Rig's own
        // objects as well as the bridge's.
        const int before = fakes::live_objects();
        {
            Rig rig;
            // Fails one named call on a new Rig each time. When OpenSharedHandle fails, the
            // texture and the handle already exist, so that case shows that the handle is closed
            // on the way out.
            rig.gpu.fail(call, E_FAIL);
            auto bridge = create_d3d12_decode_destination(rig.d3d11.get(), rig.d3d12.get(), 64, 48, rig.clock);
            ASSERT_FALSE(bridge.ok());
            EXPECT_EQ(bridge.error(), DecodeBridgeError::backend_failure());
            EXPECT_EQ(rig.gpu.open_handles(), 0u);
        }
        EXPECT_EQ(fakes::live_objects(), before);
    }
}

TEST(D3d11SharedDecodeBridge, RefusesATextureOfAnotherDeviceBeforeCopying) {
    Rig rig;
    auto bridge = create_d3d12_decode_destination(rig.d3d11.get(), rig.d3d12.get(), 64, 48, rig.clock);
    ASSERT_TRUE(bridge.ok());
    // On the same adapter as the bridge's device, so comparing adapters would not be enough: the
    // texture has to belong to the very same device.
    auto other = rig.gpu.create_d3d11_device(0);
    auto pictures = rig.pictures(other.get(), 0, 0x11);
    const auto copied = bridge->copy_frame(pictures.get(), 0);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error(), DecodeBridgeError::invalid_input());
    const auto calls = rig.gpu.calls();
    // The refusal has to come before the copy, because a Direct3D 11 context can only copy between
    // resources of its own device.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ID3D11DeviceContext::CopySubresourceRegion"), 0);
}

// The wait polls every millisecond and gives up 500 ms after it began.
TEST(D3d11SharedDecodeBridge, WaitsForTheCopyAtMost500Milliseconds) {
    struct Case {
        const char* name;
        std::optional<int> polls;  // before the query completes; none: never
        bool remove_device;
        bool ok;
        std::size_t sleeps;
    };
    // A query that completes after 20 polls costs 20 sleeps of a millisecond, and one that never
    // does costs 500. A removed device also runs to the limit, even with a query set to complete
    // at once: the loss does not end the wait early.
    const Case cases[] = {
        {"done at once", 0, false, true, 0},
        {"late", 20, false, true, 20},
        {"never", std::nullopt, false, false, 500},
        {"device removed mid-copy", 0, true, false, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto bridge = create_d3d12_decode_destination(rig.d3d11.get(), rig.d3d12.get(), 64, 48, rig.clock);
        ASSERT_TRUE(bridge.ok());
        rig.gpu.set_query_completion(c.polls);
        if (c.remove_device) rig.gpu.remove_devices_at_next_copy();
        auto pictures = rig.pictures(rig.d3d11.get(), 1, 0x42);
        const auto copied = bridge->copy_frame(pictures.get(), 1);
        EXPECT_EQ(copied.ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(copied.error(), DecodeBridgeError::backend_failure());
        }
        EXPECT_EQ(rig.clock.sleep_count(), c.sleeps);
        // Measured from the making of the Rig, so time spent on creating the bridge would count
        // against the limit too.
        EXPECT_LE(rig.clock.now() - rig.clock_start, std::chrono::milliseconds(500));
    }
}

TEST(D3d11SharedDecodeBridge, DroppingItClosesTheHandleAndReleasesEverything) {
    const int before = fakes::live_objects();
    {
        Rig rig;
        {
            auto bridge = create_d3d12_decode_destination(rig.d3d11.get(), rig.d3d12.get(), 64, 48, rig.clock);
            ASSERT_TRUE(bridge.ok());
            auto pictures = rig.pictures(rig.d3d11.get(), 0, 1);
            // Copies once before the drop, so whatever the copy itself creates is part of the
            // count.
            ASSERT_TRUE(bridge->copy_frame(pictures.get(), 0).ok());
        }
        // Read while the Rig is still alive, which shows that the bridge let go by itself and not
        // through the end of the fake GPU.
        EXPECT_EQ(rig.gpu.open_handles(), 0u);
        EXPECT_EQ(rig.gpu.live_textures(), 0);
    }
    EXPECT_EQ(fakes::live_objects(), before);
}

}  // namespace
}  // namespace tavrinel::encoder::gpu_interop
