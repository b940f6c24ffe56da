// The automatic encoder's chain over backend rows of its own: what a backend added by one row
// gets from each preference; and the library's own backends as their descriptors give them.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "encoder/auto_video_encoder.hpp"
#include "encoder/encode_session_support.hpp"

namespace tavrinel::encoder {
namespace {

// What each scripted backend answers (none: it opens), and what the opens were given.
struct Attempt {
    EncodeBackend backend;
    EncodePath path;
    // The kind found in the config the chain built for this open, which can differ from the kind
    // the caller asked with.
    EncodeDevice::Kind device;
    std::uint8_t cpu_upload;
};
// Global because a row holds a plain function pointer, which can carry no state of its own. Each
// case replaces the whole map before it opens.
std::map<EncodeBackend, EncodeError> g_failures;
// In call order, failed opens included; it must be cleared before each case or the attempts of the
// last one would be counted again.
std::vector<Attempt> g_attempts;

// Backend and path are template arguments so that each row gets a function of its own that knows
// which row it belongs to.
template <EncodeBackend Backend, EncodePath Path>
Result<std::unique_ptr<VideoEncoder>, EncodeError> scripted_open(const VideoEncodeConfig& config, platform::Clock&) {
    // Recorded before the failure is looked up, so a refused attempt is seen as well.
    g_attempts.push_back({Backend, Path, config.device.kind, config.cpu_upload});
    // Failures are keyed by backend alone. A failing Os therefore fails on ZeroCopy and again on
    // CpuUpload, and shows up twice among the attempts when both paths are within the limit.
    if (auto failure = g_failures.find(Backend); failure != g_failures.end()) return Err(failure->second);
    return std::unique_ptr<VideoEncoder>(
        std::make_unique<testing::ScriptedVideoEncoder>(std::make_shared<testing::EncoderLog>()));
}

// Uses one pair of arguments for the row's fields and for its function, so the two cannot
// disagree.
template <EncodeBackend Backend, EncodePath Path>
constexpr VideoBackendRow row() {
    return {Backend, Path, &scripted_open<Backend, Path>};
}

// The order is part of the test: Nvenc stands before Vulkan, and the vendor cases expect them
// tried that way. QuickSync and Amf have no row, which is what the no_backend cases rely on.
constexpr VideoBackendRow kRows[] = {
    row<EncodeBackend::Os, EncodePath::ZeroCopy>(),   row<EncodeBackend::Os, EncodePath::CpuUpload>(),
    row<EncodeBackend::Nvenc, EncodePath::CpuUpload>(), row<EncodeBackend::Vulkan, EncodePath::CpuUpload>(),
    row<EncodeBackend::Software, EncodePath::Software>(),
};

TEST(BackendChain, EachPreferenceRunsItsStepsOverTheRows) {
    struct Case {
        const char* name;
        BackendPreference preference;
        EncodePath max_path;
        // A backend that is not listed here opens.
        std::map<EncodeBackend, EncodeError> failures;
        // One entry for each call of an open function, so a backend tried on two paths appears
        // twice.
        std::vector<EncodeBackend> tried;
        std::optional<std::pair<EncodeBackend, EncodePath>> opened;  // none: the open fails
        EncodeError error;
    };
    const auto failing = EncodeError::backend_failure();
    // With Auto up to Software and Os failing, the chain tries Os on ZeroCopy, Os on CpuUpload,
    // then Software. If Software fails too, its unsupported turns into no_backend, whereas
    // Software named alone passes its own error on. With AutoWithVendors up to ZeroCopy, Os is
    // tried once, as its CpuUpload row is beyond the limit, and then the vendors follow although
    // their rows are CpuUpload. When those fail with backend_failure the answer is still
    // unsupported.
    const std::vector<Case> cases = {
        {"Os: the caller's device first", BackendPreference::Os, EncodePath::CpuUpload, {}, {EncodeBackend::Os},
         std::pair{EncodeBackend::Os, EncodePath::ZeroCopy}, {}},
        {"a named backend ignores the device and the path limit", BackendPreference::Nvenc, EncodePath::ZeroCopy, {},
         {EncodeBackend::Nvenc}, std::pair{EncodeBackend::Nvenc, EncodePath::CpuUpload}, {}},
        {"a named backend answers its own error", BackendPreference::Nvenc, EncodePath::CpuUpload,
         {{EncodeBackend::Nvenc, EncodeError::invalid_input()}}, {EncodeBackend::Nvenc}, std::nullopt,
         EncodeError::invalid_input()},
        {"a named backend without a row", BackendPreference::QuickSync, EncodePath::CpuUpload, {}, {}, std::nullopt,
         EncodeError::no_backend()},
        {"Amf", BackendPreference::Amf, EncodePath::Software, {}, {}, std::nullopt, EncodeError::no_backend()},
        {"the vendors after the caller's device, in row order", BackendPreference::AutoWithVendors,
         EncodePath::ZeroCopy, {{EncodeBackend::Os, EncodeError::unsupported()}, {EncodeBackend::Nvenc, failing}},
         {EncodeBackend::Os, EncodeBackend::Nvenc, EncodeBackend::Vulkan},
         std::pair{EncodeBackend::Vulkan, EncodePath::CpuUpload}, {}},
        {"failing vendors leave the last error", BackendPreference::AutoWithVendors, EncodePath::ZeroCopy,
         {{EncodeBackend::Os, EncodeError::unsupported()}, {EncodeBackend::Nvenc, failing},
          {EncodeBackend::Vulkan, failing}},
         {EncodeBackend::Os, EncodeBackend::Nvenc, EncodeBackend::Vulkan}, std::nullopt, EncodeError::unsupported()},
        {"Auto: the software encoder last", BackendPreference::Auto, EncodePath::Software,
         {{EncodeBackend::Os, failing}}, {EncodeBackend::Os, EncodeBackend::Os, EncodeBackend::Software},
         std::pair{EncodeBackend::Software, EncodePath::Software}, {}},
        {"Auto: a failed software encoder is no backend", BackendPreference::Auto, EncodePath::Software,
         {{EncodeBackend::Os, failing}, {EncodeBackend::Software, EncodeError::unsupported()}},
         {EncodeBackend::Os, EncodeBackend::Os, EncodeBackend::Software}, std::nullopt, EncodeError::no_backend()},
        {"Software named alone answers its own error", BackendPreference::Software, EncodePath::CpuUpload,
         {{EncodeBackend::Software, EncodeError::unsupported()}}, {EncodeBackend::Software}, std::nullopt,
         EncodeError::unsupported()},
    };
    // Its address serves as a device pointer that is not null. The scripted opens read only the
    // kind, so it is never used as a device.
    int device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_failures = c.failures;
        g_attempts.clear();
        AutoVideoEncodeConfig config;
        config.device = {EncodeDevice::Kind::D3d11, &device};
        config.time_base_den = 30;
        config.width = 64;
        config.height = 48;
        config.preference = c.preference;
        config.max_path = c.max_path;
        // This overload takes the rows and the clock from the caller, which keeps the library's
        // own backends out of the test.
        auto opened = AutoVideoEncoder::open(config, kRows, platform::system_clock());
        std::vector<EncodeBackend> tried;
        for (const Attempt& a : g_attempts) {
            tried.push_back(a.backend);
            // Only the device paths get the caller's device; the others open from memory.
            const bool on_device = a.path == EncodePath::ZeroCopy;
            EXPECT_EQ(a.device, on_device ? EncodeDevice::Kind::D3d11 : EncodeDevice::Kind::None);
            EXPECT_EQ(a.cpu_upload, on_device ? 0 : 1);
        }
        // Compares order and repeats as well as membership, so an extra attempt after a success
        // would fail here.
        EXPECT_EQ(tried, c.tried);
        if (!c.opened) {
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error(), c.error);
            continue;
        }
        ASSERT_TRUE(opened.ok()) << opened.error().message();
        EXPECT_EQ(opened->backend(), c.opened->first);
        EXPECT_EQ(opened->path(), c.opened->second);
    }
}

// The library's own backends, each from its descriptor: the values the probe records carry (0 Os,
// 1 Nvenc, 2 QuickSync, 3 Amf, 4 Vulkan, 5 Software), in the probe's order, each named by the
// preference of the same number, its debug name, and its rows in the chain's order.
TEST(VideoBackendDescriptors, GiveEachBackendItsValueNamePreferenceAndRows) {
    struct Expected {
        std::uint8_t value;
        const char* name;
        std::vector<EncodePath> paths;
    };
    // Position matters, because the loop pairs entries by index: Amf comes last although its value
    // is 3. Its empty list means that it has a name and a preference but nothing to open.
    const std::vector<Expected> expected = {
        {0, "Os", {EncodePath::ZeroCopy, EncodePath::GpuCopy, EncodePath::CpuUpload}},
        {1, "Nvenc", {EncodePath::CpuUpload}},
        {2, "QuickSync", {EncodePath::CpuUpload}},
        {4, "Vulkan", {EncodePath::CpuUpload}},
        {5, "Software", {EncodePath::Software}},
        {3, "Amf", {}},
    };
    const auto descriptors = video_backend_descriptors();
    // Has to stop the test on a mismatch, since the loop indexes descriptors by the expected size.
    ASSERT_EQ(descriptors.size(), expected.size());
    std::vector<std::pair<EncodeBackend, EncodePath>> all_rows;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const VideoBackendDescriptor& d = descriptors[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(static_cast<std::uint8_t>(d.backend), expected[i].value);
        EXPECT_EQ(static_cast<std::uint8_t>(d.preference), expected[i].value);
        EXPECT_EQ(encode_backend_name(d.backend), expected[i].name);
        // The way back from preference to backend, which must agree with the descriptor for Amf
        // too, although it has no rows.
        EXPECT_EQ(backend_of(d.preference), d.backend);
        std::vector<EncodePath> paths;
        for (const VideoBackendRow& row : d.rows) {
            // A row repeats its backend, so a row filed under the wrong descriptor is caught here.
            EXPECT_EQ(row.backend, d.backend);
            EXPECT_NE(row.open, nullptr);
            paths.push_back(row.path);
            all_rows.emplace_back(row.backend, row.path);
        }
        EXPECT_EQ(paths, expected[i].paths);
    }
    // The flat table must be the descriptors' rows joined in descriptor order, with none added,
    // dropped or moved.
    std::vector<std::pair<EncodeBackend, EncodePath>> table;
    for (const VideoBackendRow& row : video_backend_rows()) table.emplace_back(row.backend, row.path);
    EXPECT_EQ(table, all_rows);
    // The two automatic preferences name no single backend, so they map to none; their numbers
    // follow directly after the backends' 0 to 5.
    EXPECT_EQ(backend_of(BackendPreference::Auto), std::nullopt);
    EXPECT_EQ(backend_of(BackendPreference::AutoWithVendors), std::nullopt);
    EXPECT_EQ(static_cast<std::uint8_t>(BackendPreference::Auto), 6);
    EXPECT_EQ(static_cast<std::uint8_t>(BackendPreference::AutoWithVendors), 7);
}

}  // namespace
}  // namespace tavrinel::encoder
