// Window capture on the machine itself: under wine, which has the capture session class alone,
// and on Linux, the bare stand-in, where no capture class is registered, capture is unsupported and
// a window session answers UnsupportedConfiguration before it touches the device.

#include <gtest/gtest.h>

#include <cstdlib>

#include "device/wgc/wgc_capture.hpp"
#include "device/wgc/winrt_activation.hpp"
#include "device/window_capture_support.hpp"
#include "platform/com_init_guard.hpp"

namespace tavrinel::device::wgc {
namespace {

bool on_windows_itself() {
#ifdef _WIN32
    return std::getenv("TAVRINEL_UNDER_WINE") == nullptr;
#else
    return false;
#endif
}

TEST(WindowCaptureOnTheMachine, TheCaptureClassesAreNotRegisteredHere) {
    if (on_windows_itself()) GTEST_SKIP() << "only wine's and the stand-in's answers are known";
    auto com = platform::ComInitGuard::enter_multithreaded();
    ASSERT_TRUE(com);
    for (const auto* name : {platform::decl::kGraphicsCaptureSessionClass, platform::decl::kGraphicsCaptureItemClass,
                             platform::decl::kDirect3D11CaptureFramePoolClass}) {
        platform::ComPtr<IInspectable> factory;
        const HRESULT hr = activation_factory(name, static_cast<UINT32>(platform::wide_view(name).size()),
                                              IID_IInspectable, factory.put_void());
        // Wine 10 has the session class alone (its IsSupported answers false) and answers that the
        // other two are not available.
        if (std::getenv("TAVRINEL_UNDER_WINE") != nullptr) {
            const bool session = name == platform::decl::kGraphicsCaptureSessionClass;
            EXPECT_EQ(hr, session ? S_OK : static_cast<HRESULT>(0x80040111));  // CLASS_E_CLASSNOTAVAILABLE
            EXPECT_EQ(static_cast<bool>(factory), session);
            continue;
        }
        EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
        EXPECT_FALSE(factory);
    }
    EXPECT_FALSE(window_capture_supported());
}

TEST(WindowCaptureOnTheMachine, AWindowSessionAnswersUnsupported) {
    if (on_windows_itself()) GTEST_SKIP() << "only wine's and the stand-in's answers are known";
    int device = 0;  // never touched: support is asked first
    DesktopCaptureRequest request;
    request.gpu_device = {EncodeDevice::Kind::D3d11, &device};
    request.target = reinterpret_cast<HWND>(std::uintptr_t{0x10010});
    request.time_base = {1, 60};
    auto opened = WgcCapture::open(request, true, true);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), CaptureError::Kind::UnsupportedConfiguration);
    EXPECT_EQ(set_window_exclude_from_capture(nullptr).error().kind(), CaptureError::Kind::InvalidInput);
}

}  // namespace
}  // namespace tavrinel::device::wgc
