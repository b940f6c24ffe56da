// Every video encoder backend, each on its stand-in runtime, fake or scripted driver, made to fail
// once on a frame's way (the runtime's read of a taken picture, or the frame's own encode): a
// failed encode means the frame was not taken, so a host that sends a refused frame again gets each
// frame exactly once, and the stream is the one it gets when nothing fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "encoder/d3d12/d3d12_video_encoder.hpp"
#include "encoder/encoder_fake_support.hpp"
#include "encoder/mf/mf_video_encoder.hpp"
#include "encoder/nvenc/nvenc_encoder.hpp"
#include "encoder/quicksync/quicksync_encoder.hpp"
#include "encoder/software/software_av1_encoder.hpp"
#include "encoder/vulkan/scripted_encode.hpp"
#include "fakes/dynlib/fake_mfx_runtime.hpp"
#include "fakes/dynlib/fake_nvenc_runtime.hpp"
#include "fakes/fake_d3d12.hpp"
#include "fakes/fake_gpu.hpp"
#include "fakes/fake_mf_encoder.hpp"
#include "fakes/vulkan/driver_profiles.hpp"
#include "platform/decl/onevpl.hpp"

namespace tavrinel::encoder {
namespace {

namespace api = platform::nvenc;

// One backend opened on what it runs on, which goes after it.
struct Backend {
    std::shared_ptr<void> runs_on;
    std::unique_ptr<VideoEncoder> encoder;
    std::function<VideoFrame(std::int64_t)> frame;
    std::function<void()> fail_once;                     // before the second frame
    std::function<void()> after_failure = [] {};         // for fakes whose failures are not counted
};

template <class Encoder>
std::unique_ptr<VideoEncoder> boxed(Result<Encoder, EncodeError> opened) {
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message());
    if (!opened.ok()) return nullptr;
    if constexpr (std::is_convertible_v<Encoder, std::unique_ptr<VideoEncoder>>) {
        return std::move(opened).value();
    } else {
        return std::make_unique<Encoder>(std::move(opened).value());
    }
}

struct Outcome {
    std::vector<std::pair<std::int64_t, bool>> packets;  // pts and keyframe, in the order polled
    int failures = 0;
};

constexpr std::int64_t kFrames = 8;

// The host: each frame until it is taken, then finish until it answers Ok, then every packet.
Outcome send_every_frame(Backend& b, bool failing) {
    Outcome out;
    for (std::int64_t pts = 0; pts < kFrames; ++pts) {
        if (failing && pts == 1) b.fail_once();
        for (int tries = 0; !b.encoder->encode(b.frame(pts)).ok(); ++tries) {
            ++out.failures;
            b.after_failure();
            if (tries == 3) {
                ADD_FAILURE() << "frame " << pts << " never taken";
                return out;
            }
        }
    }
    for (int tries = 0; !b.encoder->finish().ok(); ++tries) {
        ++out.failures;
        b.after_failure();
        if (tries == 3) {
            ADD_FAILURE() << "finish never succeeded";
            return out;
        }
    }
    while (auto packet = b.encoder->poll_packet().value()) out.packets.emplace_back(packet->pts, packet->keyframe);
    return out;
}

// The NVENC stand-in on the scripted GPU: a picture's nvEncLockBitstream fails, and once more when
// the next frame reads it again.
Backend nvenc() {
    struct On {
        fakes::FakeGpu gpu{{fakes::nvidia_adapter_at(LUID{0x10de, 0})}};
        fakes::FakeNvencRuntime runtime{TAVRINEL_FAKE_NVENC};
    };
    auto on = std::make_shared<On>();
    Backend b{on, boxed(nvenc::NvencEncoder::open(testing::memory_config())), [](std::int64_t pts) { return testing::nv12_frame(pts); },
              [on] { on->runtime.fail("nvEncLockBitstream", api::NV_ENC_ERR_GENERIC, 2); }};
    return b;
}

// The oneVPL stand-in: a taken frame's SyncOperation fails, and once more when waited for again.
Backend quicksync() {
    auto runtime = std::make_shared<fakes::FakeMfxRuntime>(TAVRINEL_FAKE_MFX);
    return {runtime, boxed(quicksync::QuickSyncEncoder::open(testing::memory_config())),
            [](std::int64_t pts) { return testing::nv12_frame(pts); },
            [runtime] { runtime->fail("MFXVideoCORE_SyncOperation", MFX_ERR_DEVICE_LOST, 2); }};
}

// The scripted H.264 encoder transform fed from memory: ProcessOutput fails until the host sees a
// failure.
Backend media_foundation() {
    auto machine = std::make_shared<fakes::FakeMfEncoders>();
    machine->install_h264_class(testing::x264_script());
    Backend b{machine, boxed(mf::MfVideoEncoder::open(testing::memory_config())),
              [](std::int64_t pts) { return testing::nv12_frame(pts); },
              [machine] { machine->fail("IMFTransform::ProcessOutput", E_FAIL); }};
    b.after_failure = [machine] { machine->clear_failure("IMFTransform::ProcessOutput"); };
    return b;
}

// The scripted Direct3D 12 engine with an IDR every third frame: one frame's metadata reports an
// error, after the frame was encoded into its reconstruction slice.
Backend direct3d12() {
    struct On {
        fakes::FakeGpu gpu{{fakes::adapter_at(LUID{7, 0})}};
        std::shared_ptr<fakes::FakeD3d12Engine> engine = std::make_shared<fakes::FakeD3d12Engine>(gpu.log());
        platform::ComPtr<ID3D12Device> device;
        bool fail_next = false;
    };
    auto on = std::make_shared<On>();
    on->engine->set_video(true);
    on->engine->set_script([raw = on.get()](const fakes::EncodedFrameRecord& r) {
        fakes::ScriptedFrameOutput out;
        out.bitstream = {0, 0, 0, 1, 0x41, static_cast<std::uint8_t>(r.poc)};
        if (std::exchange(raw->fail_next, false)) out.error_flags = 1;
        return out;
    });
    on->device = on->gpu.create_d3d12_device({}, on->engine);
    d3d12::D3d12EncoderSettings settings;
    settings.width = testing::kWidth;
    settings.height = testing::kHeight;
    settings.idr_period = 3;
    settings.codec_headers = Bytes::copy_of(std::vector<std::uint8_t>{0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE});
    return {on, boxed(d3d12::D3d12VideoEncoder::create(*on->device.get(), settings)),
            [](std::int64_t pts) { return testing::nv12_frame(pts); }, [raw = on.get()] { raw->fail_next = true; }};
}

// rav1e itself: nothing on its way can be made to fail, and its encode fails only for a frame it
// refuses; the row shows the resending host meets no failure there.
Backend software() {
    VideoEncodeConfig config = testing::memory_config(Codec::Av1);
    const auto frame = [](std::int64_t pts) {
        std::vector<std::uint8_t> picture(testing::kWidth * testing::kHeight * 3 / 2, 0x80);
        return VideoFrame{pts, 1, testing::kWidth, testing::kHeight, PixelFormat::Yuv420Planar, Bytes::adopt(std::move(picture))};
    };
    return {nullptr, boxed(software::SoftwareAv1Encoder::open(config)), frame, [] {}};
}

class EveryBackend : public vulkan::ScriptedEncode {
protected:
    // The scripted Vulkan video driver with a key picture every third frame: one frame's encode
    // reports an error status in its feedback query, after the GPU ran it.
    Backend vulkan_video() {
        auto& driver = script({vulkan::fv::encode_gpu()});
        return {nullptr, boxed(vulkan::VulkanEncodeSession::open(vulkan::encode_config(Codec::H264, 1280, 720, 3))),
                [](std::int64_t pts) { return vulkan::nv12_frame(1280, 720, pts); },
                [&driver] { driver.script_encodes({{1000, std::nullopt, 0, -1}}); }};
    }
};

TEST_F(EveryBackend, AHostThatSendsARefusedFrameAgainGetsEachFrameOnce) {
    struct Row {
        const char* name;
        std::function<Backend()> open;
        int failures;  // the calls that answer a failure
    };
    const Row rows[] = {
        {"NVENC", nvenc, 1},
        {"QuickSync", quicksync, 1},
        {"Media Foundation", media_foundation, 1},
        {"Direct3D 12", direct3d12, 1},
        {"Vulkan", [this] { return vulkan_video(); }, 1},
        {"software AV1", software, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Outcome outcomes[2];
        for (const bool failing : {false, true}) {
            Backend backend = row.open();
            ASSERT_NE(backend.encoder, nullptr);
            outcomes[failing] = send_every_frame(backend, failing);
            backend.encoder.reset();
            check_and_forget();
        }
        EXPECT_EQ(outcomes[0].failures, 0);
        EXPECT_EQ(outcomes[1].failures, row.failures);
        EXPECT_EQ(outcomes[1].packets, outcomes[0].packets) << "the stream of a run where nothing failed";
        std::vector<std::int64_t> pts;
        for (const auto& packet : outcomes[1].packets) pts.push_back(packet.first);
        std::sort(pts.begin(), pts.end());
        EXPECT_EQ(pts, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
}

}  // namespace
}  // namespace tavrinel::encoder
