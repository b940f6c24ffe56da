// The automatic encoder's exports through the shared library itself, as a host calls them. Under
// wine: the real Media Foundation, which lists no video encoder transform, the real Direct3D 11
// and 12 devices under Xvfb, and a Direct3D 12 that cannot share a texture (CreateSharedHandle is
// not implemented), so every open reaches its no-encoder or failure answer. On Linux: the bare
// stand-in, where Media Foundation does not start.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tavrinel/tavrinel.h"
#include "support/under_wine.hpp"

#ifdef _WIN32
// This program defines the Direct3D 12 identifiers it uses.
#include <initguid.h>

#include <d3d12.h>
#endif

namespace {

TavrinelAutoVideoEncodeConfig h264_config() {
    return tavrinel_auto_video_encode_config_h264(640, 360, TavrinelTimeBase{1, 30});
}

std::int32_t open_status(const TavrinelAutoVideoEncodeConfig& config) {
    TavrinelAutoEncoder* encoder = reinterpret_cast<TavrinelAutoEncoder*>(1);
    const std::int32_t status = tavrinel_auto_encoder_open(&config, &encoder);
    if (status != 0) {
        EXPECT_EQ(encoder, nullptr);
    }
    tavrinel_auto_encoder_close(encoder);
    return status;
}

TEST(AutoEncoderThroughTheLibrary, ArgumentsAndSizeAreCheckedBeforeAnyBackend) {
    TavrinelAutoEncoder* encoder = nullptr;
    const TavrinelAutoVideoEncodeConfig config = h264_config();
    EXPECT_EQ(tavrinel_auto_encoder_open(nullptr, &encoder), 1);
    EXPECT_EQ(tavrinel_auto_encoder_open(&config, nullptr), 1);
    TavrinelAutoVideoEncodeConfig zero = config;
    zero.height = 0;
    EXPECT_EQ(open_status(zero), 5);
    tavrinel_auto_encoder_close(nullptr);
}

TEST(AutoEncoderThroughTheLibrary, ASizeOrTimeBaseFaultBesideANamelessCodecOrFormatAnswersInTheOpensOrder) {
    // A codec or input format that names nothing is refused where the open looks at codec and
    // format: a zero size before any backend, the encoder's codec check before its odd size and
    // time base, its format check after the odd size and before the time base.
    struct Row {
        const char* name;
        void (*nameless)(TavrinelAutoVideoEncodeConfig&);
        std::int32_t zero_width;
        std::int32_t zero_height;
        std::int32_t odd_width;
        std::int32_t zero_time_base_den;
    };
    const Row rows[] = {
        {"codec 255", [](TavrinelAutoVideoEncodeConfig& c) { c.codec = 255; }, 5, 5, 4, 4},
        {"input format 3", [](TavrinelAutoVideoEncodeConfig& c) { c.input_format = 3; }, 5, 5, 5, 4},
        {"input format 4", [](TavrinelAutoVideoEncodeConfig& c) { c.input_format = 4; }, 5, 5, 5, 4},
        {"input format 8", [](TavrinelAutoVideoEncodeConfig& c) { c.input_format = 8; }, 5, 5, 5, 4},
        {"input format 255", [](TavrinelAutoVideoEncodeConfig& c) { c.input_format = 255; }, 5, 5, 5, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TavrinelAutoVideoEncodeConfig nameless = h264_config();
        row.nameless(nameless);
        EXPECT_EQ(open_status(nameless), 4);
        TavrinelAutoVideoEncodeConfig record = nameless;
        record.width = 0;
        EXPECT_EQ(open_status(record), row.zero_width) << "zero width";
        record = nameless;
        record.height = 0;
        EXPECT_EQ(open_status(record), row.zero_height) << "zero height";
        record = nameless;
        record.width = 641;
        EXPECT_EQ(open_status(record), row.odd_width) << "odd width";
        record = nameless;
        record.time_base.den = 0;
        EXPECT_EQ(open_status(record), row.zero_time_base_den) << "zero time base denominator";
    }
}

#ifdef _WIN32

using tavrinel::testing::under_wine;

TEST(AutoEncoderThroughTheLibrary, WithoutEncoderTransformsEveryPathEndsInItsFailure) {
    if (!under_wine()) GTEST_SKIP() << "a machine with encoders answers otherwise";
    // H.264 from memory: the Microsoft H.264 encoder class is not registered.
    EXPECT_EQ(open_status(h264_config()), 6);
    // Other codecs from memory: no transform listed.
    EXPECT_EQ(open_status(tavrinel_auto_video_encode_config_new(1, 640, 360, TavrinelTimeBase{1, 30})), 4);

    // A Direct3D 11 device: no hardware transform, then memory.
    const TavrinelGpuDeviceConfig device_config{0, 0, 1, 0};
    TavrinelGpuDevice* device = nullptr;
    ASSERT_EQ(tavrinel_gpu_device_create(&device_config, &device), 0);
    TavrinelAutoVideoEncodeConfig on_device = tavrinel_auto_video_encode_config_new(1, 640, 360, TavrinelTimeBase{1, 30});
    ASSERT_EQ(tavrinel_gpu_device_handle(device, &on_device.device), 0);
    on_device.input_format = 2;
    EXPECT_EQ(open_status(on_device), 4);
    tavrinel_gpu_device_close(device);

    // A Direct3D 12 device: the shared texture fails, then memory, which takes no BGRA frames.
    ID3D12Device* d3d12 = nullptr;
    ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&d3d12)), S_OK);
    TavrinelAutoVideoEncodeConfig on_d3d12 = h264_config();
    on_d3d12.device.kind = 2;
    on_d3d12.device.handle = d3d12;
    on_d3d12.input_format = 2;
    EXPECT_EQ(open_status(on_d3d12), 4);
    d3d12->Release();
}

#else

TEST(AutoEncoderThroughTheLibrary, WithoutMediaFoundationEveryOpenHasNoBackend) {
    EXPECT_EQ(open_status(h264_config()), 3);
    EXPECT_EQ(open_status(tavrinel_auto_video_encode_config_new(2, 640, 360, TavrinelTimeBase{1, 30})), 3);
}

#endif

}  // namespace
