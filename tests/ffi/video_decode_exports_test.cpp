// The video decode exports over the scripted decoder transform: the checks in front of the
// decoder, the records in and out, the statuses of the decoder's errors, and poisoning.

#include <gtest/gtest.h>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_mf_transform.hpp"
#include "ffi/fault_seam.hpp"
#include "ffi/frame_records.hpp"
#include "tavrinel/video_decode.h"

namespace tavrinel::ffi {
namespace {

using fakes::FakeDecoderTransform;
using fakes::FakeTransformSystem;

// A start code and the header byte of an IDR slice.
const std::uint8_t kAccessUnit[] = {0, 0, 0, 1, 0x65, 0x88};

TavrinelVideoDecodeConfig h264_config() {
    return tavrinel_auto_video_decode_config_new(TAVRINEL_CODEC_H264, 64, 48, TavrinelTimeBase{1, 1000}, nullptr, 0);
}

// The record only points at the bytes, so they must outlive its use; the default is a static
// array. Fields not set here are zero, which leaves discard off.
TavrinelPacket packet(std::int64_t pts = 0, const std::uint8_t* data = kAccessUnit, std::size_t len = sizeof kAccessUnit) {
    TavrinelPacket p{};
    p.pts = pts;
    p.duration = 1;
    p.data = data;
    p.len = len;
    return p;
}

// Owns one open session and closes it when the test ends, also after a failed ASSERT. Declare it
// after the FakeTransformSystem: destruction runs in reverse, so the session closes while the fake
// system still exists.
struct Session {
    explicit Session(const TavrinelVideoDecodeConfig& config) {
        // A constructor cannot use ASSERT, so a failed open is reported and the test goes on with
        // a null handle.
        EXPECT_EQ(tavrinel_decode_session_open(&config, &handle), TAVRINEL_PIPELINE_OK);
    }
    ~Session() { tavrinel_decode_session_close(handle); }
    TavrinelDecodeSession* handle = nullptr;
};

TEST(VideoDecodeExports, TheConfigurationConstructorStoresWhatItIsGiven) {
    const std::uint8_t bytes[] = {1, 2, 3};
    const TavrinelVideoDecodeConfig config =
        tavrinel_auto_video_decode_config_new(3, 640, 360, TavrinelTimeBase{1001, 30000}, bytes, sizeof bytes);
    EXPECT_EQ(config.codec, 3u);
    EXPECT_EQ(config.width, 640u);
    EXPECT_EQ(config.height, 360u);
    EXPECT_EQ(config.time_base.num, 1001u);
    EXPECT_EQ(config.time_base.den, 30000u);
    EXPECT_EQ(config.flags, 0u);
    // The same pointer comes back, not a copy, so the caller's bytes must stay alive as long as
    // the configuration is used.
    EXPECT_EQ(config.codec_config, bytes);
    EXPECT_EQ(config.codec_config_len, sizeof bytes);
}

TEST(VideoDecodeExports, OpenChecksItsArgumentsAndReadsOnlyTheLowBytes) {
    FakeTransformSystem system({FakeDecoderTransform{}});
    // A stray value that is not null, so the null checked below must have been written by open.
    TavrinelDecodeSession* session = reinterpret_cast<TavrinelDecodeSession*>(&session);
    // A NULL configuration still leaves the out handle NULL.
    EXPECT_EQ(tavrinel_decode_session_open(nullptr, &session), TAVRINEL_PIPELINE_INVALID_ARGUMENT);
    EXPECT_EQ(session, nullptr);
    TavrinelVideoDecodeConfig config = h264_config();
    EXPECT_EQ(tavrinel_decode_session_open(&config, nullptr), TAVRINEL_PIPELINE_INVALID_ARGUMENT);

    struct Case {
        const char* name;
        void (*change)(TavrinelVideoDecodeConfig&);
        std::int32_t status;
    };
    // Only the low byte of codec and flags counts: 256 is 0x100, whose low byte 0 means H.264, and
    // flags 0x100 reads as no flags, while flags 1 is refused. A zero denominator is invalid
    // input, but a null pointer with a length is an invalid argument.
    const Case cases[] = {
        {"codec AAC", [](TavrinelVideoDecodeConfig& c) { c.codec = TAVRINEL_CODEC_AAC; }, TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION},
        {"codec 256 is H.264", [](TavrinelVideoDecodeConfig& c) { c.codec = 256; }, TAVRINEL_PIPELINE_OK},
        {"flags low byte", [](TavrinelVideoDecodeConfig& c) { c.flags = 1; }, TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION},
        {"flags above the low byte", [](TavrinelVideoDecodeConfig& c) { c.flags = 0x100; }, TAVRINEL_PIPELINE_OK},
        {"den 0", [](TavrinelVideoDecodeConfig& c) { c.time_base.den = 0; }, TAVRINEL_PIPELINE_INVALID_INPUT},
        {"NULL configuration bytes with a length", [](TavrinelVideoDecodeConfig& c) { c.codec_config_len = 4; },
         TAVRINEL_PIPELINE_INVALID_ARGUMENT},
        {"HEVC without a transform", [](TavrinelVideoDecodeConfig& c) { c.codec = TAVRINEL_CODEC_HEVC; },
         TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION},
    };
    for (const auto& c : cases) {
        // Built anew for each case so that one case's change does not leak into the next.
        config = h264_config();
        c.change(config);
        // Reset to a stray value each time, so a refused case passes only if open clears the
        // handle.
        session = reinterpret_cast<TavrinelDecodeSession*>(&session);
        EXPECT_EQ(tavrinel_decode_session_open(&config, &session), c.status) << c.name;
        EXPECT_EQ(session != nullptr, c.status == TAVRINEL_PIPELINE_OK) << c.name;
        tavrinel_decode_session_close(session);
    }
    // The configuration is valid here, so the error comes from the transform and answers a backend
    // failure, not an unsupported configuration.
    system.fail("IMFTransform::SetInputType", E_FAIL);
    config = h264_config();
    EXPECT_EQ(tavrinel_decode_session_open(&config, &session), TAVRINEL_PIPELINE_DECODER_BACKEND_FAILURE);
    // Opened and refused sessions alike have released their COM objects by now.
    EXPECT_EQ(fakes::live_objects(), 1);  // the machine's device
}

TEST(VideoDecodeExports, PacketsGoInAndPicturesComeOutAsRecords) {
    FakeTransformSystem system({FakeDecoderTransform{}});
    Session session(h264_config());
    TavrinelDecodedVideoFrame frame{};
    std::uint8_t has_frame = 7;
    // Polling before any input is not an error: the status is OK and has_frame turns from 7 to 0.
    EXPECT_EQ(tavrinel_decode_session_poll_frame(session.handle, &frame, &has_frame), TAVRINEL_PIPELINE_OK);
    EXPECT_EQ(has_frame, 0);

    TavrinelPacket p = packet(42);
    EXPECT_EQ(tavrinel_decode_session_push_packet(session.handle, &p), TAVRINEL_PIPELINE_OK);
    p.discard = 1;
    EXPECT_EQ(tavrinel_decode_session_push_packet(session.handle, &p), TAVRINEL_PIPELINE_OK);
    // The discarded packet was answered with OK but did not reach the transform, which has seen
    // one input.
    EXPECT_EQ(system.inputs().size(), 1u);
    // Null data with length 0 is a well-formed record with nothing to decode, hence invalid input.
    // Null with length 3, below, contradicts itself and is an invalid argument.
    TavrinelPacket empty = packet(0, nullptr, 0);
    EXPECT_EQ(tavrinel_decode_session_push_packet(session.handle, &empty), TAVRINEL_PIPELINE_INVALID_INPUT);
    TavrinelPacket dangling = packet(0, nullptr, 3);
    EXPECT_EQ(tavrinel_decode_session_push_packet(session.handle, &dangling), TAVRINEL_PIPELINE_INVALID_ARGUMENT);
    EXPECT_EQ(tavrinel_decode_session_push_packet(session.handle, nullptr), TAVRINEL_PIPELINE_INVALID_ARGUMENT);
    EXPECT_EQ(tavrinel_decode_session_push_packet(nullptr, &p), TAVRINEL_PIPELINE_INVALID_ARGUMENT);

    EXPECT_EQ(tavrinel_decode_session_poll_frame(session.handle, &frame, &has_frame), TAVRINEL_PIPELINE_OK);
    ASSERT_EQ(has_frame, 1);
    // Time and duration come back as they went in, 42 and 1.
    EXPECT_EQ(frame.pts, 42);
    EXPECT_EQ(frame.duration, 1);
    EXPECT_EQ(frame.width, 64u);
    EXPECT_EQ(frame.height, 48u);
    EXPECT_EQ(frame.pixel_format, 0u);
    const auto expected = FakeTransformSystem::expected_picture(0, 64, 48);
    // Fatal on a mismatch, because the comparison below reads as many bytes from frame.data as the
    // expected picture holds.
    ASSERT_EQ(frame.len, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame.data));
    // The caller owns the polled picture and gives it back here; the record is reused below only
    // for argument checks.
    tavrinel_decoded_video_frame_free(&frame);
    EXPECT_EQ(tavrinel_decode_session_poll_frame(session.handle, nullptr, &has_frame), TAVRINEL_PIPELINE_INVALID_ARGUMENT);
    EXPECT_EQ(tavrinel_decode_session_poll_frame(session.handle, &frame, nullptr), TAVRINEL_PIPELINE_INVALID_ARGUMENT);

    EXPECT_EQ(tavrinel_decode_session_flush(nullptr), TAVRINEL_PIPELINE_INVALID_ARGUMENT);
    EXPECT_EQ(tavrinel_decode_session_flush(session.handle), TAVRINEL_PIPELINE_OK);
    // A second flush is harmless and answers OK again.
    EXPECT_EQ(tavrinel_decode_session_flush(session.handle), TAVRINEL_PIPELINE_OK);
    // Discard is cleared so that the packet is one the decoder would have to take. After a flush
    // the session accepts no more input, unlike the TS reader, which can be fed after finish.
    p.discard = 0;
    EXPECT_EQ(tavrinel_decode_session_push_packet(session.handle, &p), TAVRINEL_PIPELINE_DECODER_CLOSED);
}

// Calls the conversion directly, with hand-made frames, so no session or fake transform is needed.
TEST(VideoDecodeExports, OnlyPicturesInMemoryReachTheRecord) {
    TavrinelDecodedVideoFrame record{};
    record.pts = 99;
    VideoFrame gpu;
    gpu.storage = GpuFrameHandle{};
    EXPECT_EQ(decoded_video_frame_to_c(std::move(gpu), record), TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION);
    // The marker 99 is still there: a refused frame leaves the record untouched.
    EXPECT_EQ(record.pts, 99);
    VideoFrame empty;
    empty.width = 2;
    empty.storage = Bytes{};
    // An empty picture converts successfully, with null data and length 0, and its other fields
    // are still carried over.
    EXPECT_EQ(decoded_video_frame_to_c(std::move(empty), record), TAVRINEL_PIPELINE_OK);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(record.len, 0u);
    EXPECT_EQ(record.width, 2u);
}

// Breaks one transform call after another on a single session. Each entry point reports its own
// backend failure and none answers poisoned, so a decoder error, unlike a fault, does not poison
// the session.
TEST(VideoDecodeExports, ADecoderFailureAnswersItsStatus) {
    FakeTransformSystem system({FakeDecoderTransform{}});
    Session session(h264_config());
    system.fail("IMFTransform::ProcessInput", E_FAIL);
    TavrinelPacket p = packet();
    EXPECT_EQ(tavrinel_decode_session_push_packet(session.handle, &p), TAVRINEL_PIPELINE_DECODER_BACKEND_FAILURE);
    system.fail("IMFTransform::ProcessOutput", E_FAIL);
    TavrinelDecodedVideoFrame frame{};
    std::uint8_t has_frame = 0;
    EXPECT_EQ(tavrinel_decode_session_poll_frame(session.handle, &frame, &has_frame),
              TAVRINEL_PIPELINE_DECODER_BACKEND_FAILURE);
    system.fail("IMFTransform::ProcessMessage", E_FAIL);
    EXPECT_EQ(tavrinel_decode_session_flush(session.handle), TAVRINEL_PIPELINE_DECODER_BACKEND_FAILURE);
}

TEST(VideoDecodeExports, AFaultPoisonsTheSessionWhichCloseStillReleases) {
    FakeTransformSystem system({FakeDecoderTransform{}});
    {
        const TavrinelVideoDecodeConfig config = h264_config();
        // The inner block keeps this raw handle apart from the Session of the same name below.
        TavrinelDecodeSession* session = reinterpret_cast<TavrinelDecodeSession*>(&session);
        fault_seam::arm(fault_seam::Kind::OutOfMemory);
        // Unlike the TS creation calls, open has a status, so the fault is reported as well as
        // leaving the handle null.
        EXPECT_EQ(tavrinel_decode_session_open(&config, &session), TAVRINEL_PIPELINE_FAULT);
        EXPECT_EQ(session, nullptr);
    }
    // This open succeeds, so the failed one used up the armed fault.
    Session session(h264_config());
    TavrinelPacket p = packet();
    fault_seam::arm();
    EXPECT_EQ(tavrinel_decode_session_push_packet(session.handle, &p), TAVRINEL_PIPELINE_FAULT);
    // The same valid packet is now refused, and so are the poll and flush below. The Session
    // destructor still closes the poisoned handle.
    EXPECT_EQ(tavrinel_decode_session_push_packet(session.handle, &p), TAVRINEL_PIPELINE_POISONED);
    TavrinelDecodedVideoFrame frame{};
    std::uint8_t has_frame = 0;
    EXPECT_EQ(tavrinel_decode_session_poll_frame(session.handle, &frame, &has_frame), TAVRINEL_PIPELINE_POISONED);
    EXPECT_EQ(tavrinel_decode_session_flush(session.handle), TAVRINEL_PIPELINE_POISONED);
    tavrinel_decode_session_close(nullptr);
}

}  // namespace
}  // namespace tavrinel::ffi
