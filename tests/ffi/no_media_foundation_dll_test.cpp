// The library on a machine without Media Foundation (the N editions of Windows, Server installs
// without the feature), through the shared library itself: under wine with mfplat, mf and
// mfreadwrite disabled (tests/ffi/CMakeLists.txt), on Linux over the stand-in with nothing
// registered. The library loads, what needs no Media Foundation works, and every Media Foundation
// open answers "no backend".

#include <gtest/gtest.h>

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tavrinel/tavrinel.h"

namespace {

// Calls the library's device, replay, decode, encode and camera exports and compares their
// statuses. A call that depends on Media Foundation must fail with the "no backend" status of its
// group and leave no handle behind, which is why most output pointers start with a junk non-null
// value. Work that does not depend on it, such as the replay ring and the Opus sessions, must
// succeed in the same process, and its handles are closed. The two Windows-only tests are compiled
// out elsewhere.
constexpr TavrinelTimeBase kVideoTime{1, 30};
constexpr TavrinelTimeBase kAudioTime{1, 48000};

#ifdef _WIN32
TEST(WithoutMediaFoundation, TheMachineHasNone) {
    // The answers below mean something only when Media Foundation is really absent.
    for (const wchar_t* name : {L"mfplat.dll", L"mf.dll", L"mfreadwrite.dll"}) {
        // The flag limits the search to the system directory, so a copy beside the executable or
        // on the path is not found. A null handle means the load failed.
        EXPECT_EQ(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr)
            << "run with WINEDLLOVERRIDES disabling mfplat, mf and mfreadwrite";
    }
}

TEST(WithoutMediaFoundation, TheGpuAdaptersAreListed) {
    TavrinelGpuAdapter* adapters = nullptr;
    size_t count = 0;
    ASSERT_EQ(tavrinel_gpu_adapter_list(&adapters, &count), TAVRINEL_DEVICE_OK);
    // An empty list fails too: the test needs a machine that lists at least one adapter, software
    // or hardware.
    EXPECT_GE(count, 1u);
    tavrinel_gpu_adapter_list_free(adapters, count);
}
#endif

TEST(WithoutMediaFoundation, TheReplayRingCutsClips) {
    // Pins the interface version: raising it in the library means changing this number as well.
    EXPECT_EQ(tavrinel_container_ffi_abi_version(), 8u);
    const TavrinelReplayRingConfig config{0, kVideoTime, 10000, 0, TAVRINEL_REPLAY_MODE_IN_MEMORY};
    TavrinelReplayRing* ring = nullptr;
    ASSERT_EQ(tavrinel_replay_ring_create(&config, &ring), TAVRINEL_CONTAINER_OK);
    const std::uint8_t payload[] = {0, 0, 0, 1, 0x65};
    // Three packets of one tick at 1/30 cover a tenth of a second and only the first is a
    // keyframe, so the clip is expected to hold all three.
    for (std::int64_t t = 0; t < 3; ++t) {
        TavrinelPacket packet{};
        packet.pts = packet.dts = t;
        packet.duration = 1;
        packet.keyframe = t == 0;
        packet.data = payload;
        packet.len = sizeof payload;
        ASSERT_EQ(tavrinel_replay_ring_push(ring, &packet), TAVRINEL_CONTAINER_OK);
    }
    TavrinelReplayClip* clip = nullptr;
    std::uint8_t has_clip = 0;
    ASSERT_EQ(tavrinel_replay_ring_clip_last(ring, 10000, &clip, &has_clip), TAVRINEL_CONTAINER_OK);
    // Success alone does not promise a clip; this flag does, so it is asserted before the clip is
    // used.
    ASSERT_EQ(has_clip, 1);
    EXPECT_EQ(tavrinel_replay_clip_packet_count(clip), 3u);
    tavrinel_replay_clip_free(clip);
    tavrinel_replay_ring_close(ring);
}

TEST(WithoutMediaFoundation, VideoDecodeOpensAnswerNoBackend) {
    for (std::uint32_t codec = 0; codec < 4; ++codec) {
        SCOPED_TRACE(codec);
        const TavrinelVideoDecodeConfig config =
            tavrinel_auto_video_decode_config_new(codec, 64, 64, kVideoTime, nullptr, 0);
        // An address that is never dereferenced: a failed open must overwrite it with NULL, so a
        // caller cannot close a handle it was never given.
        TavrinelDecodeSession* session = reinterpret_cast<TavrinelDecodeSession*>(1);
        EXPECT_EQ(tavrinel_decode_session_open(&config, &session), TAVRINEL_PIPELINE_NO_BACKEND);
        EXPECT_EQ(session, nullptr);
    }
}

TEST(WithoutMediaFoundation, AacDecodingAnswersNoBackendAndOpusStillDecodes) {
    const std::uint8_t aac_lc_stereo[] = {0x12, 0x10};
    const TavrinelAudioDecodeConfig aac =
        tavrinel_audio_decode_config_aac(44100, 2, TavrinelTimeBase{1, 44100}, aac_lc_stereo, sizeof aac_lc_stereo);
    TavrinelAudioDecodeSession* session = nullptr;
    EXPECT_EQ(tavrinel_audio_decode_session_open(&aac, &session), TAVRINEL_PIPELINE_NO_BACKEND);
    EXPECT_EQ(session, nullptr);
    // A tick of 1/50 s is 20 ms. The session variable is reused, which is fine because the failed
    // AAC open left nothing to close.
    const TavrinelAudioDecodeConfig opus = tavrinel_audio_decode_config_opus(48000, 2, TavrinelTimeBase{1, 50});
    ASSERT_EQ(tavrinel_audio_decode_session_open(&opus, &session), TAVRINEL_PIPELINE_OK);
    tavrinel_audio_decode_session_close(session);
}

TEST(WithoutMediaFoundation, TheDecoderProbeReportsWhatFailedToOpen) {
    // 2: a failure other than "unsupported"; for Opus the platform's transform is asked, although
    // the sessions decode Opus themselves (above).
    const struct {
        std::uint32_t codec;
        std::uint32_t result;
    } cases[] = {{0, 2}, {1, 2}, {4, 2}, {5, 2}, {6, 1}};
    // The probe itself succeeds for each codec, even an unsupported one; the verdict is in
    // `result`. Starting at 99, which no row expects, exposes a probe that answers OK without
    // writing it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        std::uint32_t result = 99;
        ASSERT_EQ(tavrinel_decoder_support(c.codec, &result), TAVRINEL_PIPELINE_OK);
        EXPECT_EQ(result, c.result);
    }
}

// Opus is opened last, after five refused opens, so it also shows that those failures do not stop
// a later open that needs no Media Foundation.
TEST(WithoutMediaFoundation, EncoderOpensAnswerNoBackendAndOpusStillEncodes) {
    for (std::uint32_t codec = 0; codec < 4; ++codec) {
        SCOPED_TRACE(codec);
        const TavrinelAutoVideoEncodeConfig config = tavrinel_auto_video_encode_config_new(codec, 64, 48, kVideoTime);
        TavrinelAutoEncoder* encoder = reinterpret_cast<TavrinelAutoEncoder*>(1);
        EXPECT_EQ(tavrinel_auto_encoder_open(&config, &encoder), TAVRINEL_PIPELINE_NO_BACKEND);
        EXPECT_EQ(encoder, nullptr);
    }
    const TavrinelAudioEncodeConfig aac = tavrinel_audio_encode_config_aac(48000, kAudioTime);
    TavrinelAudioEncoder* audio = reinterpret_cast<TavrinelAudioEncoder*>(1);
    EXPECT_EQ(tavrinel_audio_encoder_open(&aac, &audio), TAVRINEL_PIPELINE_NO_BACKEND);
    EXPECT_EQ(audio, nullptr);
    const TavrinelAudioEncodeConfig opus = tavrinel_audio_encode_config_opus(48000, 2, TavrinelTimeBase{1, 50});
    // Writes a real handle over the NULL that the refused AAC open left, and this one has to be
    // closed.
    ASSERT_EQ(tavrinel_audio_encoder_open(&opus, &audio), TAVRINEL_PIPELINE_OK);
    tavrinel_audio_encode_session_close(audio);
}

TEST(WithoutMediaFoundation, CameraOpensAnswerNoBackend) {
    // Index 0 starts the worker's Media Foundation; index 1 lists the cameras first.
    for (std::uint32_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        const TavrinelCameraCaptureConfig config = tavrinel_camera_capture_config_default(index, kVideoTime);
        // The variable's own address serves as the junk value; it only has to be non-null so that
        // the reset to NULL can be seen.
        TavrinelCapture* capture = reinterpret_cast<TavrinelCapture*>(&capture);
        EXPECT_EQ(tavrinel_camera_capture_open(&config, &capture), TAVRINEL_DEVICE_NO_BACKEND);
        EXPECT_EQ(capture, nullptr);
        TavrinelCameraFrame frame{};
        // Takes the configuration directly and needs no open session, so it has to report the
        // missing backend by itself. The frame's data stays NULL, leaving nothing to free.
        EXPECT_EQ(tavrinel_camera_capture_capture_once(&config, 0, &frame), TAVRINEL_DEVICE_NO_BACKEND);
        EXPECT_EQ(frame.data, nullptr);
    }
}

}  // namespace
