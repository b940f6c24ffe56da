#include <gtest/gtest.h>

#include "device/capture_error.hpp"

namespace tavrinel::device {
namespace {

TEST(CaptureError, Texts) {
    struct Case {
        CaptureError error;
        const char* text;
    };
    const Case cases[] = {
        {CaptureError::unsupported_configuration(), "unsupported capture configuration or output"},
        {CaptureError::no_backend(), "no capture backend available"},
        {CaptureError::invalid_input(), "invalid capture input"},
        {CaptureError::backend_failure(), "capture backend failure"},
        // DXGI_ERROR_ACCESS_LOST: the code's 32 bits in lower-case hexadecimal.
        {CaptureError::backend_failure_native(static_cast<std::int32_t>(0x887A0026u)),
         "capture backend failure (native code 0x887a0026)"},
        {CaptureError::backend_failure_native(5),
         "capture backend failure (native code 0x00000005)"},
        {CaptureError::backend_failure_native(-1),
         "capture backend failure (native code 0xffffffff)"},
        // Given as x, y, width, height, surface; printed size first, then position, then surface.
        {CaptureError::region_out_of_bounds(10, 20, 100, 50, 64, 64),
         "capture region 100x50 at (10, 20) does not fit a 64x64 surface"},
        {CaptureError::region_out_of_bounds(4294967295u, 0, 1, 2, 3, 4),
         "capture region 1x2 at (4294967295, 0) does not fit a 3x4 surface"},
        {CaptureError::session_closed(), "capture session closed"},
        {CaptureError::access_denied(), "capture access denied"},
        {CaptureError::device_lost(), "capture device lost"},
        {CaptureError::timed_out(), "capture timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

// The native code of BackendFailureNative is both what it shows and its cause; two such errors
// differ by their codes, not by the step that failed.
TEST(CaptureError, ANativeFailureShowsItsCodeAndKeepsItsStep) {
    const CaptureError error = CaptureError::backend_failure_native(5, "IAudioClient::Start");
    EXPECT_EQ(error.native_code(), 5);
    EXPECT_EQ(error.step(), "IAudioClient::Start");
    EXPECT_EQ(error, CaptureError::backend_failure_native(5));
    EXPECT_NE(error, CaptureError::backend_failure_native(6, "IAudioClient::Start"));
    EXPECT_EQ(CaptureError::backend_failure().with_cause(5, "IAudioClient::Start").message(), "capture backend failure");
}

TEST(CaptureError, RegionKeepsItsFieldsInDeclaredOrder) {
    const CaptureError error = CaptureError::region_out_of_bounds(10, 20, 100, 50, 64, 48);
    EXPECT_EQ(error.kind(), CaptureError::Kind::RegionOutOfBounds);
    EXPECT_EQ(error.region(), (CaptureError::Region{10, 20, 100, 50, 64, 48}));
}

}  // namespace
}  // namespace tavrinel::device
