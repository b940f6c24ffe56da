#include <gtest/gtest.h>

#include "device/device_id.hpp"
#include "device/device_selector.hpp"
#include "device/name_match.hpp"

namespace tavrinel::device {
namespace {

using Tag = DeviceId::Tag;

TEST(DeviceId, ParsesEachPrefixAndKeepsTheRestVerbatim) {
    struct Case {
        const char* text;
        Tag tag;
        const char* native;
    };
    const Case cases[] = {
        {"wasapi:", Tag::Wasapi, ""},
        {"wasapi:{0.0.1.00000000}.{a1b2}", Tag::Wasapi, "{0.0.1.00000000}.{a1b2}"},
        {"mf-symlink:\\\\?\\usb#vid_046d&pid_0825#{e5323777}", Tag::MfSymlink,
         "\\\\?\\usb#vid_046d&pid_0825#{e5323777}"},
        {"dxgi-output:\\\\.\\DISPLAY1", Tag::DxgiOutput, "\\\\.\\DISPLAY1"},
        {"pipewire:42", Tag::PipeWire, "42"},
        // Only the first prefix counts; a later one is part of the identifier.
        {"wasapi:pipewire:1", Tag::Wasapi, "pipewire:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = DeviceId::parse(c.text);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed.value(), DeviceId(c.tag, c.native));
        EXPECT_EQ(parsed.value().text(), c.text);
        EXPECT_EQ(DeviceId::parse(parsed.value().text()).value(), parsed.value());
    }
}

TEST(DeviceId, RefusesUnknownPrefixesWithTheWholeText) {
    for (const char* text : {"", "wasapi", "WASAPI:x", "Wasapi:x", "mf-symlink", "usb:1", " wasapi:x",
                             "dxgi_output:1"}) {
        SCOPED_TRACE(text);
        const auto parsed = DeviceId::parse(text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().text(), text);
        EXPECT_EQ(parsed.error().message(), std::string("unrecognized device id tag prefix: ") + text);
    }
}

TEST(NameMatch, ComparesByTheUnicodeLowerCase) {
    struct Case {
        const char* name;
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"USB Camera", "cam", true},
        {"usb camera", "CAM", true},
        {"Mikrofon (Ä-Serie)", "ä-serie", true},
        {"Микрофон", "МИКРО", true},
        {"ΚΆΜΕΡΑ", "κάμερα", true},
        {"Cam", "Camera", false},  // the text must be inside the name, not the other way round
        {"Speakers", "", true},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.text);
        EXPECT_EQ(name_contains(c.name, c.text), c.found);
    }
    EXPECT_EQ(lowercase("ÀÉÎ İ ŸZ"), "àéî i\xCC\x87 ÿz");
}

TEST(DeviceSelector, ResolvesIdsAndFriendlyNamesInEnumerationOrder) {
    const std::vector<SelectableDevice> devices = {
        {std::nullopt, std::string("Front Camera")},  // identifier unreadable: passed over for ids
        {std::string("link-a"), std::nullopt},          // name unreadable: passed over for names
        {std::string("link-b"), std::string("USB Camera")},
        {std::string("link-b"), std::string("Rear camera")},
    };
    auto resolve = [&](DeviceSelector selector) {
        return resolve_selector(selector, Tag::MfSymlink, devices);
    };
    EXPECT_EQ(resolve({DeviceId(Tag::MfSymlink, "link-a")}).value(), 1u);
    EXPECT_EQ(resolve({DeviceId(Tag::MfSymlink, "link-b")}).value(), 2u);
    EXPECT_EQ(resolve({DeviceId(Tag::MfSymlink, "LINK-A")}).error(), CaptureError::invalid_input());
    EXPECT_EQ(resolve({DeviceId(Tag::Wasapi, "link-a")}).error(),
              CaptureError::unsupported_configuration());
    EXPECT_EQ(resolve({DeviceSelector::FriendlyName{"CAMERA"}}).value(), 0u);
    EXPECT_EQ(resolve({DeviceSelector::FriendlyName{"usb"}}).value(), 2u);
    EXPECT_EQ(resolve({DeviceSelector::FriendlyName{""}}).value(), 0u);
    EXPECT_EQ(resolve({DeviceSelector::FriendlyName{"USB Camera 2"}}).error(), CaptureError::invalid_input());
}

}  // namespace
}  // namespace tavrinel::device
