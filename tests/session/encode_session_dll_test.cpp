// The encode session exports through the shared library itself: every export's argument check
// (a session encoding for real under wine: tests/encoder/auto_encoder_dll_test).

#include <gtest/gtest.h>

#include "tavrinel/tavrinel.h"

namespace {

TEST(EncodeSessionThroughTheLibrary, EveryExportChecksItsArguments) {
    TavrinelEncodeSession* session = reinterpret_cast<TavrinelEncodeSession*>(1);
    EXPECT_EQ(tavrinel_encode_session_open(nullptr, &session), 1);
    EXPECT_EQ(session, reinterpret_cast<TavrinelEncodeSession*>(1));
    const TavrinelVideoFrame frame{};
    EXPECT_EQ(tavrinel_encode_session_write_frame(nullptr, &frame), 1);
    std::uint8_t written = 9;
    EXPECT_EQ(tavrinel_encode_session_write_frame_from_camera_capture(nullptr, nullptr, &written), 1);
    EXPECT_EQ(tavrinel_encode_session_write_frame_from_desktop_capture(nullptr, nullptr, &written), 1);
    EXPECT_EQ(written, 9);
    EXPECT_EQ(tavrinel_encode_session_set_bitrate(nullptr, 1), 1);
    std::uint8_t* data = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(tavrinel_encode_session_poll_bytes(nullptr, &data, &len), 1);
    EXPECT_EQ(tavrinel_encode_session_finish(nullptr, &data, &len), 1);
    tavrinel_encode_session_close(nullptr);
}

}  // namespace
