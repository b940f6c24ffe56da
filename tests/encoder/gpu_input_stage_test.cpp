// The GPU input stage on the scripted GPU: which textures it refuses, how its pool follows the
// pictures the encoder holds, and which slice of a texture array it copies.

#include <gtest/gtest.h>

#include <set>

#include "encoder/gpu_interop/gpu_input_stage.hpp"
#include "fakes/fake_gpu.hpp"

namespace tavrinel::encoder::gpu_interop {
namespace {

using fakes::FakeGpu;
using platform::ComPtr;

constexpr UINT kWidth = 16;
constexpr UINT kHeight = 8;
constexpr GpuInputStage::Shape kCopy{kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM};
constexpr GpuInputStage::Shape kConvert{kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_NV12};

struct Gpu {
    FakeGpu gpu{{}};
    ComPtr<ID3D11Device> device = gpu.create_d3d11_device(std::nullopt);

    ComPtr<ID3D11Texture2D> texture(UINT width = kWidth, UINT height = kHeight, DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM,
                                    UINT slices = 1, ID3D11Device* on = nullptr) {
        D3D11_TEXTURE2D_DESC desc = fakes::bgra_texture_desc(width, height);
        desc.Format = format;
        desc.ArraySize = slices;
        return FakeGpu::create_texture(on != nullptr ? on : device.get(), desc);
    }
};

TEST(GpuInputStage, RefusesTexturesThatAreNotTheFramesItWasOpenedFor) {
    Gpu g;
    auto other_device = g.gpu.create_d3d11_device(std::nullopt);
    auto stage = GpuInputStage::open(g.device, kCopy);
    ASSERT_TRUE(stage.ok());
    struct Case {
        const char* name;
        ComPtr<ID3D11Texture2D> texture;
        std::uint32_t subresource;
    };
    const Case cases[] = {
        {"no texture", {}, 0},
        {"another device", g.texture(kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM, 1, other_device.get()), 0},
        {"another format", g.texture(kWidth, kHeight, DXGI_FORMAT_NV12), 0},
        {"another width", g.texture(kWidth + 2, kHeight), 0},
        {"another height", g.texture(kWidth, kHeight - 2), 0},
        {"a slice beyond the array", g.texture(kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM, 2), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto copy = stage->copy_in(c.texture.get(), c.subresource, 0);
        ASSERT_FALSE(copy.ok());
        EXPECT_EQ(copy.error().kind(), EncodeError::Kind::InvalidInput);
    }
    EXPECT_EQ(stage->pool_size(), 0u);
}

TEST(GpuInputStage, ThePoolGrowsToThePicturesHeldAndReusesWhatTheEncoderGaveOut) {
    Gpu g;
    auto stage = GpuInputStage::open(g.device, kCopy);
    ASSERT_TRUE(stage.ok());
    auto frame = g.texture();
    std::vector<ID3D11Texture2D*> copies;
    for (std::int64_t t = 0; t < 3; ++t) copies.push_back(stage->copy_in(frame.get(), 0, t).value());
    EXPECT_EQ(std::set<ID3D11Texture2D*>(copies.begin(), copies.end()).size(), 3u);
    stage->picture_out(1);
    EXPECT_EQ(stage->copy_in(frame.get(), 0, 3).value(), copies[1]);
    stage->all_out();
    EXPECT_EQ(stage->copy_in(frame.get(), 0, 4).value(), copies[0]);
    EXPECT_EQ(stage->pool_size(), 3u);

    // An encoder that never gives pictures out: past the bound, the texture written longest ago.
    auto held = GpuInputStage::open(g.device, kCopy);
    ASSERT_TRUE(held.ok());
    ID3D11Texture2D* first = nullptr;
    for (std::int64_t t = 0; t < static_cast<std::int64_t>(GpuInputStage::kMaxPool); ++t) {
        ID3D11Texture2D* copy = held->copy_in(frame.get(), 0, t).value();
        if (t == 0) first = copy;
    }
    EXPECT_EQ(held->copy_in(frame.get(), 0, 99).value(), first);
    EXPECT_EQ(held->pool_size(), GpuInputStage::kMaxPool);
}

TEST(GpuInputStage, CopiesTheFramesSliceOfATextureArray) {
    Gpu g;
    auto stage = GpuInputStage::open(g.device, kCopy);
    ASSERT_TRUE(stage.ok());
    auto array = g.texture(kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM, 2);
    std::vector<std::uint8_t> bytes(std::size_t{kWidth} * kHeight * 4 * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i < bytes.size() / 2 ? 1 : 2;
    FakeGpu::write(array.get(), bytes);
    auto copy = stage->copy_in(array.get(), 1, 0);
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(FakeGpu::bytes_of(copy.value()), std::vector<std::uint8_t>(bytes.size() / 2, 2));
}

TEST(GpuInputStage, AFailingDeviceCallIsABackendFailureNamingIt) {
    for (const char* call : {"ID3D11Device::CreateTexture2D", "ID3D11VideoDevice::CreateVideoProcessorOutputView",
                             "ID3D11VideoDevice::CreateVideoProcessorInputView", "ID3D11VideoContext::VideoProcessorBlt"}) {
        SCOPED_TRACE(call);
        Gpu g;
        auto stage = GpuInputStage::open(g.device, kConvert);
        ASSERT_TRUE(stage.ok());
        auto frame = g.texture();
        g.gpu.fail(call, E_FAIL);
        auto copy = stage->copy_in(frame.get(), 0, 0);
        ASSERT_FALSE(copy.ok());
        EXPECT_EQ(copy.error().kind(), EncodeError::Kind::BackendFailure);
        EXPECT_EQ(copy.error().step(), call);
        EXPECT_EQ(copy.error().native_code(), E_FAIL);
    }
    for (const char* call : {"ID3D11VideoDevice::CreateVideoProcessorEnumerator", "ID3D11VideoDevice::CreateVideoProcessor"}) {
        SCOPED_TRACE(call);
        Gpu g;
        g.gpu.fail(call, E_FAIL);
        auto stage = GpuInputStage::open(g.device, kConvert);
        ASSERT_FALSE(stage.ok());
        EXPECT_EQ(stage.error().step(), call);
    }
}

}  // namespace
}  // namespace tavrinel::encoder::gpu_interop
