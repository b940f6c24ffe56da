// The GPU interop bridge over a scripted GPU abstraction layer on the scripted GPU: both sides'
// textures, the copies and waits, and the refusals.

#include "encoder/gpu_interop/gpu_interop_bridge.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_gpu.hpp"
#include "fakes/fake_gpu_d3d12.hpp"

namespace tavrinel::encoder::gpu_interop {
namespace {

using platform::ComPtr;

constexpr LUID kAdapter{7, 0};

// A layer texture: one the layer made (with bytes of its own) or a wrapped native one.
class ScriptedTexture final : public LayerTexture {
public:
    ScriptedTexture(LayerTextureDesc desc, ID3D12Resource* native)
        : desc_(std::move(desc)), native_(ComPtr<ID3D12Resource>::retain(native)) {}
    std::uint32_t width() const override { return desc_.width; }
    std::uint32_t height() const override { return desc_.height; }
    LayerFormat format() const override { return desc_.format; }
    const LayerTextureDesc& desc() const { return desc_; }
    ID3D12Resource* native() const { return native_.get(); }
    std::vector<std::uint8_t> bytes;

private:
    LayerTextureDesc desc_;
    ComPtr<ID3D12Resource> native_;
};

struct ScriptedCommands final : LayerCommandBuffer {
    std::vector<std::function<void()>> copies;
};

class ScriptedEncoder final : public LayerCommandEncoder {
public:
    void copy_texture(const LayerTexture& source, const LayerTexture& destination, std::uint32_t width,
                      std::uint32_t height) override {
        const auto& from = dynamic_cast<const ScriptedTexture&>(source);
        const auto& to = dynamic_cast<const ScriptedTexture&>(destination);
        EXPECT_EQ(width, from.width());
        EXPECT_EQ(height, from.height());
        if (from.native() != nullptr) {
            // A read of a native texture takes its bytes when the GPU runs the copy.
            commands_->copies.push_back([native = from.native(), into = const_cast<ScriptedTexture*>(&to)] {
                if (auto* resource = dynamic_cast<fakes::gpu_parts::FakeResource*>(native)) {
                    into->bytes = resource->surface()->bytes;
                }
            });
            return;
        }
        commands_->copies.push_back([bytes = from.bytes, native = to.native()] {
            if (native != nullptr) fakes::FakeGpu::write(native, bytes);
        });
    }
    std::unique_ptr<LayerCommandBuffer> finish() override { return std::move(commands_); }

private:
    std::unique_ptr<ScriptedCommands> commands_ = std::make_unique<ScriptedCommands>();
};

// Submitted copies run when the device is waited on.
class ScriptedLayer final : public LayerDevice, public LayerQueue {
public:
    ScriptedLayer(LayerBackend backend, ID3D12Device* device)
        : backend_(backend), device_(ComPtr<ID3D12Device>::retain(device)) {}
    LayerBackend backend() const override { return backend_; }
    ID3D12Device* d3d12_device() const override { return device_.get(); }
    std::shared_ptr<LayerTexture> wrap_d3d12_texture(ID3D12Resource* resource, const LayerTextureDesc& desc) override {
        wrapped.push_back(desc);
        if (refuse_wrap) return nullptr;
        return std::make_shared<ScriptedTexture>(desc, resource);
    }
    std::unique_ptr<LayerCommandEncoder> create_command_encoder(std::string_view label) override {
        labels.emplace_back(label);
        return std::make_unique<ScriptedEncoder>();
    }
    std::uint64_t submit(std::unique_ptr<LayerCommandBuffer> commands) override {
        submitted.push_back(std::unique_ptr<ScriptedCommands>(static_cast<ScriptedCommands*>(commands.release())));
        return submitted.size();
    }
    bool wait(std::optional<std::uint64_t> submission) override {
        waits.push_back(submission.value_or(0));
        if (!wait_succeeds) return false;
        for (auto& commands : submitted) {
            for (auto& copy : commands->copies) copy();
            commands->copies.clear();
        }
        return true;
    }

    std::vector<LayerTextureDesc> wrapped;
    std::vector<std::string> labels;
    std::vector<std::unique_ptr<ScriptedCommands>> submitted;
    std::vector<std::uint64_t> waits;
    bool refuse_wrap = false;
    bool wait_succeeds = true;

private:
    LayerBackend backend_;
    ComPtr<ID3D12Device> device_;
};

struct Rig {
    fakes::FakeGpu gpu{{fakes::adapter_at(kAdapter)}};
    ComPtr<ID3D12Device> d3d12 = gpu.create_d3d12_device(fakes::D3d12Options{kAdapter, false, false});
    ScriptedLayer layer{LayerBackend::D3d12, d3d12.get()};

    ScriptedTexture bgra_source(std::uint32_t w, std::uint32_t h, std::uint8_t value) {
        ScriptedTexture texture({w, h, LayerFormat::Bgra8Unorm, kUsageCopySource, "source"}, nullptr);
        texture.bytes.assign(std::size_t{w} * h * 4, value);
        return texture;
    }
};

TEST(GpuInteropBridge, EncodeSideCopiesALayerTextureIntoTheD3d11ViewAfterTheWait) {
    Rig rig;
    auto bridge = GpuInteropBridge::create_bridge_destination(rig.layer, 64, 48);
    ASSERT_TRUE(bridge.ok()) << bridge.error().message();
    ASSERT_EQ(rig.layer.wrapped.size(), 1u);
    EXPECT_EQ(rig.layer.wrapped[0].format, LayerFormat::Bgra8Unorm);
    EXPECT_EQ(rig.layer.wrapped[0].usage, kUsageCopyDestination | kUsageRenderTarget);
    EXPECT_EQ(rig.layer.wrapped[0].width, 64u);
    EXPECT_FALSE(rig.layer.wrapped[0].label.empty());

    auto source = rig.bgra_source(64, 48, 0x3C);
    auto copied = GpuInteropBridge::copy_into_bridge(*bridge, rig.layer, rig.layer, source);
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(copied.value(), bridge->shared.d3d11_texture().value());
    EXPECT_EQ(fakes::FakeGpu::bytes_of(copied.value()), source.bytes);
    EXPECT_EQ(rig.layer.waits, (std::vector<std::uint64_t>{1}));  // the copy's own submission
    EXPECT_EQ(rig.layer.labels.size(), 1u);

    auto finished = GpuInteropBridge::finish_copy(*bridge, rig.layer);
    ASSERT_TRUE(finished.ok());
    EXPECT_EQ(finished.value(), copied.value());
    auto device = GpuInteropBridge::d3d11_device(*bridge);
    ASSERT_TRUE(device.ok());
    ComPtr<ID3D11Device> owner;
    copied.value()->GetDevice(owner.put());
    EXPECT_EQ(owner.get(), device.value());
}

TEST(GpuInteropBridge, ImportsACallersResourceOnTheLayersDevice) {
    Rig rig;
    auto made = create_d3d12_shared_texture(rig.d3d12.get(), 32, 16);
    ASSERT_TRUE(made.ok());
    ID3D12Resource* resource = made->d3d12_texture().value();
    auto bridge = GpuInteropBridge::import_shared_texture(rig.layer, resource, 32, 16);
    ASSERT_TRUE(bridge.ok());
    EXPECT_EQ(bridge->shared.d3d12_texture().value(), resource);
}

TEST(GpuInteropBridge, CopyRefusesAnotherFormatOrSizeAndAFailedWaitIsAnEncodeFailure) {
    Rig rig;
    auto bridge = GpuInteropBridge::create_bridge_destination(rig.layer, 64, 48);
    ASSERT_TRUE(bridge.ok());
    ScriptedTexture rgba({64, 48, LayerFormat::Rgba8Unorm, kUsageCopySource, "rgba"}, nullptr);
    auto small = rig.bgra_source(32, 48, 1);
    for (const LayerTexture* source : {static_cast<const LayerTexture*>(&rgba), static_cast<const LayerTexture*>(&small)}) {
        auto copied = GpuInteropBridge::copy_into_bridge(*bridge, rig.layer, rig.layer, *source);
        ASSERT_FALSE(copied.ok());
        EXPECT_EQ(copied.error(), GpuInteropError::invalid_input());
    }
    EXPECT_TRUE(rig.layer.submitted.empty());
    rig.layer.wait_succeeds = false;
    auto source = rig.bgra_source(64, 48, 2);
    auto copied = GpuInteropBridge::copy_into_bridge(*bridge, rig.layer, rig.layer, source);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error(), GpuInteropError::encode(EncodeError::backend_failure()));
    auto finished = GpuInteropBridge::finish_copy(*bridge, rig.layer);
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error(), GpuInteropError::encode(EncodeError::backend_failure()));
}

TEST(GpuInteropBridge, EveryImportAndCreateRefusesZeroSizesAndLayersOffDirect3d12) {
    Rig rig;
    auto d3d11 = rig.gpu.create_d3d11_device(0);
    const EncodeDevice decoder_device{EncodeDevice::Kind::D3d11, d3d11.get()};
    auto made = create_d3d12_shared_texture(rig.d3d12.get(), 32, 16);
    ASSERT_TRUE(made.ok());
    ID3D12Resource* resource = made->d3d12_texture().value();
    using Attempt = std::function<std::optional<GpuInteropError>(LayerDevice&, std::uint32_t, std::uint32_t)>;
    auto error_of = [](auto result) -> std::optional<GpuInteropError> {
        if (result.ok()) return std::nullopt;
        return result.error();
    };
    const std::pair<const char*, Attempt> attempts[] = {
        {"import decode destination",
         [&](LayerDevice& l, std::uint32_t w, std::uint32_t h) {
             return error_of(GpuInteropBridge::import_decode_destination(l, decoder_device, w, h));
         }},
        {"import shared texture",
         [&](LayerDevice& l, std::uint32_t w, std::uint32_t h) {
             return error_of(GpuInteropBridge::import_shared_texture(l, resource, w, h));
         }},
        {"create bridge destination",
         [&](LayerDevice& l, std::uint32_t w, std::uint32_t h) {
             return error_of(GpuInteropBridge::create_bridge_destination(l, w, h));
         }},
    };
    ScriptedLayer vulkan(LayerBackend::Vulkan, nullptr);
    ScriptedLayer no_device(LayerBackend::D3d12, nullptr);
    for (const auto& [name, attempt] : attempts) {
        SCOPED_TRACE(name);
        EXPECT_EQ(attempt(rig.layer, 0, 48), GpuInteropError::invalid_input());
        EXPECT_EQ(attempt(rig.layer, 64, 0), GpuInteropError::invalid_input());
        EXPECT_EQ(attempt(vulkan, 64, 48), GpuInteropError::wrong_backend());
        EXPECT_EQ(attempt(no_device, 64, 48), GpuInteropError::invalid_input());
    }
    EXPECT_TRUE(rig.layer.wrapped.empty());
}

TEST(GpuInteropBridge, FailuresUnderneathKeepTheirSideAndReleaseTheSharedTexture) {
    Rig rig;
    rig.gpu.fail("ID3D12Device::CreateSharedHandle", E_FAIL);
    auto refused = GpuInteropBridge::create_bridge_destination(rig.layer, 64, 48);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), GpuInteropError::encode(EncodeError::backend_failure()));
    rig.gpu.clear_failure("ID3D12Device::CreateSharedHandle");

    rig.layer.refuse_wrap = true;
    auto unwrapped = GpuInteropBridge::create_bridge_destination(rig.layer, 64, 48);
    ASSERT_FALSE(unwrapped.ok());
    EXPECT_EQ(unwrapped.error().kind(), GpuInteropError::Kind::Encode);
    EXPECT_EQ(rig.gpu.open_handles(), 0u);
    EXPECT_EQ(rig.gpu.live_textures(), 0);
}

TEST(GpuInteropBridge, DecodeSideHandsTheLayerTheDecodedPictureOnlyForMatchingTextureFrames) {
    Rig rig;
    auto d3d11 = rig.gpu.create_d3d11_device(0);
    auto bridge = GpuInteropBridge::import_decode_destination(rig.layer, {EncodeDevice::Kind::D3d11, d3d11.get()}, 64, 48);
    ASSERT_TRUE(bridge.ok()) << bridge.error().message();
    ASSERT_EQ(rig.layer.wrapped.size(), 1u);
    EXPECT_EQ(rig.layer.wrapped[0].format, LayerFormat::Nv12);
    EXPECT_EQ(rig.layer.wrapped[0].usage, kUsageCopySource | kUsageSampled);

    D3D11_TEXTURE2D_DESC desc{64, 48, 1, 2, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DECODER, 0, 0};
    auto pictures = fakes::FakeGpu::create_texture(d3d11.get(), desc);
    std::vector<std::uint8_t> bytes(64 * 48 * 3 / 2 * 2, 0x20);
    std::fill(bytes.begin() + 64 * 48 * 3 / 2, bytes.end(), 0x70);
    fakes::FakeGpu::write(pictures.get(), bytes);

    VideoFrame frame;
    frame.width = 64;
    frame.height = 48;
    frame.pixel_format = PixelFormat::Nv12;
    GpuFrameHandle handle;
    handle.pointer = pictures.get();
    handle.subresource = 1;
    frame.storage = handle;

    VideoFrame in_memory = frame;
    in_memory.storage = Bytes::adopt(std::vector<std::uint8_t>(64 * 48 * 3 / 2));
    VideoFrame other_size = frame;
    other_size.width = 32;
    VideoFrame bgra = frame;
    bgra.pixel_format = PixelFormat::Bgra;
    for (const VideoFrame* refused : {&in_memory, &other_size, &bgra}) {
        auto handed = GpuInteropBridge::hand_off_d3d11_decode_texture(*bridge, rig.layer, *refused);
        ASSERT_FALSE(handed.ok());
        EXPECT_EQ(handed.error(), GpuInteropError::invalid_input());
    }
    const auto calls = rig.gpu.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ID3D11DeviceContext::CopySubresourceRegion"), 0);

    auto handed = GpuInteropBridge::hand_off_d3d11_decode_texture(*bridge, rig.layer, frame);
    ASSERT_TRUE(handed.ok());
    EXPECT_EQ(handed.value(), bridge->texture);
    EXPECT_EQ(fakes::FakeGpu::bytes_of(bridge->shared.shared_texture()), std::vector<std::uint8_t>(64 * 48 * 3 / 2, 0x70));
}

// The layer's Direct3D 12 work reads a handed-over picture on the GPU after the hand-off returns;
// the next hand-off must not let Direct3D 11 overwrite it before that work is done.
TEST(GpuInteropBridge, DecodeSideWaitsForTheLayersReadsBeforeTheNextPictureOverwritesThem) {
    Rig rig;
    auto d3d11 = rig.gpu.create_d3d11_device(0);
    auto bridge = GpuInteropBridge::import_decode_destination(rig.layer, {EncodeDevice::Kind::D3d11, d3d11.get()}, 64, 48);
    ASSERT_TRUE(bridge.ok()) << bridge.error().message();
    D3D11_TEXTURE2D_DESC desc{64, 48, 1, 1, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DECODER, 0, 0};
    const std::size_t picture_bytes = 64 * 48 * 3 / 2;
    std::vector<ComPtr<ID3D11Texture2D>> pictures;
    std::vector<ScriptedTexture> seen;
    for (const std::uint8_t value : {std::uint8_t{0x11}, std::uint8_t{0x22}}) {
        pictures.push_back(fakes::FakeGpu::create_texture(d3d11.get(), desc));
        fakes::FakeGpu::write(pictures.back().get(), std::vector<std::uint8_t>(picture_bytes, value));
        seen.emplace_back(LayerTextureDesc{64, 48, LayerFormat::Nv12, kUsageCopyDestination, "seen"}, nullptr);
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        VideoFrame frame;
        frame.width = 64;
        frame.height = 48;
        frame.pixel_format = PixelFormat::Nv12;
        GpuFrameHandle handle;
        handle.pointer = pictures[i].get();
        frame.storage = handle;
        auto handed = GpuInteropBridge::hand_off_d3d11_decode_texture(*bridge, rig.layer, frame);
        ASSERT_TRUE(handed.ok());
        // The layer reads the picture on its queue and does not wait for it.
        auto encoder = rig.layer.create_command_encoder("read");
        encoder->copy_texture(*handed.value(), seen[i], 64, 48);
        rig.layer.submit(encoder->finish());
    }
    ASSERT_TRUE(rig.layer.wait(std::nullopt));
    EXPECT_EQ(seen[0].bytes, std::vector<std::uint8_t>(picture_bytes, 0x11));
    EXPECT_EQ(seen[1].bytes, std::vector<std::uint8_t>(picture_bytes, 0x22));
}

TEST(GpuInteropBridge, DecodeDevicesOnTwoAdaptersAreADecodeInvalidInput) {
    Rig rig;
    fakes::FakeGpu two{{fakes::adapter_at(kAdapter), fakes::adapter_at(LUID{9, 0})}};
    auto d3d11 = two.create_d3d11_device(1);
    auto d3d12 = two.create_d3d12_device(fakes::D3d12Options{kAdapter, false, false});
    ScriptedLayer layer(LayerBackend::D3d12, d3d12.get());
    auto bridge = GpuInteropBridge::import_decode_destination(layer, {EncodeDevice::Kind::D3d11, d3d11.get()}, 64, 48);
    ASSERT_FALSE(bridge.ok());
    EXPECT_EQ(bridge.error(), GpuInteropError::decode(DecodeBridgeError::invalid_input()));
    auto not_d3d11 = GpuInteropBridge::import_decode_destination(layer, {EncodeDevice::Kind::D3d12, d3d12.get()}, 64, 48);
    ASSERT_FALSE(not_d3d11.ok());
    EXPECT_EQ(not_d3d11.error(), GpuInteropError::invalid_input());
}

TEST(GpuInteropError, MessagesNameTheSideAndItsCause) {
    EXPECT_EQ(GpuInteropError::adapter_mismatch().message(), "D3D11/D3D12 device adapter mismatch");
    EXPECT_EQ(GpuInteropError::encode(EncodeError::backend_failure()).message(),
              "encode backend bridge failure: encoder backend failure");
    EXPECT_EQ(GpuInteropError::decode(DecodeBridgeError::invalid_input()).message(),
              "decode backend bridge failure: invalid decode input");
    for (auto error : {GpuInteropError::unsupported(), GpuInteropError::wrong_backend(), GpuInteropError::invalid_input()}) {
        EXPECT_FALSE(error.message().empty());
    }
}

}  // namespace
}  // namespace tavrinel::encoder::gpu_interop
