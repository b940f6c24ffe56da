// The GPU input stage on the machine's own Direct3D 11 (under wine with Xvfb): frames are copied
// into the stage's own textures, which keep the picture when the caller's texture is drawn over.
// Wine 8.0 has no video processor (the device does not answer ID3D11VideoDevice), so there the
// BGRA to NV12 conversion cannot open and says so.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "encoder/gpu_interop/gpu_input_stage.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d/textures.hpp"
#include "support/d3d11_read_back.hpp"

namespace tavrinel::encoder::gpu_interop {
namespace {

using platform::ComPtr;

constexpr UINT kWidth = 64;
constexpr UINT kHeight = 48;

ComPtr<ID3D11Device> make_d3d11_device() {
    ComPtr<ID3D11Device> device;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                                 D3D11_SDK_VERSION, device.put(), nullptr, nullptr))) {
        device.reset();
    }
    return device;
}

// A BGRA texture holding the pixels, rows of width x 4 bytes.
ComPtr<ID3D11Texture2D> bgra_texture(ID3D11Device& device, UINT width, UINT height, const std::vector<std::uint8_t>& pixels) {
    const D3D11_TEXTURE2D_DESC desc = platform::d3d::bgra_texture_desc(width, height);
    const D3D11_SUBRESOURCE_DATA data{pixels.data(), width * 4, 0};
    ComPtr<ID3D11Texture2D> texture;
    if (FAILED(device.CreateTexture2D(&desc, &data, texture.put()))) texture.reset();
    return texture;
}

std::vector<std::uint8_t> pattern(std::uint8_t seed) {
    std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return pixels;
}

TEST(GpuInputStageOnTheMachine, AFrameIsCopiedIntoATextureOfTheStageThatKeepsIt) {
    auto device = make_d3d11_device();
    ASSERT_TRUE(device) << "no Direct3D 11 device";
    auto stage = GpuInputStage::open(device, {kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM});
    ASSERT_TRUE(stage.ok()) << stage.error().message();
    const auto first = pattern(1);
    auto capture = bgra_texture(*device.get(), kWidth, kHeight, first);
    ASSERT_TRUE(capture);
    auto copy = stage->copy_in(capture.get(), 0, 0);
    ASSERT_TRUE(copy.ok()) << copy.error().message();
    EXPECT_NE(copy.value(), capture.get());

    // The caller draws the next picture into its texture; the stage's copy keeps the first.
    const auto second = pattern(2);
    ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.put());
    context->UpdateSubresource(capture.get(), 0, nullptr, second.data(), kWidth * 4, 0);
    EXPECT_EQ(tavrinel::testing::read_back_rows(*device.get(), copy.value(), kHeight, kWidth * 4), first);
    EXPECT_EQ(tavrinel::testing::read_back_rows(*device.get(), capture.get(), kHeight, kWidth * 4), second);

    // A texture of another size is refused before anything is copied.
    auto small = bgra_texture(*device.get(), kWidth / 2, kHeight, pattern(3));
    ASSERT_TRUE(small);
    auto refused = stage->copy_in(small.get(), 0, 1);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), EncodeError::Kind::InvalidInput);
    EXPECT_EQ(stage->pool_size(), 1u);
}

TEST(GpuInputStageOnTheMachine, BgraBecomesNv12WhereTheDeviceHasAVideoProcessor) {
    auto device = make_d3d11_device();
    ASSERT_TRUE(device) << "no Direct3D 11 device";
    auto stage = GpuInputStage::open(device, {kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_NV12});
    if (std::getenv("TAVRINEL_UNDER_WINE") != nullptr) {
        ASSERT_FALSE(stage.ok());
        EXPECT_EQ(stage.error().kind(), EncodeError::Kind::Unsupported);
        // Wine 10's device answers ID3D11VideoDevice but has no video processor.
        EXPECT_EQ(stage.error().step(), "ID3D11VideoDevice::CreateVideoProcessorEnumerator");
        return;
    }
    ASSERT_TRUE(stage.ok()) << stage.error().message();
    std::vector<std::uint8_t> red(std::size_t{kWidth} * kHeight * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) red[i + 2] = red[i + 3] = 255;
    auto capture = bgra_texture(*device.get(), kWidth, kHeight, red);
    ASSERT_TRUE(capture);
    auto copy = stage->copy_in(capture.get(), 0, 0);
    ASSERT_TRUE(copy.ok()) << copy.error().message();
    // Luma rows, then the interleaved chroma rows: red in BT.709 studio range, within a step or two.
    const auto nv12 = tavrinel::testing::read_back_rows(*device.get(), copy.value(), kHeight * 3 / 2, kWidth);
    ASSERT_EQ(nv12.size(), std::size_t{kWidth} * kHeight * 3 / 2);
    EXPECT_NEAR(nv12[0], 63, 2);
    EXPECT_NEAR(nv12[std::size_t{kWidth} * kHeight], 102, 2);
    EXPECT_NEAR(nv12[std::size_t{kWidth} * kHeight + 1], 240, 2);
}

}  // namespace
}  // namespace tavrinel::encoder::gpu_interop
