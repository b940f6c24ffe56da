// The camera list against a scripted Media Foundation enumeration.

#include <gtest/gtest.h>

#include "device/camera/camera_list.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_machine.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::device::camera {
namespace {

using fakes::FakeCamera;
using fakes::FakeMachine;

// Checks how a scripted enumeration becomes a list of cameras: which entries stay, what position
// and name they get, and which error a failure gives. A test installs cameras on a fake machine,
// sets failing calls if it needs them, and only then asks for the list. Tests with failing calls
// build a machine of their own beside the fixture's. Teardown requires that listing left no COM
// object alive and no COM initialization on the thread, whether it succeeded or not.
class CameraList : public ::testing::Test {
protected:
    // The fixture's machine is still alive here, so the counts are taken before its destructor
    // runs.
    void TearDown() override {
        EXPECT_EQ(fakes::live_objects(), 0) << "every activation object and store is released";
        EXPECT_EQ(platform::win32::com_initializations_on_this_thread(), 0);
    }
    FakeMachine machine;
};

TEST_F(CameraList, ListsCamerasWithFriendlyNamesInEnumerationOrder) {
    // The flags put a null entry in front of the second camera, whose index must still be 1, not
    // 2.
    machine.install_cameras({{u"\\\\?\\usb#vid_046d&pid_0825", u"Logitech Webcam C270"},
                             {u"\\\\?\\root#camera#0000", u"Integrated Camera"}},
                            {false, true});
    const auto list = list_cameras();
    ASSERT_TRUE(list.ok());
    const std::vector<DeviceInfo> expected = {
        {DeviceId(DeviceId::Tag::MfSymlink, "\\\\?\\usb#vid_046d&pid_0825"), "Logitech Webcam C270", 0, false,
         DeviceKind::Camera},
        // The null entry before it is dropped, not counted.
        {DeviceId(DeviceId::Tag::MfSymlink, "\\\\?\\root#camera#0000"), "Integrated Camera", 1, false,
         DeviceKind::Camera},
    };
    EXPECT_EQ(list.value(), expected);
    const std::vector<std::string> calls = machine.calls();
    // Stops the test before the three lookups below could go past the end.
    ASSERT_GE(calls.size(), 3u);
    // COM comes first, then the attribute store, then the filter set on it for the enumeration.
    EXPECT_EQ(calls[0], "CoInitializeEx");
    EXPECT_EQ(calls[1], "MFCreateAttributes");
    EXPECT_EQ(calls[2], "IMFAttributes::SetGUID");
}

TEST_F(CameraList, ACameraWithoutReadableLinkIsLeftOutKeepingItsPosition) {
    // A low surrogate on its own is not valid UTF-16, so this link cannot be converted.
    const std::u16string unpaired = u"bad" + std::u16string(1, char16_t(0xDC00));
    // A missing link and a broken one both drop the camera, while a missing name does not. The
    // survivor keeps index 2, its place in the enumeration.
    machine.install_cameras({{std::nullopt, u"No Link"}, {unpaired, u"Bad Link"}, {u"link-c", std::nullopt}});
    const auto list = list_cameras();
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.value().size(), 1u);
    EXPECT_EQ(list.value()[0].id.native(), "link-c");
    EXPECT_EQ(list.value()[0].index, 2u);
    EXPECT_EQ(list.value()[0].name, "") << "an unreadable name is empty";
}

TEST_F(CameraList, NoCamerasIsAnEmptyList) {
    // Installing an empty list still provides Media Foundation, so the answer is success with no
    // cameras, not a missing backend.
    machine.install_cameras({});
    const auto list = list_cameras();
    ASSERT_TRUE(list.ok());
    EXPECT_TRUE(list.value().empty());
}

TEST_F(CameraList, EnumerationFailuresAreBackendFailures) {
    for (const char* call : {"CoInitializeEx", "MFCreateAttributes", "IMFAttributes::SetGUID", "MFEnumDeviceSources"}) {
        SCOPED_TRACE(call);
        // A fresh machine for each call, so only one failure is active at a time.
        FakeMachine failing;
        failing.install_cameras({{u"link", u"Cam"}});
        failing.fail(call, E_OUTOFMEMORY);
        const auto list = list_cameras();
        ASSERT_FALSE(list.ok());
        EXPECT_EQ(list.error(), CaptureError::backend_failure());
    }
    // A failing string read only costs that camera its link (left out) or name (empty).
    FakeMachine reads_fail;
    reads_fail.install_cameras({{u"link", u"Cam"}});
    // The link is read through this call as well, so the camera is left out, but the listing still
    // succeeds.
    reads_fail.fail("IMFActivate::GetAllocatedString", E_OUTOFMEMORY);
    const auto list = list_cameras();
    ASSERT_TRUE(list.ok());
    EXPECT_TRUE(list.value().empty());
}

TEST_F(CameraList, AMachineWithoutMediaFoundationHasNoCameraBackend) {
    // Nothing was installed on the fixture's machine, which stands for a system without Media
    // Foundation.
    const auto list = list_cameras();
    EXPECT_EQ(list.error(), CaptureError::no_backend());
    // Media Foundation's platform DLL there, but not the one that enumerates devices.
    FakeMachine without_mf_dll;
    without_mf_dll.install_cameras({{u"link", u"Cam"}});
    // The error code decides: a module that is not found means no backend, while running out of
    // memory in the same call is a backend failure.
    without_mf_dll.fail("MFEnumDeviceSources", platform::kModuleNotFound);
    EXPECT_EQ(list_cameras().error(), CaptureError::no_backend());
}

}  // namespace
}  // namespace tavrinel::device::camera
