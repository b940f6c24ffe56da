// A desktop capture into the operating system's hardware encoder on one scripted GPU: the
// captured BGRA textures go to the hardware transform on the capture's own device (the zero-copy
// path), and what comes out is written as fragmented MP4 and read back by ffprobe and ffmpeg. The
// capture slot of each frame is given back right after the frame is encoded, while the transform
// reads its pictures only when it encodes them, frames later.

#include <gtest/gtest.h>

#include <cstring>

#include "device/desktop_fixture.hpp"
#include "device/dxgi/dxgi_capture.hpp"
#include "encoder/auto_video_encoder.hpp"
#include "encoder/encoder_fake_support.hpp"
#include "fakes/fake_desktop.hpp"
#include "fakes/fake_gpu.hpp"
#include "fakes/fake_mf_encoder.hpp"

namespace tavrinel::encoder {
namespace {

using encoder::testing::kHeight;
using encoder::testing::kWidth;
using platform::ComPtr;

TEST(DesktopToHardwareEncoder, CapturedTexturesAreEncodedOnTheSameGpuIntoAFileFfprobeReads) {
    fakes::FakeGpu gpu({fakes::adapter_at(LUID{0x42, 0}, u"Scripted GPU")});
    fakes::FakeDesktop desktop(gpu, {{{{u"\\\\.\\DISPLAY1", kWidth, kHeight}}}});
    fakes::FakeMfEncoders mf;
    fakes::FakeEncoderScript script = encoder::testing::x264_script();
    script.d3d11_aware = true;
    script.accepts_argb = true;
    mf.install_listed(MFVideoFormat_H264, /*hardware=*/true, script);
    ComPtr<ID3D11Device> device = desktop.create_device(0);

    std::vector<MediaPacket> packets;
    StreamInfo info;
    std::vector<void*> captured;
    std::vector<std::vector<std::uint32_t>> images;
    {
        auto capture = device::dxgi::DxgiCapture::open(device::dxgi::testing::screen_request(device.get()));
        ASSERT_TRUE(capture.ok()) << capture.error().message();
        AutoVideoEncodeConfig config;
        config.device = {EncodeDevice::Kind::D3d11, device.get()};
        config.time_base_num = 1;
        config.time_base_den = 30;
        config.width = kWidth;
        config.height = kHeight;
        config.input_format = PixelFormat::Bgra;
        auto encoder = AutoVideoEncoder::open(config);
        ASSERT_TRUE(encoder.ok()) << encoder.error().message();
        ASSERT_EQ(encoder->path(), EncodePath::ZeroCopy);

        for (std::uint32_t seed = 1; seed <= script.units.size(); ++seed) {
            desktop.present(0, 0, seed);
            VideoFrame frame = device::dxgi::testing::take_image(**capture, seed);
            ASSERT_NE(frame.gpu(), nullptr);
            captured.push_back(frame.gpu()->pointer);
            images.push_back(fakes::FakeDesktop::image_of(seed, kWidth, kHeight));
            frame.pts = seed - 1;
            frame.duration = 1;
            ASSERT_TRUE(encoder->encode(frame).ok()) << seed;
            ASSERT_TRUE((*capture)->release_frame().ok());
        }
        ASSERT_TRUE(encoder->finish().ok());
        while (auto packet = encoder->poll_packet().value()) packets.push_back(std::move(*packet));
        info = encoder->stream_info();
    }

    // The transform read each captured picture as it was captured, from the encoder's own
    // textures, though the capture wrote later frames into the slots it was given back.
    const auto seen = mf.transforms();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].inputs.size(), script.units.size());
    for (std::size_t i = 0; i < seen[0].inputs.size(); ++i) {
        SCOPED_TRACE(i);
        const fakes::SeenInput& input = seen[0].inputs[i];
        EXPECT_NE(input.texture, captured[i]);
        ASSERT_TRUE(input.texture_desc.has_value());
        EXPECT_EQ(input.texture_desc->Width, kWidth);
        EXPECT_EQ(input.texture_desc->Height, kHeight);
        std::vector<std::uint32_t> pixels(input.encoded_pixels.size() / 4);
        std::memcpy(pixels.data(), input.encoded_pixels.data(), pixels.size() * 4);
        EXPECT_EQ(pixels, images[i]);
    }
    EXPECT_EQ(mf.manager_device(), static_cast<IUnknown*>(device.get()));
    EXPECT_EQ(fakes::FakeGpu::adapter_of(device.get()).LowPart, 0x42u);

    ASSERT_EQ(packets.size(), script.units.size());
    for (std::size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i].payload, script.units[i].payload) << i;
    const encoder::testing::Probed probed = encoder::testing::probe_through_mp4(info, packets);
    EXPECT_EQ(probed.stream.at("codec_name"), "h264");
    EXPECT_EQ(probed.stream.at("width"), std::to_string(kWidth));
    EXPECT_EQ(probed.stream.at("height"), std::to_string(kHeight));
    ASSERT_EQ(probed.packets.size(), packets.size());
    for (std::size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(probed.packets[i].keyframe(), packets[i].keyframe) << i;
    EXPECT_EQ(desktop.bad_copies(), 0);
}

}  // namespace
}  // namespace tavrinel::encoder
