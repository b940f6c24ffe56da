// The encode session exports over stand-in encoders and capture sources: argument checks, the
// frame record's conversion, the capture handles' poll-write-release order, finish and close,
// faults and the poisoned flag.

#include <gtest/gtest.h>

#include <cstring>

#include "encoder/encode_session_support.hpp"
#include "ffi/auto_encoder_handle.hpp"
#include "ffi/capture_handle.hpp"
#include "ffi/encode_session_handle.hpp"
#include "ffi/fault_seam.hpp"
#include "session/mp4_sample_count.hpp"
#include "tavrinel/encoder.h"

namespace tavrinel::session {
namespace {

using encoder::EncodeError;
using encoder::testing::CaptureLog;
using encoder::testing::EncoderLog;
using encoder::testing::ScriptedCapture;
using encoder::testing::ScriptedPoll;
using encoder::testing::ScriptedVideoEncoder;

class EncodeSessionExports : public ::testing::Test {
protected:
    void TearDown() override {
        // Armed state lives outside the fixture, so a fault that a test armed but never hit is
        // cleared before close and before the next test.
        ffi::fault_seam::disarm();
        tavrinel_encode_session_close(session);
    }

    // A session over a scripted encoder, which the test keeps a pointer to.
    void open(StreamInfo info = ScriptedVideoEncoder::h264_info()) {
        // The raw pointer is taken before the move, since ownership goes on to the handle and then
        // the session. It is good only while that session lives; after a finish or close, read the
        // log instead.
        auto owned = std::make_unique<ScriptedVideoEncoder>(log, std::move(info));
        encoder = owned.get();
        auto* handle = new TavrinelAutoEncoder(std::move(owned));
        ASSERT_EQ(tavrinel_encode_session_open(handle, &session), 0);
        ASSERT_NE(session, nullptr);
    }

    // Sets source_ to the source inside the returned capture, so a test can script polls after the
    // handle is built. The pointer dies with the returned object, and a second call redirects it
    // to the newer source.
    std::unique_ptr<TavrinelCapture> capture() {
        auto source = std::make_unique<ScriptedCapture>(capture_log);
        source_ = source.get();
        return std::make_unique<TavrinelCapture>(std::move(source));
    }

    // Ends the session and returns what was left in it. The bytes are copied into the vector
    // before the library's buffer is given back, and the member is nulled because finish frees the
    // session.
    std::vector<std::uint8_t> finish_bytes() {
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        EXPECT_EQ(tavrinel_encode_session_finish(std::exchange(session, nullptr), &data, &len), 0);
        std::vector<std::uint8_t> bytes(data, data + len);
        tavrinel_buffer_free(data, len);
        return bytes;
    }

    // Shared with the encoder, so flags such as dropped can still be read once the encoder is
    // gone.
    std::shared_ptr<EncoderLog> log = std::make_shared<EncoderLog>();
    std::shared_ptr<CaptureLog> capture_log = std::make_shared<CaptureLog>();
    ScriptedVideoEncoder* encoder = nullptr;
    ScriptedCapture* source_ = nullptr;
    TavrinelEncodeSession* session = nullptr;
};

// Builds a record that borrows the vector's memory, so the vector must outlive the write. The
// zeroed fields matter too: storage 0 means bytes and pixel_format 0 means NV12. Three bytes are
// far too few for a 64x48 picture, but the scripted encoder accepts them, so tests can stay small.
TavrinelVideoFrame memory_record(const std::vector<std::uint8_t>& bytes, std::int64_t pts = 0) {
    TavrinelVideoFrame record{};
    record.pts = pts;
    record.duration = 1;
    record.width = 64;
    record.height = 48;
    record.data = const_cast<std::uint8_t*>(bytes.data());
    record.len = bytes.size();
    return record;
}

TEST_F(EncodeSessionExports, OpenChecksItsArgumentsAndTakesTheEncoderOver) {
    auto* handle = new TavrinelAutoEncoder(std::make_unique<ScriptedVideoEncoder>(log));
    // A failed argument check leaves ownership where it was, so the test has to close the handle
    // itself. This differs from the later failures of open, which consume it.
    EXPECT_EQ(tavrinel_encode_session_open(handle, nullptr), 1);
    EXPECT_EQ(tavrinel_encode_session_open(nullptr, &session), 1);
    EXPECT_FALSE(log->dropped);  // still the caller's
    tavrinel_auto_encoder_close(handle);
    EXPECT_TRUE(log->dropped);
}

TEST_F(EncodeSessionExports, ATrackTheWriterRefusesAnswersItsStatusAndConsumesTheEncoder) {
    struct Case {
        const char* name;
        Codec codec;
        std::uint32_t stream_id;
    };
    const std::vector<Case> cases = {
        {"a codec without an MP4 sample entry", Codec::Mp3, 0},
        {"a stream id with no track_ID", Codec::H264, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A log for each case, so that the first encoder's dropped flag can't pass for the
        // second's.
        auto dropped = std::make_shared<EncoderLog>();
        StreamInfo info = ScriptedVideoEncoder::h264_info();
        info.codec = c.codec;
        info.stream_id = c.stream_id;
        auto* handle = new TavrinelAutoEncoder(std::make_unique<ScriptedVideoEncoder>(dropped, info));
        // A made-up non-null value, to show that a refused open overwrites the out pointer with
        // null.
        TavrinelEncodeSession* refused = reinterpret_cast<TavrinelEncodeSession*>(1);
        EXPECT_EQ(tavrinel_encode_session_open(handle, &refused), 8);
        EXPECT_EQ(refused, nullptr);
        EXPECT_TRUE(dropped->dropped);
    }
}

TEST_F(EncodeSessionExports, AFaultInOpenConsumesTheEncoder) {
    auto* handle = new TavrinelAutoEncoder(std::make_unique<ScriptedVideoEncoder>(log));
    // Makes the following export call fault. The arguments are valid, so 12 comes from the fault
    // and not from a check, and the handle must not be closed again afterwards.
    ffi::fault_seam::arm();
    EXPECT_EQ(tavrinel_encode_session_open(handle, &session), 12);
    EXPECT_EQ(session, nullptr);
    EXPECT_TRUE(log->dropped);
}

TEST_F(EncodeSessionExports, NothingToCollectBeforeTheFirstPacketAndNoBitrateChanges) {
    open();
    // Non-zero starting values prove that a poll with nothing to hand out still writes null and 0.
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(1);
    std::size_t len = 5;
    EXPECT_EQ(tavrinel_encode_session_poll_bytes(session, &data, &len), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(tavrinel_encode_session_poll_bytes(session, nullptr, &len), 1);
    EXPECT_EQ(tavrinel_encode_session_poll_bytes(nullptr, &data, &len), 1);
    // The same status as a frame the encoder refuses. It is an ordinary refusal and leaves the
    // session usable, unlike a fault.
    EXPECT_EQ(tavrinel_encode_session_set_bitrate(session, 2'000'000), 4);
    EXPECT_EQ(tavrinel_encode_session_set_bitrate(nullptr, 2'000'000), 1);
}

TEST_F(EncodeSessionExports, TheFrameRecordIsConvertedOrRefused) {
    open();
    static int texture = 0;
    struct Case {
        const char* name;
        std::uint32_t storage;
        bool null_data;
        std::uint32_t kind;
        void* handle;
        std::uint64_t handle2;
        void* handle3;
        std::int32_t status;
    };
    // Five rows are accepted, and the checks after the loop index them by order of acceptance: 0
    // is the plain bytes, 1 storage 9, 2 the texture, 3 kind 5 and 4 kind 6. Adding or moving an
    // accepted row shifts those indexes.
    const std::vector<Case> cases = {
        {"bytes", 0, false, 0, nullptr, 0, nullptr, 0},
        {"no bytes with a length", 0, true, 0, nullptr, 0, nullptr, 1},
        {"storage other than 0 or 1 is bytes", 9, false, 0, nullptr, 0, nullptr, 0},
        {"a texture", 1, false, 0, &texture, 0, nullptr, 0},
        {"a texture without its pointer", 1, false, 0, nullptr, 0, nullptr, 1},
        {"kind 3 without its pointer", 1, false, 3, nullptr, 0, nullptr, 1},
        {"kind 5 without its second value", 1, false, 5, &texture, 0, nullptr, 1},
        {"kind 5", 1, false, 5, &texture, 9, nullptr, 0},
        {"kind 6 takes handle3 unchecked", 1, false, 6, nullptr, 0, nullptr, 0},
        {"kind 7", 1, false, 7, &texture, 9, &texture, 1},
    };
    std::size_t encoded = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = {4, 5, 6};
        TavrinelVideoFrame record = memory_record(bytes, static_cast<std::int64_t>(encoded));
        record.storage = c.storage;
        if (c.null_data) record.data = nullptr;
        // A GPU record carries no bytes at all, so acceptance can't depend on data or len. The
        // fixed 2 is the subresource checked below.
        if (c.storage == 1) {
            record.data = nullptr;
            record.len = 0;
            record.gpu = TavrinelGpuFrame{c.kind, c.handle, c.handle2, 2, c.handle3};
        }
        EXPECT_EQ(tavrinel_encode_session_write_frame(session, &record), c.status);
        if (c.status == 0) ++encoded;
        // Refused records must stop before the encoder, so the log grows only with status 0. It
        // asserts because the indexing below needs the exact count.
        ASSERT_EQ(log->frames.size(), encoded);
    }
    EXPECT_EQ(log->frames[0].bytes()->size(), 3u);
    const GpuFrameHandle* gpu = log->frames[2].gpu();
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->pointer, &texture);
    EXPECT_EQ(gpu->subresource, 2u);
    EXPECT_EQ(log->frames[3].gpu()->word, 9u);
    EXPECT_EQ(log->frames[4].gpu()->kind, 6u);
}

TEST_F(EncodeSessionExports, BytesAreCopiedAtTheBoundaryAndAnEmptyBufferIsTheEncodersToJudge) {
    open();
    std::vector<std::uint8_t> bytes = {7, 8, 9};
    TavrinelVideoFrame record = memory_record(bytes);
    // 0x102 keeps only its low byte, 0x02, which is BGRA.
    record.pixel_format = 0x102;  // the low byte only
    ASSERT_EQ(tavrinel_encode_session_write_frame(session, &record), 0);
    // Changing the caller's buffer after the write must not reach the logged frame, which still
    // starts with 7.
    bytes[0] = 0;
    EXPECT_EQ(log->frames[0].bytes()->span()[0], 7);
    EXPECT_EQ(log->frames[0].pixel_format, PixelFormat::Bgra);

    // The temporary vector is gone after this statement, so the pointer taken from it is replaced
    // at once. A null pointer with length 0 passes the argument check, where a null pointer with a
    // length answers 1.
    TavrinelVideoFrame empty = memory_record({});
    empty.data = nullptr;
    empty.len = 0;
    // Status 5 is the encoder's own error coming back, which shows that the empty record got as
    // far as the encoder.
    encoder->encode_error = EncodeError::invalid_input();
    EXPECT_EQ(tavrinel_encode_session_write_frame(session, &empty), 5);
    EXPECT_EQ(tavrinel_encode_session_write_frame(session, nullptr), 1);
}

TEST_F(EncodeSessionExports, ThePixelFormatIsItsLowByteAndAValueNamingNoneReachesTheEncoderAsOneItRefuses) {
    open();
    // Only the low byte counts: 0x100 becomes 0 and so NV12, while 0xFFFFFF03 becomes 3. Low bytes
    // 3 and 0xFF name no format and arrive as planar YUV 4:2:0, the same as 1.
    const struct {
        std::uint32_t value;
        PixelFormat format;
    } cases[] = {
        {0, PixelFormat::Nv12},
        {0x100, PixelFormat::Nv12},
        {1, PixelFormat::Yuv420Planar},
        {2, PixelFormat::Bgra},
        {3, PixelFormat::Yuv420Planar},
        {0xFF, PixelFormat::Yuv420Planar},
        {0xFFFFFF03u, PixelFormat::Yuv420Planar},
    };
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TavrinelVideoFrame record = memory_record(bytes);
        record.pixel_format = c.value;
        ASSERT_EQ(tavrinel_encode_session_write_frame(session, &record), 0);
        EXPECT_EQ(log->frames.back().pixel_format, c.format);
    }
}

TEST_F(EncodeSessionExports, FinishWithoutFramesAnswersNoBytesAndFreesTheSession) {
    open();
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(1);
    std::size_t len = 5;
    // The argument check runs before the session is consumed, so the member is kept here and
    // handed over only in the next call.
    EXPECT_EQ(tavrinel_encode_session_finish(session, &data, nullptr), 1);  // still open
    EXPECT_FALSE(log->dropped);
    EXPECT_EQ(tavrinel_encode_session_finish(std::exchange(session, nullptr), &data, &len), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(log->finishes, 1);
    EXPECT_TRUE(log->dropped);
}

TEST_F(EncodeSessionExports, AFailedFinishWritesNothingAndStillFreesTheSession) {
    open();
    const std::vector<std::uint8_t> bytes = {1};
    const TavrinelVideoFrame record = memory_record(bytes);
    ASSERT_EQ(tavrinel_encode_session_write_frame(session, &record), 0);
    encoder->finish_error = EncodeError::closed();
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(1);
    std::size_t len = 5;
    // Unlike a poll, a failing finish leaves both out values untouched, so a caller must not free
    // them. The session is gone all the same and can't be finished again.
    EXPECT_EQ(tavrinel_encode_session_finish(std::exchange(session, nullptr), &data, &len), 7);
    EXPECT_EQ(data, reinterpret_cast<std::uint8_t*>(1));
    EXPECT_EQ(len, 5u);
    EXPECT_TRUE(log->dropped);
}

TEST_F(EncodeSessionExports, WrittenBytesArePolledAndFinishedWithoutLoss) {
    open();
    std::vector<std::uint8_t> out;
    for (std::int64_t pts = 0; pts < 4; ++pts) {
        const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(pts)};
        const TavrinelVideoFrame record = memory_record(bytes, pts);
        ASSERT_EQ(tavrinel_encode_session_write_frame(session, &record), 0);
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        ASSERT_EQ(tavrinel_encode_session_poll_bytes(session, &data, &len), 0);
        // Polled pieces are joined in call order, with the finish bytes last, since together they
        // form one MP4 stream. Each buffer is copied before it is freed. Four writes must give
        // four samples however the bytes were split between polls.
        out.insert(out.end(), data, data + len);
        tavrinel_buffer_free(data, len);
    }
    const std::vector<std::uint8_t> rest = finish_bytes();
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(count_mp4_samples(out), 4u);
}

TEST_F(EncodeSessionExports, AfterAFaultEveryCallAnswersPoisonedAndFinishFrees) {
    open();
    const std::vector<std::uint8_t> bytes = {1};
    const TavrinelVideoFrame record = memory_record(bytes);
    ffi::fault_seam::arm();
    // The call that faults answers 12 and later ones answer 2, so the two statuses tell the first
    // failure from its aftermath.
    EXPECT_EQ(tavrinel_encode_session_write_frame(session, &record), 12);
    EXPECT_EQ(tavrinel_encode_session_write_frame(session, &record), 2);
    EXPECT_EQ(tavrinel_encode_session_set_bitrate(session, 1), 2);
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(1);
    std::size_t len = 5;
    EXPECT_EQ(tavrinel_encode_session_poll_bytes(session, &data, &len), 2);
    // A poisoned poll still nulls the data pointer, so a caller that frees it regardless has no
    // stale address.
    EXPECT_EQ(data, nullptr);
    auto cap = capture();
    std::uint8_t written = 9;
    // The session's flag is checked before the capture is touched: no poll is made, so no frame is
    // taken that would need releasing, and written keeps its 9.
    EXPECT_EQ(tavrinel_encode_session_write_frame_from_camera_capture(session, cap.get(), &written), 2);
    EXPECT_EQ(written, 9);
    EXPECT_EQ(capture_log->polls, 0);
    EXPECT_EQ(tavrinel_encode_session_finish(std::exchange(session, nullptr), &data, &len), 2);
    EXPECT_TRUE(log->dropped);
}

// Blame goes to the side that faulted: the session is poisoned and the capture is not. The fault
// must not skip the release, or the capture would go on holding the frame.
TEST_F(EncodeSessionExports, AFaultInsideTheEncoderPoisonsTheSessionAndTheFrameIsStillReleased) {
    open();
    encoder->fault_on_encode = true;
    auto cap = capture();
    source_->polls.push_back({ScriptedPoll::Kind::Frame, encoder::testing::memory_frame(0), {}});
    std::uint8_t written = 9;
    EXPECT_EQ(tavrinel_encode_session_write_frame_from_desktop_capture(session, cap.get(), &written), 12);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(capture_log->releases, 1);
    EXPECT_EQ(session->poisoned, 1);
    EXPECT_EQ(cap->poisoned, 0);
}

// Each row: what the capture's poll and release do, what the encoder does with the frame, and
// what the export answers.
TEST_F(EncodeSessionExports, FramesFromACaptureAreWrittenAndAlwaysReleased) {
    // The expected written value also serves as the expected number of logged frames, since each
    // row offers at most one. releases is 1 exactly when the poll gave a frame, whatever happened
    // to it afterwards.
    struct Case {
        const char* name;
        ScriptedPoll::Kind poll;
        std::optional<device::CaptureError> poll_error;
        bool encoder_refuses;
        std::optional<device::CaptureError> release_error;
        bool release_fault;
        std::int32_t status;
        std::uint8_t written;
        int releases;
        bool capture_poisoned;
    };
    using device::CaptureError;
    using Kind = ScriptedPoll::Kind;
    // The first failure decides the status. A refused write answers 4 even if the release then
    // errors or faults, but a release fault still poisons the capture. After a good write the
    // release's failure is reported, 6 or 12, with written at 1: the frame did reach the encoder,
    // so sending it again would duplicate it.
    const std::vector<Case> cases = {
        {"a frame", Kind::Frame, {}, false, {}, false, 0, 1, 1, false},
        {"no new frame", Kind::Nothing, {}, false, {}, false, 0, 0, 0, false},
        {"poll timed out", Kind::Error, CaptureError::timed_out(), false, {}, false, 11, 0, 0, false},
        {"poll on a closed session", Kind::Error, CaptureError::session_closed(), false, {}, false, 7, 0, 0, false},
        {"poll denied", Kind::Error, CaptureError::access_denied(), false, {}, false, 6, 0, 0, false},
        {"a fault in the poll", Kind::Fault, {}, false, {}, false, 12, 0, 0, true},
        {"the encoder refuses the frame", Kind::Frame, {}, true, {}, false, 4, 0, 1, false},
        {"a refused frame hides the release's error", Kind::Frame, {}, true, CaptureError::device_lost(), false, 4,
         0, 1, false},
        {"the release fails after a write", Kind::Frame, {}, false, CaptureError::device_lost(), false, 6, 1, 1,
         false},
        {"a fault in the release", Kind::Frame, {}, false, {}, true, 12, 1, 1, true},
        {"a fault in the release after a refused write", Kind::Frame, {}, true, {}, true, 4, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new logs must be in place before open() and capture(), which pass them on. The
        // previous row's session is closed first, because open() overwrites the member and would
        // leak it.
        log = std::make_shared<EncoderLog>();
        capture_log = std::make_shared<CaptureLog>();
        tavrinel_encode_session_close(std::exchange(session, nullptr));
        open();
        encoder->refuse_memory = c.encoder_refuses;
        auto cap = capture();
        // Rows without a poll error pass a default one as filler, and every row passes a frame
        // whatever its kind.
        source_->polls.push_back({c.poll, encoder::testing::memory_frame(0), c.poll_error.value_or(CaptureError{})});
        source_->release_error = c.release_error;
        source_->release_fault = c.release_fault;
        // 9 is neither answer, so a match proves that the export wrote the value, also when the
        // poll itself failed.
        std::uint8_t written = 9;
        EXPECT_EQ(tavrinel_encode_session_write_frame_from_camera_capture(session, cap.get(), &written), c.status);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(capture_log->releases, c.releases);
        EXPECT_EQ(log->frames.size(), c.written);
        EXPECT_EQ(cap->poisoned, c.capture_poisoned ? 1 : 0);
        EXPECT_EQ(session->poisoned, 0);
        // A poisoned capture is refused on its next use even with a healthy session, which is why
        // the session's own flag is checked as 0 above.
        if (c.capture_poisoned) {
            EXPECT_EQ(tavrinel_encode_session_write_frame_from_camera_capture(session, cap.get(), &written), 2);
        }
    }
}

TEST_F(EncodeSessionExports, CaptureArgumentsAreCheckedBeforeAnyPoll) {
    open();
    auto cap = capture();
    std::uint8_t written = 9;
    EXPECT_EQ(tavrinel_encode_session_write_frame_from_camera_capture(nullptr, cap.get(), &written), 1);
    EXPECT_EQ(tavrinel_encode_session_write_frame_from_camera_capture(session, nullptr, &written), 1);
    EXPECT_EQ(tavrinel_encode_session_write_frame_from_desktop_capture(session, cap.get(), nullptr), 1);
    // Set by hand, so the check is tested without a fault. Like the null arguments, it must stop
    // the call before the poll and leave written alone.
    cap->poisoned = 1;
    EXPECT_EQ(tavrinel_encode_session_write_frame_from_desktop_capture(session, cap.get(), &written), 2);
    EXPECT_EQ(written, 9);
    EXPECT_EQ(capture_log->polls, 0);
    // Closing null is allowed, and TearDown relies on it whenever a test has already given its
    // session to finish.
    tavrinel_encode_session_close(nullptr);
}

}  // namespace
}  // namespace tavrinel::session
