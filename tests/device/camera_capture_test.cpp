// Camera sessions against a scripted Media Foundation source reader: formats agreed, pictures
// copied out of plain, 2-D and bounded 2-D buffers, the queue, the end of the stream and close.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "device/camera/camera_capture.hpp"
#include "fakes/fake_camera.hpp"
#include "fakes/fake_com_object.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::device::camera {
namespace {

using fakes::FakeCameraSystem;
using fakes::FakePictureBuffer;
using fakes::FakeRead;
using fakes::FakeSourceCamera;
using Kind = FakePictureBuffer::Kind;

// A picture whose byte at row r, column c is distinct: r * 16 + c (mod 256).
std::vector<std::uint8_t> packed_picture(std::size_t row_bytes, std::size_t rows) {
    std::vector<std::uint8_t> out(row_bytes * rows);
    for (std::size_t r = 0; r < rows; ++r) {
        // Row 1, column 2 gives 18. Values stay distinct only up to 16 bytes a row and 16 rows,
        // which the pictures here keep to.
        for (std::size_t c = 0; c < row_bytes; ++c) out[r * row_bytes + c] = static_cast<std::uint8_t>(r * 16 + c);
    }
    return out;
}

// The packed picture laid out in memory with pitch |pitch| (padding 0xEE), top-down or bottom-up.
FakePictureBuffer laid_out(const std::vector<std::uint8_t>& packed, std::size_t row_bytes, std::size_t pitch,
                           bool bottom_up, Kind kind = Kind::TwoDBounded) {
    // The size must be a whole number of rows. For NV12 the chroma rows count too: 48 bytes at 8 a
    // row are 6 rows, for a picture 4 high.
    const std::size_t rows = packed.size() / row_bytes;
    FakePictureBuffer buffer;
    buffer.kind = kind;
    // No picture here has enough rows to contain 0xEE, so a padding byte copied by mistake shows
    // up in the comparison.
    buffer.memory.assign(rows * pitch, 0xEE);
    for (std::size_t r = 0; r < rows; ++r) {
        // Bottom-up memory holds the last row first: with 4 rows at pitch 16, row 0 goes to 48 and
        // row 3 to 0.
        const std::size_t at = (bottom_up ? rows - 1 - r : r) * pitch;
        std::copy_n(packed.begin() + static_cast<std::ptrdiff_t>(r * row_bytes), row_bytes, buffer.memory.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Offset of the row shown at the top. With the negative pitch set next, a reader starting at
    // 48 walks 48, 32, 16, 0.
    buffer.top_row = bottom_up ? (rows - 1) * pitch : 0;
    // The pitch is unsigned, so it is widened to a signed type before it is negated; otherwise it
    // would wrap.
    buffer.pitch = static_cast<std::int32_t>(bottom_up ? -static_cast<std::int64_t>(pitch) : static_cast<std::int64_t>(pitch));
    // The contiguous length leaves out the padding, whatever the pitch. Tests that need a short
    // buffer change it afterwards.
    buffer.contiguous_length = static_cast<DWORD>(packed.size());
    return buffer;
}

FakeRead sample_of(FakePictureBuffer buffer) {
    // The other fields keep their defaults; tests set them only to script a failed or empty read.
    FakeRead read;
    read.buffer = std::move(buffer);
    return read;
}

FakeSourceCamera nv12_camera(UINT32 width, UINT32 height, std::vector<FakeRead> reads) {
    FakeSourceCamera camera;
    camera.symbolic_link = u"\\\\?\\usb#cam0";
    camera.friendly_name = u"Desk Camera";
    // NV12 is offered natively, so it is what gets requested first. RGB32 is accepted but not
    // offered, so a test can switch to it by replacing the native list alone.
    camera.native_subtypes = {MFVideoFormat_YUY2, MFVideoFormat_NV12};
    camera.accepted_subtypes = {MFVideoFormat_NV12, MFVideoFormat_RGB32};
    camera.width = width;
    camera.height = height;
    camera.reads = std::move(reads);
    return camera;
}

CameraCaptureRequest default_request() {
    CameraCaptureRequest request;
    // The kind stays at its default, which open accepts; another value such as 2 is refused in
    // OpenFailures.
    request.selector.choice = DeviceSelector::Default{};
    request.time_base = {1, 90000};
    return request;
}

// Every frame until the reader's end is reported.
std::vector<VideoFrame> drain(VideoCaptureSource& session) {
    std::vector<VideoFrame> frames;
    // Ends only on an error, so the scripted camera must run out of reads. One that blocks instead
    // would stop this loop with a time-out and fail the expectation below.
    for (;;) {
        auto polled = session.poll_frame_blocking(5, 0);
        if (!polled.ok()) {
            // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
            EXPECT_EQ(polled.error(), CaptureError::device_lost());
            return frames;
        }
        frames.push_back(std::move(polled).value());
    }
}

class CameraCaptureTest : public ::testing::Test {
protected:
    // The test's session and fake system are destroyed before this runs, so objects still counted
    // here were leaked.
    void TearDown() override { EXPECT_EQ(fakes::live_objects(), 0) << "every Media Foundation object is released"; }
};

TEST_F(CameraCaptureTest, Nv12WithPaddedStrideAndOddHeightIsPackedAndNumbered) {
    // 6 x 5: five rows of Y, then three rows of interleaved U and V (the last one for the fifth
    // row of Y alone).
    const auto picture = packed_picture(6, 5 + 3);
    // One picture at two pitches, with 10 and then 2 padding bytes a row. Both must come out as
    // the same 6 * 8 = 48 bytes.
    FakeCameraSystem system({nv12_camera(6, 5, {sample_of(laid_out(picture, 6, 16, false)),
                                                sample_of(laid_out(picture, 6, 8, false))})});
    // Declared after the system, so it is destroyed first, while the scripted reader still exists.
    auto session = CameraCapture::open(default_request());
    ASSERT_TRUE(session.ok());
    const StreamInfo& info = session.value()->geometry();
    EXPECT_EQ(info.codec, Codec::RawVideo);
    EXPECT_EQ(info.time_base, (TimeBase{1, 90000}));
    EXPECT_EQ(info.width, 6u);
    EXPECT_EQ(info.height, 5u);

    const auto frames = drain(*session.value());
    ASSERT_EQ(frames.size(), 2u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Timestamps count delivered frames, 0 then 1, each lasting 1, although the time base is
        // 1/90000.
        EXPECT_EQ(frames[i].pts, static_cast<std::int64_t>(i));
        EXPECT_EQ(frames[i].duration, 1);
        EXPECT_EQ(frames[i].pixel_format, PixelFormat::Nv12);
        ASSERT_NE(frames[i].bytes(), nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(frames[i].bytes()->span().begin(), frames[i].bytes()->span().end()),
                  picture);
    }
    // The first request was accepted, so RGB32 was not asked for.
    EXPECT_EQ(system.requested_subtypes(), std::vector<GUID>{MFVideoFormat_NV12});
    EXPECT_EQ(system.reader_thread_name(), "tavrinel-camera");
    // Each lock taken to copy a picture has been undone by the time the stream ends.
    EXPECT_EQ(system.locks_held(), 0);
    // The end stays reported; close still answers Ok and then the session is closed.
    EXPECT_EQ(session.value()->poll_frame().error(), CaptureError::device_lost());
    EXPECT_TRUE(session.value()->close().ok());
    // Checked straight after close, so the reader's thread must have finished its shutdown before
    // close returns.
    EXPECT_EQ(platform::win32::media_foundation_starts_outstanding(), 0) << "the reader's thread shut it down";
    // After close the answer changes from the lost device to the closed session, and the geometry
    // goes back to zero.
    EXPECT_EQ(session.value()->poll_frame().error(), CaptureError::session_closed());
    EXPECT_EQ(session.value()->release_frame().error(), CaptureError::session_closed());
    EXPECT_EQ(session.value()->geometry().width, 0u);
}

TEST_F(CameraCaptureTest, Nv12WithOddWidthAndHeightKeepsTheLastChromaPairAndRow) {
    // 5 x 3 at pitch 8: three rows of 5 Y bytes, then two rows of 6 interleaved U and V bytes (the
    // last pair for the fifth column alone, the last row for the third row alone).
    constexpr std::size_t kPitch = 8;
    // The rows differ in length, which laid_out cannot express, so the buffer is built by hand.
    // Five columns need three chroma pairs, 6 bytes, and three rows need two chroma rows: 3 * 5 +
    // 2 * 6 = 27 packed bytes.
    const std::size_t row_bytes[] = {5, 5, 5, 6, 6};
    FakePictureBuffer buffer;
    buffer.memory.assign(std::size(row_bytes) * kPitch, 0xEE);
    std::vector<std::uint8_t> picture;
    for (std::size_t r = 0; r < std::size(row_bytes); ++r) {
        for (std::size_t c = 0; c < row_bytes[r]; ++c) {
            const auto value = static_cast<std::uint8_t>(r * 16 + c);
            // Each byte goes both into the padded memory and into the expected packed picture, so
            // the two cannot drift apart.
            buffer.memory[r * kPitch + c] = value;
            picture.push_back(value);
        }
    }
    buffer.pitch = static_cast<std::int32_t>(kPitch);
    buffer.contiguous_length = static_cast<DWORD>(picture.size());
    FakeCameraSystem system({nv12_camera(5, 3, {sample_of(buffer)})});
    auto session = CameraCapture::open(default_request());
    ASSERT_TRUE(session.ok());

    const auto frames = drain(*session.value());
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_NE(frames[0].bytes(), nullptr);
    // Rounding the chroma width or height down would lose the last pair or the last row and give
    // fewer than 27 bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(frames[0].bytes()->span().begin(), frames[0].bytes()->span().end()), picture);
    EXPECT_TRUE(session.value()->close().ok());
}

TEST_F(CameraCaptureTest, RgbOnlyCameraGivesBgraWithBottomUpRowsTurnedTopFirst) {
    const auto picture = packed_picture(3 * 4, 4);
    // Both pictures are bottom-up: the first padded to 16 bytes with its top row at 48, the second
    // without padding at 12 with its top row at 36. The second also goes through the 2-D interface
    // without bounds.
    FakeSourceCamera camera = nv12_camera(3, 4, {sample_of(laid_out(picture, 12, 16, true)),
                                                 sample_of(laid_out(picture, 12, 12, true, Kind::TwoD))});
    // With RGB32 as the only native type it is requested first. NV12 would be accepted as well, so
    // the order decides the result.
    camera.native_subtypes = {MFVideoFormat_RGB32};
    FakeCameraSystem system({camera});
    auto session = CameraCapture::open(default_request());
    ASSERT_TRUE(session.ok());
    const auto frames = drain(*session.value());
    ASSERT_EQ(frames.size(), 2u);
    for (const VideoFrame& frame : frames) {
        EXPECT_EQ(frame.pixel_format, PixelFormat::Bgra);
        EXPECT_EQ(std::vector<std::uint8_t>(frame.bytes()->span().begin(), frame.bytes()->span().end()), picture);
    }
    // A single request shows that NV12 was not tried before RGB32.
    EXPECT_EQ(system.requested_subtypes(), std::vector<GUID>{MFVideoFormat_RGB32});
}

TEST_F(CameraCaptureTest, FormatRequestOrderFollowsTheNativeSubtypes) {
    struct Case {
        const char* name;
        std::vector<GUID> native;
        std::vector<GUID> accepted;
        // The exact requests in order, including those that were refused.
        std::vector<GUID> requested;
        std::optional<PixelFormat> agreed;  // none: UnsupportedConfiguration
    };
    // RGB32 goes first only when the camera offers it and does not offer NV12; in the other cases
    // NV12 does. The second format is requested only after the first was refused.
    const std::vector<Case> cases = {
        {"neither offered: NV12 first, RGB32 taken", {MFVideoFormat_YUY2}, {MFVideoFormat_RGB32},
         {MFVideoFormat_NV12, MFVideoFormat_RGB32}, PixelFormat::Bgra},
        {"no native types: NV12 first", {}, {MFVideoFormat_NV12}, {MFVideoFormat_NV12}, PixelFormat::Nv12},
        {"both offered: NV12", {MFVideoFormat_RGB32, MFVideoFormat_NV12}, {MFVideoFormat_NV12, MFVideoFormat_RGB32},
         {MFVideoFormat_NV12}, PixelFormat::Nv12},
        {"RGB32 only, refused: NV12 next", {MFVideoFormat_RGB32}, {MFVideoFormat_NV12},
         {MFVideoFormat_RGB32, MFVideoFormat_NV12}, PixelFormat::Nv12},
        {"none accepted", {MFVideoFormat_YUY2}, {}, {MFVideoFormat_NV12, MFVideoFormat_RGB32}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No reads are scripted, because the format is agreed during open and these cases poll no
        // frames.
        FakeSourceCamera camera = nv12_camera(4, 2, {});
        camera.native_subtypes = c.native;
        camera.accepted_subtypes = c.accepted;
        FakeCameraSystem system({camera});
        auto session = CameraCapture::open(default_request());
        // Checked before the result, since the requests are recorded even when open fails.
        EXPECT_EQ(system.requested_subtypes(), c.requested);
        if (c.agreed) {
            ASSERT_TRUE(session.ok());
            EXPECT_TRUE(session.value()->close().ok());
        } else {
            ASSERT_FALSE(session.ok());
            EXPECT_EQ(session.error(), CaptureError::unsupported_configuration());
            // The last refusal is the cause.
            EXPECT_EQ(session.error().step(), "IMFSourceReader::SetCurrentMediaType");
            EXPECT_EQ(session.error().native_code(), MF_E_INVALIDMEDIATYPE);
        }
    }
}

// A sample whose buffer does not hold the picture is dropped without reading outside it, and the
// frame numbers stay contiguous.
TEST_F(CameraCaptureTest, BuffersTooShortOrTooNarrowAreRefused) {
    const auto picture = packed_picture(8, 4 + 2);  // NV12 8 x 4
    // Leaves 47 of the 48 bytes, so the last chroma row runs one byte over the end.
    auto short_by_one = laid_out(picture, 8, 8, false);
    short_by_one.memory.pop_back();
    // Six rows at pitch 10 fill 60 bytes with the top row at 50. Without the first byte the top
    // row is at 49 and the lowest at 49 - 5 * 10 = -1, so the picture begins before the memory.
    auto bottom_up_short = laid_out(picture, 8, 10, true);
    bottom_up_short.memory.erase(bottom_up_short.memory.begin());
    bottom_up_short.top_row -= 1;  // the top row now ends one byte past the memory
    // The memory is long enough, but a pitch of 7 cannot hold a row of 8 bytes.
    auto narrow_pitch = laid_out(picture, 8, 8, false);
    narrow_pitch.pitch = 7;
    // Locking through plain IMF2DBuffer gives no buffer size, so only the contiguous length, 47
    // against 48, shows that this one is short.
    auto two_d_short = laid_out(picture, 8, 8, false, Kind::TwoD);
    two_d_short.contiguous_length -= 1;
    // A plain buffer has only its length to judge by, here 47 bytes.
    auto plain_short = laid_out(picture, 8, 8, false, Kind::Plain);
    plain_short.memory.resize(picture.size() - 1);
    // Starting at byte 1, the six rows end at 49, one past the 48 bytes there are.
    auto top_row_outside = laid_out(picture, 8, 8, false);
    top_row_outside.top_row = 1;

    const auto good = laid_out(picture, 8, 8, false);
    // At most four good pictures, so the queue keeps them all.
    std::vector<FakeRead> reads = {sample_of(good)};
    // The bad buffers sit between good ones, so the test also shows that reading goes on after
    // each refusal.
    for (const auto& bad : {short_by_one, bottom_up_short, narrow_pitch, two_d_short, plain_short, top_row_outside}) {
        reads.push_back(sample_of(bad));
    }
    reads.push_back(sample_of(good));
    reads.push_back(sample_of(good));
    FakeCameraSystem system({nv12_camera(8, 4, reads)});
    auto session = CameraCapture::open(default_request());
    ASSERT_TRUE(session.ok());
    const auto frames = drain(*session.value());
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The six refused samples use up no numbers: the good pictures at reads 0, 7 and 8 are
        // numbered 0, 1 and 2.
        EXPECT_EQ(frames[i].pts, static_cast<std::int64_t>(i));
        EXPECT_EQ(frames[i].bytes()->size(), picture.size());
    }
    // A refused buffer must be unlocked too, not just one that was copied.
    EXPECT_EQ(system.locks_held(), 0);
}

TEST_F(CameraCaptureTest, PlainBufferLongerThanThePictureGivesThePackedPicture) {
    const auto picture = packed_picture(4 * 4, 2);  // BGRA 4 x 2
    auto plain = laid_out(picture, 16, 16, false, Kind::Plain);
    // The memory grows from 32 to 132 bytes. Extra length is no reason to refuse the buffer, and
    // none of it may reach the frame.
    plain.memory.resize(plain.memory.size() + 100, 0xEE);
    FakeSourceCamera camera = nv12_camera(4, 2, {sample_of(plain)});
    camera.native_subtypes = {MFVideoFormat_RGB32};
    FakeCameraSystem system({camera});
    auto session = CameraCapture::open(default_request());
    ASSERT_TRUE(session.ok());
    const auto frames = drain(*session.value());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(frames[0].bytes()->span().begin(), frames[0].bytes()->span().end()), picture);
}

TEST_F(CameraCaptureTest, ContiguousBuffersFollowTheDefaultStride) {
    struct Case {
        const char* name;
        GUID subtype;
        std::size_t row_bytes;
        std::size_t rows;  // in memory: for NV12, luma and chroma rows
        // Bytes from one row to the next in a buffer that carries no pitch of its own; negative
        // means the bottom row comes first.
        std::int32_t stride;
    };
    const Case cases[] = {
        {"RGB32 bottom-up", MFVideoFormat_RGB32, 3 * 4, 4, -12},
        {"RGB32 padded", MFVideoFormat_RGB32, 3 * 4, 4, 16},
        {"RGB32 padded bottom-up", MFVideoFormat_RGB32, 3 * 4, 4, -16},
        {"NV12 padded", MFVideoFormat_NV12, 6, 4 + 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = packed_picture(c.row_bytes, c.rows);
        // The layout needs the distance without its sign: -16 gives pitch 16, and the sign is
        // passed on separately as bottom-up.
        const std::size_t pitch = static_cast<std::size_t>(c.stride < 0 ? -c.stride : c.stride);
        const bool rgb = c.subtype == MFVideoFormat_RGB32;
        const auto width = static_cast<UINT32>(rgb ? c.row_bytes / 4 : c.row_bytes);
        // NV12 has half as many chroma rows as luma rows, so 6 rows in memory are a picture 6 * 2
        // / 3 = 4 high. This is exact only for even heights.
        const auto height = static_cast<UINT32>(rgb ? c.rows : c.rows * 2 / 3);
        FakeSourceCamera camera =
            nv12_camera(width, height, {sample_of(laid_out(picture, c.row_bytes, pitch, c.stride < 0, Kind::Plain))});
        camera.native_subtypes = {c.subtype};
        // The media type's stride is how the session learns of padding or direction here, since
        // locking a plain buffer returns only a pointer and a length.
        camera.default_stride = c.stride;
        FakeCameraSystem system({camera});
        auto session = CameraCapture::open(default_request());
        ASSERT_TRUE(session.ok());
        const auto frames = drain(*session.value());
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(std::vector<std::uint8_t>(frames[0].bytes()->span().begin(), frames[0].bytes()->span().end()),
                  picture);
    }
}

TEST_F(CameraCaptureTest, ACameraAnotherApplicationHoldsAnswersAccessDenied) {
    FakeSourceCamera camera = nv12_camera(2, 2, {});
    // The failure comes when streaming starts, so open succeeds and the first poll has to report
    // it.
    camera.in_use = true;
    FakeCameraSystem system({camera});
    auto session = CameraCapture::open(default_request());
    ASSERT_TRUE(session.ok()) << "the reader opens; streaming is what fails";
    auto polled = session.value()->poll_frame_blocking(5, 0);
    ASSERT_FALSE(polled.ok());
    EXPECT_EQ(polled.error(), CaptureError::access_denied());
    // The HRESULT travels with the error from the reader's thread to the caller.
    EXPECT_EQ(polled.error().native_code(), std::optional<std::int32_t>(MF_E_HW_MFT_FAILED_START_STREAMING));
    EXPECT_TRUE(session.value()->close().ok());
}

TEST_F(CameraCaptureTest, SamplesThatCannotBeReadAreSkippedAndAFailedReadEndsTheStream) {
    const auto picture = packed_picture(2, 2 + 1);
    const auto good = sample_of(laid_out(picture, 2, 2, false));
    FakeRead no_sample;
    no_sample.has_sample = false;
    // A stream tick is a successful read that carries no sample, so it must not count as a
    // failure.
    no_sample.flags = MF_SOURCE_READERF_STREAMTICK;
    FakeRead no_buffer;  // a sample without buffers
    FakeRead failed;
    // Unlike the two reads above, this one fails itself, and that ends the stream for good.
    failed.result = E_FAIL;
    // The last good picture is there to be missed: if reading went on after the failure, the count
    // would be 3 instead of 2.
    FakeCameraSystem system({nv12_camera(2, 2, {good, no_sample, no_buffer, good, failed, good})});
    auto session = CameraCapture::open(default_request());
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(drain(*session.value()).size(), 2u) << "nothing is read after the failed read";
}

TEST_F(CameraCaptureTest, ReaderErrorFlagAndFailedUnlockEndOrDrop) {
    const auto picture = packed_picture(2, 2 + 1);
    const auto good = sample_of(laid_out(picture, 2, 2, false));
    FakeRead error_flag;
    // The read itself succeeds and only the flag reports the error, so checking the result alone
    // would miss it.
    error_flag.flags = MF_SOURCE_READERF_ERROR;
    error_flag.has_sample = false;
    {
        // Each block has its own system and session, and both are gone before the next system is
        // built.
        FakeCameraSystem system({nv12_camera(2, 2, {good, error_flag, good})});
        auto session = CameraCapture::open(default_request());
        ASSERT_TRUE(session.ok());
        EXPECT_EQ(drain(*session.value()).size(), 1u);
    }
    {
        FakeCameraSystem system({nv12_camera(2, 2, {good, good})});
        // Set before open, because the reader's thread may start reading as soon as the session
        // exists.
        system.fail("IMF2DBuffer::Unlock2D", E_FAIL);
        auto session = CameraCapture::open(default_request());
        ASSERT_TRUE(session.ok());
        // The lock worked, but a picture whose unlock fails is not delivered, so neither read
        // yields a frame.
        EXPECT_EQ(drain(*session.value()).size(), 0u);
    }
}

TEST_F(CameraCaptureTest, QueueKeepsTheNewestFour) {
    const auto picture = packed_picture(2, 2 + 1);
    // One more picture than the queue holds, so exactly one has to give way.
    std::vector<FakeRead> reads(5, sample_of(laid_out(picture, 2, 2, false)));
    FakeSourceCamera camera = nv12_camera(2, 2, reads);
    camera.block_when_done = true;
    FakeCameraSystem system({camera});
    auto session = CameraCapture::open(default_request());
    ASSERT_TRUE(session.ok());
    // Once the reader blocks, all five pictures have been through the queue, so the plain polls
    // below need no waiting.
    system.wait_until_blocked();
    // Picture 0 was pushed out. Numbers are given before that happens, so the first one left is 1
    // and the caller can see the gap.
    for (std::int64_t pts = 1; pts <= 4; ++pts) {
        auto polled = session.value()->poll_frame();
        ASSERT_TRUE(polled.ok());
        ASSERT_TRUE(polled.value().has_value());
        EXPECT_EQ(polled.value()->pts, pts);
    }
    // Still reading: nothing yet, not the end.
    auto empty = session.value()->poll_frame();
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty.value().has_value());
    // With no time to wait, an empty queue is a time-out as long as the stream has not ended.
    EXPECT_EQ(session.value()->poll_frame_blocking(0, 0).error(), CaptureError::timed_out());
}

// Close, and dropping an open session, shut the source down, which ends the pending read.
TEST_F(CameraCaptureTest, CloseEndsAReadWaitingForTheCamera) {
    FakeSourceCamera camera = nv12_camera(2, 2, {});
    camera.block_when_done = true;
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "closed");
        // A new system for each round, so the recorded calls belong to one way of ending only.
        FakeCameraSystem system({camera});
        {
            auto session = CameraCapture::open(default_request());
            ASSERT_TRUE(session.ok());
            // Without this wait the session could end before the read began, and the pending read
            // would go untested.
            system.wait_until_blocked();
            if (!drop) {
                EXPECT_TRUE(session.value()->close().ok());
                EXPECT_TRUE(session.value()->close().ok()) << "closing again answers Ok";
            }
        }
        const auto calls = system.calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "IMFActivate::ShutdownObject"), calls.end());
        // Counted while the fake system still lives, so the session itself must have released its
        // objects.
        EXPECT_EQ(fakes::live_objects(), 0);
    }
}

TEST_F(CameraCaptureTest, SelectorsAreResolvedOnceAgainstTheEnumerationTheCameraComesFrom) {
    FakeSourceCamera first = nv12_camera(2, 2, {});
    // The widths, 2 and 4, tell which camera was opened.
    FakeSourceCamera second = nv12_camera(4, 2, {});
    second.symbolic_link = u"\\\\?\\usb#cam1";
    second.friendly_name = u"Conference Cam";
    FakeCameraSystem system({first, second});

    CameraCaptureRequest by_id = default_request();
    by_id.selector.choice = DeviceId(DeviceId::Tag::MfSymlink, "\\\\?\\usb#cam1");
    auto session = CameraCapture::open(by_id);
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session.value()->geometry().width, 4u);
    EXPECT_TRUE(session.value()->close().ok());
    const auto calls = system.calls();
    // The count was taken before the second open below. A second enumeration could list the
    // cameras in another order, and the resolved position would then point at the wrong one.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "MFEnumDeviceSources"), 1);

    CameraCaptureRequest by_name = default_request();
    // Matches "Conference Cam", so a part of the name is enough and case does not matter.
    by_name.selector.choice = DeviceSelector::FriendlyName{"CONFERENCE"};
    auto named = CameraCapture::open(by_name);
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(named.value()->geometry().width, 4u);
}

TEST_F(CameraCaptureTest, OpenFailures) {
    struct Case {
        const char* name;
        std::vector<FakeSourceCamera> cameras;
        // Name of the scripted call that fails with E_FAIL.
        std::string failing_call;  // empty: none
        // Changes a fresh default request, so one case cannot affect the next.
        std::function<void(CameraCaptureRequest&)> adjust;
        CaptureError expected;
    };
    const FakeSourceCamera camera = nv12_camera(2, 2, {});
    FakeSourceCamera zero_size = camera;
    zero_size.height = 0;
    auto keep = [](CameraCaptureRequest&) {};
    // Failing calls and unusable geometry are backend failures. A kind or id of the wrong sort is
    // an unsupported configuration, while a well-formed selector that matches no camera is invalid
    // input.
    const std::vector<Case> cases = {
        {"no camera at position 0", {}, "", keep, CaptureError::invalid_input()},
        {"COM", {camera}, "CoInitializeEx", keep, CaptureError::backend_failure()},
        {"start-up", {camera}, "MFStartup", keep, CaptureError::backend_failure()},
        {"enumeration", {camera}, "MFEnumDeviceSources", keep, CaptureError::backend_failure()},
        {"activation", {camera}, "IMFActivate::ActivateObject", keep, CaptureError::backend_failure()},
        {"reader", {camera}, "MFCreateSourceReaderFromMediaSource", keep, CaptureError::backend_failure()},
        {"current type", {camera}, "IMFSourceReader::GetCurrentMediaType", keep, CaptureError::backend_failure()},
        {"zero height", {zero_size}, "", keep, CaptureError::backend_failure()},
        {"kind byte", {camera}, "", [](CameraCaptureRequest& r) { r.kind = 2; },
         CaptureError::unsupported_configuration()},
        {"foreign id", {camera}, "",
         [](CameraCaptureRequest& r) { r.selector.choice = DeviceId(DeviceId::Tag::Wasapi, "x"); },
         CaptureError::unsupported_configuration()},
        {"unknown link", {camera}, "",
         [](CameraCaptureRequest& r) { r.selector.choice = DeviceId(DeviceId::Tag::MfSymlink, "nope"); },
         CaptureError::invalid_input()},
        {"unknown name", {camera}, "",
         [](CameraCaptureRequest& r) { r.selector.choice = DeviceSelector::FriendlyName{"nope"}; },
         CaptureError::invalid_input()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCameraSystem system(c.cameras);
        // Must be set before open, which makes all of these calls.
        if (!c.failing_call.empty()) system.fail(c.failing_call, E_FAIL);
        CameraCaptureRequest request = default_request();
        c.adjust(request);
        auto session = CameraCapture::open(request);
        // Open gives up at a different step in each case, and teardown then checks that no step
        // left an object behind.
        ASSERT_FALSE(session.ok());
        EXPECT_EQ(session.error(), c.expected);
    }
}

}  // namespace
}  // namespace tavrinel::device::camera
