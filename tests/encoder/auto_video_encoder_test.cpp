// The automatic encoder: the backend chain over scripted transforms and devices, its exports.

#include <gtest/gtest.h>

#include "encoder/auto_video_encoder.hpp"
#include "encoder/default_stream_info.hpp"
#include "encoder/encoder_fake_support.hpp"
#include "fakes/fake_d3d_sharing.hpp"
#include "ffi/auto_encoder_handle.hpp"
#include "platform/com_ptr.hpp"
#include "tavrinel/encoder.h"

namespace tavrinel::encoder {
namespace {

using encoder::testing::nv12_frame;
using encoder::testing::x264_script;
using fakes::FakeEncoderScript;
using fakes::FakeGpuSharing;
using fakes::FakeMfEncoders;
using platform::ComPtr;

// Checks which backend and path AutoVideoEncoder::open settles on when the encoders and GPU
// devices are scripted fakes, then drives the opened encoder through encode, finish and poll. The
// fakes are not passed to the open, so a test first builds a Machine, then installs transforms
// into it, then opens. What is installed, the kind of the caller's device and the input format
// together decide the path. The last test goes through the exported C functions and looks inside
// the handle to see that they reach the same class.
const LUID kAdapter{7, 0};

// The x264 script with Direct3D 11 awareness switched on. The tests install it only as a listed
// transform, and it is what lets the device paths open.
FakeEncoderScript hardware_script() {
    FakeEncoderScript script = x264_script();
    script.d3d11_aware = true;
    return script;
}

// Leaves preference, max_path and codec at the defaults of the config, so a test that needs a
// limit sets it after this call. The device pointer is borrowed from the caller.
AutoVideoEncodeConfig auto_config(EncodeDevice device = {}, PixelFormat input_format = PixelFormat::Nv12) {
    AutoVideoEncodeConfig c;
    c.device = device;
    c.time_base_num = 1;
    c.time_base_den = 30;
    c.width = encoder::testing::kWidth;
    c.height = encoder::testing::kHeight;
    c.input_format = input_format;
    return c;
}

// Both devices come from gpu, so gpu has to stay declared before them: they are made after it and
// released before it goes. The Direct3D 12 device is put on the one adapter gpu has, since a
// texture can be shared only between devices of the same adapter.
struct Machine {
    FakeMfEncoders mf;
    FakeGpuSharing gpu{{kAdapter}};
    ComPtr<ID3D11Device> d3d11 = ComPtr<ID3D11Device>::adopt(gpu.make_d3d11_device());
    ComPtr<ID3D12Device> d3d12 = ComPtr<ID3D12Device>::adopt(gpu.make_d3d12_device({.luid = kAdapter}));
};

TEST(AutoVideoEncoder, TheChainTakesTheCallersDeviceFirstAndFallsBackToMemory) {
    struct Case {
        const char* name;
        // The transform that serves frames from memory. Every case that ends in CpuUpload has it,
        // and the cases without it open nothing.
        bool h264_class;
        // The listed, Direct3D 11 aware transform. It does not stand in for the class above: with
        // NV12 input on a Direct3D 12 device and this one alone, the open fails.
        bool hardware;
        EncodeDevice::Kind device;
        PixelFormat input_format;
        std::optional<EncodePath> path;  // none: the open fails
        // Compared only when path is empty; the {} of an opening case is never read.
        EncodeError error;
    };
    const std::vector<Case> cases = {
        {"no device", true, true, EncodeDevice::Kind::None, PixelFormat::Nv12, EncodePath::CpuUpload, {}},
        {"Direct3D 11 device", true, true, EncodeDevice::Kind::D3d11, PixelFormat::Bgra, EncodePath::ZeroCopy, {}},
        {"Direct3D 11 device without a hardware encoder", true, false, EncodeDevice::Kind::D3d11, PixelFormat::Nv12,
         EncodePath::CpuUpload, {}},
        {"Direct3D 12 device", true, true, EncodeDevice::Kind::D3d12, PixelFormat::Bgra, EncodePath::GpuCopy, {}},
        // The shared texture is BGRA: frames declared NV12 cannot take that path.
        {"Direct3D 12 device with NV12 input", true, true, EncodeDevice::Kind::D3d12, PixelFormat::Nv12,
         EncodePath::CpuUpload, {}},
        {"Direct3D 12 device with NV12 input and nothing from memory", false, true, EncodeDevice::Kind::D3d12,
         PixelFormat::Nv12, std::nullopt, EncodeError::backend_failure()},
        {"Direct3D 11 device and no encoder at all", false, false, EncodeDevice::Kind::D3d11, PixelFormat::Nv12,
         std::nullopt, EncodeError::backend_failure()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so no transform installed by an earlier row can be found by
        // a later one. It is declared before the encoder and so outlives it.
        Machine m;
        if (c.h264_class) m.mf.install_h264_class(x264_script());
        if (c.hardware) m.mf.install_listed(MFVideoFormat_H264, true, hardware_script());
        // Starts with a null pointer, which stays null for the kind None; the two lines below lend
        // the device without giving up the reference Machine holds.
        EncodeDevice device{c.device, nullptr};
        if (c.device == EncodeDevice::Kind::D3d11) device.pointer = m.d3d11.get();
        if (c.device == EncodeDevice::Kind::D3d12) device.pointer = m.d3d12.get();
        auto opened = AutoVideoEncoder::open(auto_config(device, c.input_format));
        if (!c.path) {
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error(), c.error);
            continue;
        }
        ASSERT_TRUE(opened.ok()) << opened.error().message();
        EXPECT_EQ(opened->path(), *c.path);
        EXPECT_EQ(opened->backend(), EncodeBackend::Os);
        // Checks both directions: GpuCopy must offer a shared texture, and the other paths must
        // not.
        EXPECT_EQ(opened->shared_texture().has_value(), *c.path == EncodePath::GpuCopy);
    }
}

TEST(AutoVideoEncoder, TheGpuCopyPathEncodesTheSharedTexture) {
    Machine m;
    m.mf.install_listed(MFVideoFormat_H264, true, hardware_script());
    // BGRA input and no H.264 class leave the copy through the shared texture as the only path
    // that can open here.
    auto encoder = AutoVideoEncoder::open(auto_config({EncodeDevice::Kind::D3d12, m.d3d12.get()}, PixelFormat::Bgra));
    ASSERT_TRUE(encoder.ok());
    EXPECT_EQ(encoder->debug_text(), "AutoVideoEncoder { path: GpuCopy, backend: Os }");
    // Fetched once and submitted eight times; the loop changes only its time stamps and restates
    // its size.
    auto frame = encoder->shared_texture_frame();
    ASSERT_TRUE(frame.has_value());
    // The bridge's Direct3D 11 device is the encoder's: the frame is taken.
    for (int i = 0; i < 8; ++i) {
        frame->pts = i;
        frame->duration = 1;
        frame->width = encoder::testing::kWidth;
        frame->height = encoder::testing::kHeight;
        ASSERT_TRUE(encoder->encode(*frame).ok()) << i;
    }
    // Packets are first polled after the finish, so pictures the encoder still holds are counted
    // too. The drain ends at the first empty answer, and eight frames in must give eight packets
    // out.
    ASSERT_TRUE(encoder->finish().ok());
    int packets = 0;
    while (encoder->poll_packet().value()) ++packets;
    EXPECT_EQ(packets, 8);
}

TEST(AutoVideoEncoder, PreferencesAndPathsThatOpenNothing) {
    Machine m;
    // An encoder that works is installed, so the failures below come from the configuration and
    // not from an empty machine.
    m.mf.install_h264_class(x264_script());
    struct Case {
        const char* name;
        BackendPreference preference;
        EncodePath max_path;
        EncodeError error;
    };
    // None of these configs carries a device. With the limit at ZeroCopy or GpuCopy the memory
    // path lies beyond it, which gives unsupported; Amf gives no_backend even with the limit at
    // Software.
    for (const Case& c : {Case{"Amf", BackendPreference::Amf, EncodePath::Software, EncodeError::no_backend()},
                          Case{"Auto up to ZeroCopy", BackendPreference::Auto, EncodePath::ZeroCopy, EncodeError::unsupported()},
                          Case{"Os up to GpuCopy", BackendPreference::Os, EncodePath::GpuCopy, EncodeError::unsupported()}}) {
        SCOPED_TRACE(c.name);
        AutoVideoEncodeConfig config = auto_config();
        config.preference = c.preference;
        config.max_path = c.max_path;
        auto opened = AutoVideoEncoder::open(config);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error(), c.error);
    }
    // One side is zero at a time, so each dimension is shown to be refused by itself.
    for (auto [w, h] : {std::pair{0u, 48u}, std::pair{64u, 0u}}) {
        AutoVideoEncodeConfig config = auto_config();
        config.width = w;
        config.height = h;
        EXPECT_EQ(AutoVideoEncoder::open(config).error(), EncodeError::invalid_input());
    }
    // Still empty although a class was installed: every open above was refused before a transform
    // was made.
    EXPECT_TRUE(m.mf.transforms().empty());
}

TEST(AutoVideoEncoder, BitrateChangesAreUnsupportedAndAReleasedBackendIsClosed) {
    Machine m;
    m.mf.install_h264_class(x264_script());
    auto encoder = AutoVideoEncoder::open(auto_config());
    ASSERT_TRUE(encoder.ok());
    EXPECT_EQ(encoder->debug_text(), "AutoVideoEncoder { path: CpuUpload, backend: Os }");
    // The refusal leaves the encoder usable, as the encode two lines down shows.
    EXPECT_EQ(encoder->set_bitrate(1'000'000).error(), EncodeError::unsupported());
    // With no input yet, a poll succeeds with an empty value; an error here would mean something
    // else, such as closed below.
    EXPECT_TRUE(encoder->poll_packet().value() == std::nullopt);
    EXPECT_TRUE(encoder->encode(nv12_frame(0)).ok());
    EXPECT_FALSE(encoder->shared_texture_frame().has_value());
    // Only the backend goes; the object stays valid, and encode, poll_packet and finish each
    // answer closed from here on.
    encoder->release_backend();
    EXPECT_EQ(encoder->encode(nv12_frame(1)).error(), EncodeError::closed());
    EXPECT_EQ(encoder->poll_packet().error(), EncodeError::closed());
    EXPECT_EQ(encoder->finish().error(), EncodeError::closed());
    // stream_info has no error to return, so without a backend it gives the default description.
    EXPECT_EQ(encoder->stream_info(), default_video_stream_info());
}

TEST(AutoEncoderExports, ConfigurationDefaultsAndTheOpenThroughTheExport) {
    const TavrinelAutoVideoEncodeConfig config = tavrinel_auto_video_encode_config_h264(64, 48, TavrinelTimeBase{1, 30});
    EXPECT_EQ(config.codec, 0u);
    EXPECT_EQ(config.bitrate, 0u);
    EXPECT_EQ(config.input_format, 0);
    EXPECT_EQ(config.device.kind, 0u);
    EXPECT_EQ(config.device.handle, nullptr);
    EXPECT_EQ(config.keyframe_interval, 1u);
    EXPECT_EQ(config.rate_control_enabled, 0);
    EXPECT_EQ(tavrinel_auto_video_encode_config_new(2, 1, 2, TavrinelTimeBase{1, 25}).codec, 2u);

    Machine m;
    m.mf.install_h264_class(x264_script());
    struct Case {
        const char* name;
        // Edits a copy of the H.264 defaults, so a row differs from a working record only in what
        // it sets.
        std::function<void(TavrinelAutoVideoEncodeConfig&)> change;
        std::int32_t status;
    };
    // Codec 256 opens because its low byte is 0, the H.264 value, while 19 fits in a byte and is
    // refused. The further device kinds use the address of the record itself merely as a pointer
    // that is not null.
    const std::vector<Case> cases = {
        {"defaults", [](TavrinelAutoVideoEncodeConfig&) {}, 0},
        {"codec 256 reads as H.264", [](TavrinelAutoVideoEncodeConfig& c) { c.codec = 256; }, 0},
        {"Direct3D 11 kind with a NULL device", [](TavrinelAutoVideoEncodeConfig& c) { c.device.kind = 1; }, 0},
        {"zero width", [](TavrinelAutoVideoEncodeConfig& c) { c.width = 0; }, 5},
        {"HEVC with no HEVC encoder", [](TavrinelAutoVideoEncodeConfig& c) { c.codec = 1; }, 4},
        {"AV1 never reaches a software encoder", [](TavrinelAutoVideoEncodeConfig& c) { c.codec = 2; }, 4},
        {"a device kind outside the record", [](TavrinelAutoVideoEncodeConfig& c) { c.device.kind = 9; }, 1},
        // Kinds 3 to 5 name devices no path takes: they count as no device.
        {"a further device kind", [](TavrinelAutoVideoEncodeConfig& c) { c.device = {3, &c, nullptr}; }, 0},
        {"the further kind in the second pointer", [](TavrinelAutoVideoEncodeConfig& c) { c.device = {5, nullptr, &c}; },
         0},
        // Values that name no codec or format: what every backend answered them.
        {"codec 19", [](TavrinelAutoVideoEncodeConfig& c) { c.codec = 19; }, 4},
        {"input format 4", [](TavrinelAutoVideoEncodeConfig& c) { c.input_format = 4; }, 4},
        {"input format 8", [](TavrinelAutoVideoEncodeConfig& c) { c.input_format = 8; }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavrinelAutoVideoEncodeConfig record = config;
        c.change(record);
        // A pointer that is neither null nor valid: a failed open has to overwrite it with null,
        // which an initial nullptr would not reveal. It is never dereferenced.
        TavrinelAutoEncoder* handle = reinterpret_cast<TavrinelAutoEncoder*>(1);
        ASSERT_EQ(tavrinel_auto_encoder_open(&record, &handle), c.status);
        if (c.status != 0) {
            EXPECT_EQ(handle, nullptr);
            continue;
        }
        ASSERT_NE(handle, nullptr);
        // The handle keeps ownership, so this pointer is good only until the close at the end of
        // the loop.
        auto* opened = dynamic_cast<AutoVideoEncoder*>(handle->object.get());
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->debug_text(), "AutoVideoEncoder { path: CpuUpload, backend: Os }");
        EXPECT_EQ(opened->stream_info().codec, Codec::H264);
        tavrinel_auto_encoder_close(handle);
    }
    TavrinelAutoEncoder* handle = nullptr;
    EXPECT_EQ(tavrinel_auto_encoder_open(nullptr, &handle), 1);
    // Without a place to store the handle the open is refused, even though the record itself is
    // good.
    EXPECT_EQ(tavrinel_auto_encoder_open(&config, nullptr), 1);
    // Closing null has to be harmless.
    tavrinel_auto_encoder_close(nullptr);
}

}  // namespace
}  // namespace tavrinel::encoder
