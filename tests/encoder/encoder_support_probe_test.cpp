// The encoder support probe over the scripted platform: the platform's H.264 encoder transform,
// the scripted GPU and the stand-in NVENC runtime, each present or not.

#include <gtest/gtest.h>

#include <optional>

#include "encoder/encoder_fake_support.hpp"
#include "encoder/encoder_support_probe.hpp"
#include "fakes/dynlib/fake_mfx_runtime.hpp"
#include "fakes/dynlib/fake_nvenc_runtime.hpp"
#include "fakes/fake_gpu.hpp"
#include "fakes/fake_mf_encoder.hpp"

namespace tavrinel::encoder {
namespace {

constexpr std::uint8_t kCpuUpload = static_cast<std::uint8_t>(EncodePath::CpuUpload);
constexpr std::uint8_t kSoftware = static_cast<std::uint8_t>(EncodePath::Software);

BackendSupport available(EncodeBackend backend, std::uint8_t path) { return {false, path, backend}; }
BackendSupport unavailable(EncodeBackend backend) { return {true, 0, backend}; }
BackendSupport failed(EncodeBackend backend) { return {true, 1, backend}; }

// A laptop whose integrated GPU DXGI lists first: NVENC opens on the NVIDIA one.
TEST(EncoderSupportProbe, H264OnAHybridMachineWithTheDriversEncoderAndNvenc) {
    fakes::FakeMfEncoders machine;
    machine.install_h264_class(testing::x264_script());
    fakes::FakeGpuAdapter integrated = fakes::adapter_at(LUID{0x8086, 0});
    integrated.vendor_id = 0x8086;
    fakes::FakeGpu gpu({integrated, fakes::nvidia_adapter_at(LUID{0x10de, 0})});
    fakes::FakeNvencRuntime nvenc(TAVRINEL_FAKE_NVENC);
    const auto entries = probe_encoder_support(Codec::H264, 64, 48);
    EXPECT_EQ(entries, (std::vector<BackendSupport>{
                           available(EncodeBackend::Os, kCpuUpload), available(EncodeBackend::Nvenc, kCpuUpload),
                           failed(EncodeBackend::QuickSync), unavailable(EncodeBackend::Vulkan),
                           unavailable(EncodeBackend::Software), unavailable(EncodeBackend::Amf)}));
    EXPECT_EQ(nvenc.live_objects(), 0) << "the probe dropped what it opened";
    EXPECT_EQ(nvenc.destroyed_after_device(), 0);
    EXPECT_EQ(gpu.live_textures(), 0);
}

TEST(EncoderSupportProbe, NvencIsUnavailableWithADriverOlderThanItsApi) {
    fakes::FakeGpu gpu({fakes::nvidia_adapter_at(LUID{0x10de, 0})});
    fakes::FakeNvencRuntime nvenc(TAVRINEL_FAKE_NVENC);
    nvenc.set_max_version((12 << 4) | 2);
    EXPECT_EQ(probe_encoder_support(Codec::H264, 64, 48)[1], unavailable(EncodeBackend::Nvenc));
    EXPECT_EQ(nvenc.live_objects(), 0);
}

TEST(EncoderSupportProbe, WithoutGpuOrEncodersOnlyTheSoftwareAv1EncoderIsAvailable) {
    const auto entries = probe_encoder_support(Codec::Av1, 64, 64);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_TRUE(entries[0].is_error);
    EXPECT_EQ(entries[1], failed(EncodeBackend::Nvenc)) << "no Direct3D 11 device";
    EXPECT_EQ(entries[2], failed(EncodeBackend::QuickSync)) << "no oneVPL runtime";
    EXPECT_EQ(entries[4], available(EncodeBackend::Software, kSoftware));
    EXPECT_EQ(entries[5], unavailable(EncodeBackend::Amf));
}

TEST(EncoderSupportProbe, QuickSyncIsAvailableWithItsRuntime) {
    fakes::FakeMfxRuntime runtime(TAVRINEL_FAKE_MFX);
    EXPECT_EQ(probe_encoder_support(Codec::Hevc, 64, 64)[2], available(EncodeBackend::QuickSync, kCpuUpload));
    EXPECT_EQ(runtime.open_sessions(), 0);
}

TEST(EncoderSupportProbe, OpusIsOneEntryOfTheLibrarysOwnEncoder) {
    EXPECT_EQ(probe_encoder_support(Codec::Opus, 1, 1), std::vector<BackendSupport>{available(EncodeBackend::Software, kSoftware)});
}

// The entry points without a size probe at 256 x 256: both reach NVENC at that size.
TEST(EncoderSupportProbe, TheDefaultSizeIs256By256) {
    fakes::FakeGpu gpu({fakes::nvidia_adapter_at(LUID{0x10de, 0})});
    fakes::FakeNvencRuntime nvenc(TAVRINEL_FAKE_NVENC);
    EXPECT_EQ(probe_video_backends_default_size(Codec::H264)[1], available(EncodeBackend::Nvenc, kCpuUpload));
    EXPECT_EQ(probe_encoder_support_default_size(Codec::Hevc)[1], available(EncodeBackend::Nvenc, kCpuUpload));
    for (std::uint32_t call = 0; call < 2; ++call) {
        platform::nvenc::NV_ENC_INITIALIZE_PARAMS init{};
        ASSERT_TRUE(nvenc.recorded("nvEncInitializeEncoder", init, call)) << call;
        EXPECT_EQ(init.encodeWidth, 256u);
        EXPECT_EQ(init.encodeHeight, 256u);
    }
    EXPECT_EQ(probe_encoder_support_default_size(Codec::Opus),
              std::vector<BackendSupport>{available(EncodeBackend::Software, kSoftware)});
    EXPECT_EQ(nvenc.live_objects(), 0);
}

}  // namespace
}  // namespace tavrinel::encoder
