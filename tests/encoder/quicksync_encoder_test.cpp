// The oneVPL runtime loader and the QuickSync encoder against the stand-in runtime (a strict model
// of libmfx64-gen.dll and libmfxhw64.dll): where the runtime is looked for (the search folder, the
// display driver's folders from the stand-in configuration manager, System32), a runtime that
// loads but opens no session, the causes a failed open keeps, the parameters the runtime is given
// and its corrections, the padded surface, time stamps, keyframes, busy and lost devices, the
// bounded drain, teardown order, and x264/x265-made pictures read back by ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "encoder/auto_video_encoder.hpp"
#include "encoder/encoder_fake_support.hpp"
#include "encoder/quicksync/onevpl_library.hpp"
#include "encoder/quicksync/quicksync_encoder.hpp"
#include "fakes/dynlib/fake_mfx_runtime.hpp"
#include "fakes/registry_hooks.hpp"
#include "support/ffprobe.hpp"
#include "support/test_clock.hpp"

namespace tavrinel::encoder::quicksync {
namespace {

using testing::memory_config;
using testing::nv12_frame;
using Kind = EncodeError::Kind;

// ONEVPL_SEARCH_PATH for the test's length.
class SearchPath {
public:
    // The last argument replaces a value already set. The variable belongs to the whole process
    // and the destructor removes it instead of putting an earlier value back, so two of these must
    // not overlap: the end of one would leave the other without its folder.
    explicit SearchPath(const std::string& value) { setenv("ONEVPL_SEARCH_PATH", value.c_str(), 1); }
    ~SearchPath() { unsetenv("ONEVPL_SEARCH_PATH"); }
    // A copy would unset the variable at its own end while the first object still counts on it.
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;
};

using platform::win32::DeviceNode;

// The device class the adapters below carry. The row for a device that is no display swaps in
// another class and keeps the rest, so the class alone decides there.
constexpr char16_t kDisplayClass[] = u"{4d36e968-e325-11ce-bfc1-08002be10318}";

// A string value as a driver writes it into its software key: UTF-16 with its terminating NUL,
// or without it when `terminated` is false.
DeviceNode::Value string_value(std::u16string name, const std::string& text, bool terminated = true) {
    // Each char becomes one UTF-16 unit, which is right for ASCII only; the folders in these tests
    // are ASCII.
    std::u16string wide(text.begin(), text.end());
    if (terminated) wide.push_back(u'\0');
    const auto* bytes = reinterpret_cast<const BYTE*>(wide.data());
    // Registry data is counted in bytes, not characters: "/a" with its NUL is three units and so 6
    // bytes. The vector copies them before the wide string goes.
    return {std::move(name), REG_SZ, std::vector<BYTE>(bytes, bytes + wide.size() * sizeof(char16_t))};
}

// An Intel display adapter whose driver names its folders for the two runtimes ("" for none).
DeviceNode intel_adapter(const std::string& vpl_folder, const std::string& msdk_folder) {
    // An empty argument leaves the value out of the node altogether, which is not the same as a
    // value holding an empty string. Tests that need another vendor, an absent device or odd
    // values change this node afterwards.
    DeviceNode node{kDisplayClass, u"PCI\\VEN_8086&DEV_A780&SUBSYS_00000000&REV_04\\3&11583659&0&10", true, {}};
    if (!vpl_folder.empty()) node.software_values.push_back(string_value(u"DriverStorePathForVPL", vpl_folder));
    if (!msdk_folder.empty()) node.software_values.push_back(string_value(u"DriverStorePathForMediaSDK", msdk_folder));
    return node;
}

// The machine's devices as the configuration manager lists them, for the object's life.
class Devices {
public:
    // The hook owns the list and hands out a fresh copy at each call, so several lookups within
    // one test see the same devices.
    explicit Devices(std::vector<DeviceNode> nodes) {
        hooks_.set<&platform::win32::Registry::device_nodes>([nodes = std::move(nodes)] { return nodes; });
    }

private:
    fakes::RegistryHooks hooks_;
};

// The search variable and the driver values take a folder, while the TAVRINEL_FAKE_MFX macros name
// library files.
std::string folder_of(const char* path) { return std::filesystem::path(path).parent_path().string(); }

TEST(OneVplLibrary, WithoutTheRuntimeOnlyTheSafeCandidatesAreTriedAndListed) {
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::vector<DeviceNode> devices;
        std::string tried;
    };
    // The bare names close every expected list: whatever the variable or the drivers say, the
    // system's copies stay the last resort.
    const std::string system = "libmfx64-gen.dll, libmfxhw64.dll";
    // This node differs from a usable one only in its instance id, so a lookup that ignored the
    // vendor would add /nonexistent/nv to the list.
    DeviceNode other_vendor = intel_adapter("/nonexistent/nv", "/nonexistent/nv");
    other_vendor.instance_id = u"PCI\\VEN_10DE&DEV_2684&SUBSYS_00000000&REV_A1\\4&1";
    DeviceNode lower_case = intel_adapter("/nonexistent/lower", "");
    // The vendor has to be matched without regard to case; its folder is expected in the row with
    // two adapters naming one folder.
    lower_case.instance_id = u"pci\\ven_8086&dev_9a49\\3&1";
    DeviceNode absent = intel_adapter("/nonexistent/absent", "/nonexistent/absent");
    // A device that is listed but not present must not contribute its folders, though its values
    // are well formed.
    absent.present = false;
    DeviceNode not_display = intel_adapter("/nonexistent/audio", "/nonexistent/audio");
    not_display.class_guid = u"{4d36e96c-e325-11ce-bfc1-08002be10318}";
    DeviceNode odd_values = intel_adapter("", "");
    // Two ways for a value to name no folder: a number where a string belongs, and a relative
    // path, which would be resolved against the current directory.
    odd_values.software_values = {{u"DriverStorePathForVPL", REG_DWORD, {1, 0, 0, 0}},
                                  string_value(u"DriverStorePathForMediaSDK", "relative\\store")};
    DeviceNode unterminated = intel_adapter("", "");
    unterminated.software_values = {string_value(u"DriverStorePathForVPL", "/nonexistent/raw", false)};
    const Case cases[] = {
        {"nothing", std::nullopt, {}, system},
        {"absolute folder", "/nonexistent/vpl", {},
         "/nonexistent/vpl/libmfx64-gen.dll, /nonexistent/vpl/libmfxhw64.dll, " + system},
        {"absolute folder with a separator", "/nonexistent/vpl/", {},
         "/nonexistent/vpl/libmfx64-gen.dll, /nonexistent/vpl/libmfxhw64.dll, " + system},
        // A relative or empty folder would be looked up under the current directory: not tried.
        {"relative folder", "vpl", {}, system},
        {"empty value", "", {}, system},
        // The search folder first; the driver's folder for the newer runtime holds only that one,
        // then the older runtime's folder.
        {"the driver's folders", "/nonexistent/vpl", {intel_adapter("/nonexistent/store-vpl", "/nonexistent/store-msdk/")},
         "/nonexistent/vpl/libmfx64-gen.dll, /nonexistent/vpl/libmfxhw64.dll, /nonexistent/store-vpl/libmfx64-gen.dll, "
         "/nonexistent/store-msdk/libmfx64-gen.dll, /nonexistent/store-msdk/libmfxhw64.dll, " + system},
        {"two adapters naming one folder", std::nullopt,
         {intel_adapter("/nonexistent/store", ""), lower_case, intel_adapter("/nonexistent/store", "")},
         "/nonexistent/store/libmfx64-gen.dll, /nonexistent/lower/libmfx64-gen.dll, " + system},
        {"no Intel display adapter present", std::nullopt, {other_vendor, absent, not_display}, system},
        {"values that name no folder", std::nullopt, {odd_values}, system},
        {"a string stored without its NUL", std::nullopt, {unterminated}, "/nonexistent/raw/libmfx64-gen.dll, " + system},
    };
    for (const Case& c : cases) {
        // Optional, because an unset variable and an empty one are separate rows: "nothing" leaves
        // the environment alone, "empty value" sets an empty string.
        std::optional<SearchPath> variable;
        if (c.variable) variable.emplace(*c.variable);
        // Installed for rows without devices too, so that the list comes from the row and not from
        // the machine the test runs on.
        Devices devices(c.devices);
        const auto loaded = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
        ASSERT_FALSE(loaded.ok()) << c.name;
        EXPECT_EQ(loaded.error(), OneVplError::not_found(c.tried)) << c.name;
        EXPECT_EQ(loaded.error().message(), "no oneVPL implementation library found (tried: " + c.tried + ")");
        // Reading the adapters' software keys opens handles, and the count shows that they are
        // closed again even though the load failed.
        EXPECT_EQ(platform::win32::device_keys_open(), 0) << c.name;
    }
}

// Two different outcomes of a search folder: one that holds no runtime is passed over, while one
// whose library loads ends the search even if that library turns out to be unusable.
TEST(OneVplLibrary, TheSearchFolderComesFirstAndALibraryThatLoadedIsFinal) {
    fakes::FakeMfxRuntime system(TAVRINEL_FAKE_MFX);
    {
        SearchPath variable("/nonexistent/vpl");
        auto loaded = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
        ASSERT_TRUE(loaded.ok()) << "the system's copy";
        EXPECT_EQ(system.open_sessions(), 1);
    }
    // The loaded library left its scope just above, and its destructor has to close the session
    // before the count is read.
    EXPECT_EQ(system.open_sessions(), 0) << "closed with the library";
    SearchPath variable(folder_of(TAVRINEL_FAKE_MFX_INCOMPLETE));
    const auto loaded = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
    ASSERT_FALSE(loaded.ok());
    // The complete system copy is still installed and would have opened a session. The error shows
    // that the search did not go on to it after the incomplete library had loaded.
    EXPECT_EQ(loaded.error(), OneVplError::missing_entry("MFXVideoCORE_SetHandle"));
    // The list ends at the library that loaded. The first name in the folder was tried and not
    // found, the second is the incomplete runtime itself, and the bare system names are absent
    // because they were never reached.
    EXPECT_EQ(loaded.error().tried(), folder_of(TAVRINEL_FAKE_MFX_INCOMPLETE) + "/libmfx64-gen.dll, " + TAVRINEL_FAKE_MFX_INCOMPLETE);
    EXPECT_EQ(loaded.error().message(),
              "required oneVPL entry point MFXVideoCORE_SetHandle missing from the loaded library");
}

// The incomplete runtime (it lacks MFXVideoCORE_SetHandle) shows which copy was taken.
TEST(OneVplLibrary, TheSearchFolderComesBeforeTheDriversOwnRuntimeWhichComesBeforeSystem32) {
    // Installed throughout, so a success in the blocks below can mean the system's copy, while the
    // missing entry point can only mean the incomplete one.
    fakes::FakeMfxRuntime system(TAVRINEL_FAKE_MFX);
    const std::string incomplete = folder_of(TAVRINEL_FAKE_MFX_INCOMPLETE);
    {
        // The older runtime's driver folder comes before System32.
        Devices devices({intel_adapter("", incomplete)});
        const auto loaded = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error(), OneVplError::missing_entry("MFXVideoCORE_SetHandle"));
    }
    {
        // libmfxhw64.dll is not looked for in the newer runtime's driver folder.
        Devices devices({intel_adapter(incomplete, "")});
        // The folder does hold the incomplete runtime, but under the older name. Only the newer
        // name is looked up there, so the search goes on to the system's copy and opens.
        EXPECT_TRUE(OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY).ok());
    }
    fakes::FakeMfxRuntime newer(TAVRINEL_FAKE_MFX_GEN);
    {
        // The caller's folder overrides the driver's newer runtime.
        Devices devices({intel_adapter(folder_of(TAVRINEL_FAKE_MFX_GEN), "")});
        // Both places hold a loadable runtime now. The missing entry point together with no
        // session on the newer one proves that the variable's folder was taken first.
        SearchPath variable(incomplete);
        const auto loaded = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error(), OneVplError::missing_entry("MFXVideoCORE_SetHandle"));
        EXPECT_EQ(newer.open_sessions(), 0);
    }
    // The driver's newer runtime comes before the older one's folder and System32.
    Devices devices({intel_adapter(folder_of(TAVRINEL_FAKE_MFX_GEN), incomplete)});
    auto loaded = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
    ASSERT_TRUE(loaded.ok());
    // The two counts tell the candidates apart: the older folder would have failed with the
    // missing entry point, and the system's copy would have shown up in its own count.
    EXPECT_EQ(newer.open_sessions(), 1);
    EXPECT_EQ(system.open_sessions(), 0);
    EXPECT_EQ(platform::win32::device_keys_open(), 0);
}

// A runtime that loads but opens a session on no adapter is let go for the next candidate; when
// none opens one, the last refusal is answered with every candidate tried.
TEST(OneVplLibrary, ALibraryWhoseEveryAdapterRefusesIsLetGoForTheNext) {
    fakes::FakeMfxRuntime older(TAVRINEL_FAKE_MFX);
    fakes::FakeMfxRuntime newer(TAVRINEL_FAKE_MFX_GEN);
    // With -1 no adapter is the matching one, so each MFXInitEx is refused although the library
    // itself loads with all its entry points.
    newer.intel_adapter(-1);
    {
        auto loaded = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
        ASSERT_TRUE(loaded.ok()) << loaded.error().message();
        EXPECT_EQ(older.open_sessions(), 1);
        EXPECT_EQ(newer.open_sessions(), 0);
        // The whole call list is compared, so it also shows that nothing but the four attempts was
        // made on a runtime that never gave a session.
        EXPECT_EQ(newer.calls(), std::vector<std::string>(4, "MFXInitEx")) << "each adapter once";
    }
    older.intel_adapter(-1);
    const auto refused = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
    ASSERT_FALSE(refused.ok());
    // Once a library has loaded and refused, the answer is its status rather than "not found": a
    // caller can then tell a machine without a runtime from one whose adapters refuse.
    EXPECT_EQ(refused.error(), OneVplError::call_failed("MFXInitEx", MFX_ERR_UNSUPPORTED));
    EXPECT_EQ(refused.error().tried(), "libmfx64-gen.dll, libmfxhw64.dll");
    // Covers both runtimes, as neither may keep a session from a search that ended in refusal.
    EXPECT_EQ(older.open_sessions() + newer.open_sessions(), 0);

    // Through the encoder the failing call and its status come along.
    const auto opened = QuickSyncEncoder::open(memory_config());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), Kind::BackendFailure);
    EXPECT_EQ(opened.error().step(), "MFXInitEx");
    // The status passes through the encoder's own error unchanged, as its native code.
    EXPECT_EQ(opened.error().native_code(), MFX_ERR_UNSUPPORTED);
}

// Each way the runtime can be missing keeps its cause on the way out of the encoder: the call that
// failed, with its code where the system gives one (Linux's dlopen gives none).
TEST(QuickSyncEncoderOpen, AFailedOpenKeepsItsCause) {
    {
        // Nothing is installed and no folder is set, so this fails at loading, before any call
        // into a runtime. The step names the loader call.
        const auto opened = QuickSyncEncoder::open(memory_config());
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind(), Kind::BackendFailure);
        EXPECT_EQ(opened.error().step(), "LoadLibraryExW");
        EXPECT_EQ(opened.error().native_code(), std::nullopt);
    }
    SearchPath variable(folder_of(TAVRINEL_FAKE_MFX_INCOMPLETE));
    const auto opened = QuickSyncEncoder::open(memory_config());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), Kind::BackendFailure);
    // Here the library loads and the step is the entry point that could not be resolved. No call
    // was made, so there is no status to report.
    EXPECT_EQ(opened.error().step(), "MFXVideoCORE_SetHandle");
    EXPECT_EQ(opened.error().native_code(), std::nullopt);
}

TEST(OneVplLibrary, TheNewerRuntimeIsPreferredWhereBothAreInstalled) {
    fakes::FakeMfxRuntime older(TAVRINEL_FAKE_MFX);
    // The older runtime stays installed in both passes; only the presence of the newer one changes
    // the choice.
    for (const bool newer_installed : {false, true}) {
        std::optional<fakes::FakeMfxRuntime> newer;
        if (newer_installed) newer.emplace(TAVRINEL_FAKE_MFX_GEN);
        auto loaded = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
        ASSERT_TRUE(loaded.ok()) << newer_installed;
        EXPECT_EQ(older.open_sessions(), newer_installed ? 0 : 1);
        if (newer) {
            EXPECT_EQ(newer->open_sessions(), 1);
        }
    }
}

TEST(OneVplLibrary, FailingCallsNameThemselvesAndWarningsAreSuccess) {
    fakes::FakeMfxRuntime runtime(TAVRINEL_FAKE_MFX);
    // One forced failure is enough to refuse the whole open, because the remaining adapters refuse
    // by themselves. It is used up by that open, so the next one succeeds.
    runtime.fail("MFXInitEx", MFX_ERR_UNSUPPORTED, 1);
    const auto refused = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "oneVPL call MFXInitEx failed: mfxStatus -3");
    auto loaded = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
    ASSERT_TRUE(loaded.ok());
    mfxVideoParam params{};
    params.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    params.mfx.CodecId = MFX_CODEC_AV1;
    params.mfx.CodecLevel = 24;  // no such AV1 level
    params.mfx.FrameInfo.FourCC = MFX_FOURCC_NV12;
    params.mfx.FrameInfo.Width = params.mfx.FrameInfo.CropW = 64;
    params.mfx.FrameInfo.Height = params.mfx.FrameInfo.CropH = 64;
    params.mfx.FrameInfo.FrameRateExtN = params.mfx.FrameInfo.FrameRateExtD = 1;
    // A positive mfxStatus is a warning: the runtime did the work and changed something. The query
    // writes the corrected values back into params, which is why the level is read from there
    // afterwards.
    ASSERT_TRUE(loaded.value().encode_query(params).ok()) << "MFX_WRN_INCOMPATIBLE_VIDEO_PARAM";
    EXPECT_EQ(params.mfx.CodecLevel, 0) << "the corrected parameters are kept";
    EXPECT_EQ(loaded.value().query_version().value().Major, 1);
}

// BufferSizeInKB as the runtime settles it at Init for each codec, answered by GetVideoParam, and
// EncodeFrameAsync refusing a bitstream with less room behind its data.
TEST(OneVplLibrary, TheRuntimeSettlesItsBitstreamSizePerCodecAndWantsThatMuchRoom) {
    struct Case {
        const char* name;
        mfxU32 codec;
        mfxU16 width, height, crop_height;
        mfxU32 rate_n, rate_d;
        mfxU16 method, target, asked;
        std::uint32_t kb;
    };
    // A kilobyte is 1000 bytes here. H.264 CQP: 1920 x 1088 is 8160 macroblocks, times 400 is
    // 3264000 bytes, so 3264. HEVC CQP: 1920 x 1080 x 3/2 is 3110400, so 3110. CBR at 4000 kbps
    // and 30000/1001 pictures a second averages 16683 bytes a picture: H.264 takes 2 x 16 + 1 =
    // 33, HEVC 2 x 17 + 1 = 35.
    const Case cases[] = {
        // Constant QP: 400 bytes a macroblock for H.264, the raw picture for HEVC (coded size
        // aligned to 8) and AV1 (crop size).
        {"H.264 CQP", MFX_CODEC_AVC, 1920, 1088, 1080, 30, 1, MFX_RATECONTROL_CQP, 0, 0, 3264},
        {"HEVC CQP", MFX_CODEC_HEVC, 1920, 1088, 1080, 30, 1, MFX_RATECONTROL_CQP, 0, 0, 3110},
        {"AV1 CQP", MFX_CODEC_AV1, 1280, 720, 720, 30, 1, MFX_RATECONTROL_CQP, 0, 0, 1382},
        {"HEVC CQP, more asked", MFX_CODEC_HEVC, 1920, 1088, 1080, 30, 1, MFX_RATECONTROL_CQP, 0, 5000, 5000},
        // A rate: at least two average pictures and a kilobyte (H.264 rounds the average down,
        // HEVC and AV1 up), else what was asked.
        {"H.264 CBR, little asked", MFX_CODEC_AVC, 64, 48, 48, 30000, 1001, MFX_RATECONTROL_CBR, 4000, 10, 33},
        {"HEVC CBR, little asked", MFX_CODEC_HEVC, 64, 48, 48, 30000, 1001, MFX_RATECONTROL_CBR, 4000, 10, 35},
        {"AV1 CBR, little asked", MFX_CODEC_AV1, 64, 48, 48, 30, 1, MFX_RATECONTROL_CBR, 4000, 10, 35},
        {"AV1 CBR, more asked", MFX_CODEC_AV1, 64, 48, 48, 30, 1, MFX_RATECONTROL_CBR, 4000, 1000, 1000},
    };
    fakes::FakeMfxRuntime runtime(TAVRINEL_FAKE_MFX);
    for (const Case& c : cases) {
        // A new session for each row, so that no row starts from parameters an earlier Init
        // settled.
        auto loaded = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
        ASSERT_TRUE(loaded.ok());
        OneVplLibrary& library = loaded.value();
        mfxVideoParam params{};
        params.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
        params.mfx.CodecId = c.codec;
        mfxFrameInfo& f = params.mfx.FrameInfo;
        f.FourCC = MFX_FOURCC_NV12;
        f.Width = f.CropW = c.width;
        f.Height = c.height;
        // Coded and visible height are set apart because the codecs size the buffer from different
        // ones; with 1088 and 1080 a mix-up would show in the result.
        f.CropH = c.crop_height;
        f.FrameRateExtN = c.rate_n;
        f.FrameRateExtD = c.rate_d;
        params.mfx.RateControlMethod = c.method;
        params.mfx.TargetKbps = params.mfx.MaxKbps = c.target;
        params.mfx.BufferSizeInKB = c.asked;
        ASSERT_TRUE(library.encode_init(params).ok()) << c.name;
        // Init is not asked for the settled size directly. It has to be read back afterwards, and
        // this is the number a caller must allocate by.
        const auto working = library.encode_video_param();
        ASSERT_TRUE(working.ok()) << c.name;
        EXPECT_EQ(working.value().mfx.BufferSizeInKB, c.kb) << c.name;
        // With a multiplier of 1 the size above is in plain kilobytes and needs no scaling.
        EXPECT_EQ(working.value().mfx.BRCParamMultiplier, 1) << c.name;
        // A drain is checked for room before anything else: short of it by one byte, then enough.
        std::vector<mfxU8> bytes(std::size_t{c.kb} * 1000 + 7);
        mfxBitstream bitstream{};
        bitstream.Data = bytes.data();
        // Offset 4 and length 3 put the first free byte at 7. The buffer is 7 bytes longer than
        // the settled size, so the room behind the data is exactly that size with the full
        // MaxLength and one byte less with the first one.
        bitstream.DataOffset = 4;
        bitstream.DataLength = 3;
        bitstream.MaxLength = static_cast<mfxU32>(bytes.size() - 1);
        EXPECT_EQ(library.encode_frame_async(nullptr, bitstream).first, MFX_ERR_NOT_ENOUGH_BUFFER) << c.name;
        bitstream.MaxLength = static_cast<mfxU32>(bytes.size());
        // The null surface asks for a drain. Once there is room, the runtime answers that it has
        // no more data, since no picture was ever given to it.
        EXPECT_EQ(library.encode_frame_async(nullptr, bitstream).first, MFX_ERR_MORE_DATA) << c.name;
        ASSERT_TRUE(library.encode_close().ok());
    }
}

class QuickSyncEncoderTest : public ::testing::Test {
protected:
    // Shared by all encoders a test opens, so its recorded calls run on from one encoder to the
    // next. Encoders are locals of the test body and therefore close before it goes.
    fakes::FakeMfxRuntime runtime{TAVRINEL_FAKE_MFX};
    tavrinel::testing::TestClock clock;

    // Throws because the fatal assertions of gtest work only in functions returning void. The
    // exception fails the test with the encoder's own message. The fixture's clock goes in, so the
    // waits of the encoder can be counted.
    QuickSyncEncoder open(const VideoEncodeConfig& config) {
        auto opened = QuickSyncEncoder::open(config, clock);
        if (!opened.ok()) throw std::runtime_error("open failed: " + opened.error().message());
        return std::move(opened).value();
    }
};

TEST(QuickSyncEncoderOpen, ConfigurationChecksInOrder) {
    // Without the fixture no runtime is installed. The valid configuration in the last row
    // therefore fails at loading, and the other rows answer another kind because their check comes
    // before it. The row with a wrong format and a zero width breaks two rules and shows which is
    // looked at first.
    const testing::OpenCase cases[] = {
        {"vp9", [](VideoEncodeConfig& c) { c.codec = Codec::Vp9; }, Kind::Unsupported},
        {"caller's device", [](VideoEncodeConfig& c) { c.cpu_upload = 0; }, Kind::Unsupported},
        {"format before size", [](VideoEncodeConfig& c) { c.input_format = PixelFormat::Bgra; c.width = 0; }, Kind::Unsupported},
        {"odd width", [](VideoEncodeConfig& c) { c.width = 63; }, Kind::InvalidInput},
        {"width 65536", [](VideoEncodeConfig& c) { c.width = 65536; }, Kind::InvalidInput},
        {"odd height", [](VideoEncodeConfig& c) { c.height = 47; }, Kind::InvalidInput},
        {"zero time base", [](VideoEncodeConfig& c) { c.time_base_den = 0; }, Kind::InvalidInput},
        {"no runtime", [](VideoEncodeConfig&) {}, Kind::BackendFailure},
    };
    testing::expect_open_failures(cases, [](const VideoEncodeConfig& c) { return QuickSyncEncoder::open(c); });
}

TEST_F(QuickSyncEncoderTest, OpenGivesTheRuntimeTheDocumentedParameters) {
    struct Case {
        std::uint32_t bitrate;
        mfxU16 method, target, delay, buffer;  // target: kbps under CBR; delay and buffer: kilobytes
    };
    // One second of data before the first picture, a buffer of two seconds.
    const Case cases[] = {{4'000'000, MFX_RATECONTROL_CBR, 4000, 500, 1000},
                          {40'000'000, MFX_RATECONTROL_CBR, 40000, 5000, 10000},
                          {500, MFX_RATECONTROL_CBR, 1, 1, 1},
                          {0, MFX_RATECONTROL_CQP, 26, 0, 0}};
    // Each pass opens one encoder on the same runtime, so the Init of pass n is record n.
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        VideoEncodeConfig config = memory_config(Codec::Hevc);
        config.width = 1920;
        config.height = 1080;
        config.bitrate = c.bitrate;
        config.time_base_num = 1001;
        config.time_base_den = 30000;
        { auto encoder = open(config); }
        mfxVideoParam p{};
        ASSERT_TRUE(runtime.recorded("MFXVideoENCODE_Init", p, index++));
        EXPECT_EQ(p.mfx.FrameInfo.Width, 1920);
        // The coded height is raised to a multiple of 16, from 1080 to 1088, and the crop keeps
        // the visible 1080 lines.
        EXPECT_EQ(p.mfx.FrameInfo.Height, 1088);
        EXPECT_EQ(p.mfx.FrameInfo.CropW, 1920);
        EXPECT_EQ(p.mfx.FrameInfo.CropH, 1080);
        // The time base is the length of one tick, so the frame rate is its inverse: 1001/30000 s
        // becomes 30000/1001 pictures a second.
        EXPECT_EQ(p.mfx.FrameInfo.FrameRateExtN, 30000u);
        EXPECT_EQ(p.mfx.FrameInfo.FrameRateExtD, 1001u);
        EXPECT_EQ(p.mfx.CodecId, static_cast<mfxU32>(MFX_CODEC_HEVC));
        EXPECT_EQ(p.mfx.CodecProfile, MFX_PROFILE_HEVC_MAIN);
        EXPECT_EQ(p.mfx.GopPicSize, 30);
        // A distance of 1 means no B pictures, so pictures leave in the order they came and dts
        // can equal pts.
        EXPECT_EQ(p.mfx.GopRefDist, 1);
        EXPECT_EQ(p.mfx.IdrInterval, 1) << "every HEVC I picture an IDR";
        EXPECT_EQ(p.AsyncDepth, 1);
        EXPECT_EQ(p.mfx.RateControlMethod, c.method) << c.bitrate;
        // At 4000000 bit/s one second is 500 kilobytes, hence a delay of 500 and a buffer of 1000.
        // At 500 bit/s each value would come to less than one unit, and 1 is the least that is
        // sent.
        EXPECT_EQ(p.mfx.BufferSizeInKB, c.buffer) << c.bitrate;
        if (c.bitrate == 0) {
            // A bitrate of 0 selects constant quality, where no rate applies and the three
            // quantisers are given instead.
            EXPECT_EQ(p.mfx.QPI, 26);
            EXPECT_EQ(p.mfx.QPP, 28);
            EXPECT_EQ(p.mfx.QPB, 30);
        } else {
            EXPECT_EQ(p.mfx.TargetKbps, c.target) << c.bitrate;
            EXPECT_EQ(p.mfx.MaxKbps, c.target) << c.bitrate;
            EXPECT_EQ(p.mfx.InitialDelayInKB, c.delay) << c.bitrate;
        }
    }
}

TEST_F(QuickSyncEncoderTest, AClockTimeBaseReachesTheRateControllerAsTheAssumedFrameRate) {
    VideoEncodeConfig config = memory_config(Codec::H264);
    config.time_base_num = 1;
    config.time_base_den = 90000;
    { auto encoder = open(config); }
    mfxVideoParam p{};
    ASSERT_TRUE(runtime.recorded("MFXVideoENCODE_Init", p));
    // Inverting 1/90000 would claim 90000 pictures a second and leave almost no bits for each one.
    // A tick that short is taken for a clock rather than a picture length, and 60 is assumed.
    EXPECT_EQ(p.mfx.FrameInfo.FrameRateExtN, 60u);
    EXPECT_EQ(p.mfx.FrameInfo.FrameRateExtD, 1u);
}

TEST_F(QuickSyncEncoderTest, EveryFailingStepOfOpenLeavesNoSession) {
    const std::tuple<const char*, mfxStatus, Kind> cases[] = {
        {"MFXInitEx", MFX_ERR_UNSUPPORTED, Kind::BackendFailure},
        {"MFXVideoENCODE_Query", MFX_ERR_UNSUPPORTED, Kind::Unsupported},
        {"MFXVideoENCODE_Init", MFX_ERR_DEVICE_LOST, Kind::BackendFailure},
        {"MFXVideoENCODE_GetVideoParam", MFX_ERR_DEVICE_LOST, Kind::BackendFailure},
    };
    // Ordered as open makes the calls, so each row has more to undo than the one before. Only a
    // refused query means that the configuration is unsupported; the other failures are the
    // backend's.
    for (const auto& [entry, status, kind] : cases) {
        // Forced once only, so a row does not disturb the next although all use the same runtime.
        runtime.fail(entry, status, 1);
        const auto opened = QuickSyncEncoder::open(memory_config());
        ASSERT_FALSE(opened.ok()) << entry;
        EXPECT_EQ(opened.error().kind(), kind) << entry;
        EXPECT_EQ(runtime.open_sessions(), 0) << entry;
        // Matters most for GetVideoParam, which fails after Init has succeeded: the encoder must
        // be closed as well as the session.
        EXPECT_EQ(runtime.unclosed_encoders(), 0) << entry;
    }
}

TEST_F(QuickSyncEncoderTest, FramesGoIntoThePaddedSurfaceWithTheirTimeStamps) {
    VideoEncodeConfig config = memory_config();
    config.width = 50;
    config.height = 38;  // a 64 x 48 surface
    auto encoder = open(config);
    runtime.add_output({1, 2, 3}, MFX_FRAMETYPE_IDR | MFX_FRAMETYPE_I);
    for (const std::int64_t pts : {-2, 3}) {
        // The source is packed tightly: 50 bytes a row, 38 luma rows and 19 chroma rows, 2850
        // bytes in all.
        const VideoFrame frame = nv12_frame(pts, 50 * 38 * 3 / 2, 50, 38);
        ASSERT_TRUE(encoder.encode(frame).ok());
    }
    const auto second = runtime.surface_bytes(1, 64 * 48 * 3 / 2);
    const VideoFrame sent = nv12_frame(3, 50 * 38 * 3 / 2, 50, 38);
    const std::uint8_t* source = sent.bytes()->data();
    ASSERT_EQ(second.size(), 64u * 48 * 3 / 2);
    // Luma row y starts at 50y in the frame and at 64y in the surface. One copy of the whole plane
    // would be right for row 0 only and would slant the rest.
    for (std::size_t y = 0; y < 38; ++y) {
        ASSERT_TRUE(std::equal(source + y * 50, source + y * 50 + 50, second.begin() + static_cast<std::ptrdiff_t>(y * 64))) << y;
    }
    // The 19 rows hold interleaved U and V, so each is as wide as a luma row. They start at 50 x
    // 38 = 1900 in the frame but at 64 x 48 = 3072 in the surface, behind the padded luma rows and
    // not behind the 38 visible ones.
    for (std::size_t y = 0; y < 19; ++y) {
        const auto* row = source + 50 * 38 + y * 50;
        ASSERT_TRUE(std::equal(row, row + 50, second.begin() + static_cast<std::ptrdiff_t>(64 * 48 + y * 64))) << y;
    }
    mfxFrameSurface1 surface{};
    ASSERT_TRUE(runtime.recorded("MFXVideoENCODE_EncodeFrameAsync", surface, 0));
    // The runtime's time stamp is unsigned, so -2 would otherwise wrap round to an enormous time.
    EXPECT_EQ(surface.Data.TimeStamp, 0u) << "a negative pts goes to the runtime as 0";
    ASSERT_TRUE(runtime.recorded("MFXVideoENCODE_EncodeFrameAsync", surface, 1));
    EXPECT_EQ(surface.Data.TimeStamp, 9000u) << "3 / 30 s in the 90 kHz clock";
    EXPECT_EQ(surface.Data.PitchLow, 64);
    const auto first = encoder.poll_packet().value();
    const auto next = encoder.poll_packet().value();
    ASSERT_TRUE(first && next);
    EXPECT_EQ(first->pts, -2) << "the frame's own pts, not the runtime's 0";
    EXPECT_EQ(next->pts, 3);
    // No picture is reordered, so decoding and presentation times agree.
    EXPECT_EQ(next->dts, 3);
    EXPECT_EQ(next->payload.span().size(), 3u);
}

// A runtime that raises the frame size at Query gets surfaces of the size Init took, holding the
// picture at the pitch and rows of that size.
TEST_F(QuickSyncEncoderTest, SurfacesTakeTheFrameSizeAsTheRuntimeCorrectedIt) {
    // Query now raises both sizes to multiples of 32: the width of 64 already is one, the height
    // goes from 48 to 64.
    runtime.query_align(32);
    VideoEncodeConfig config = memory_config();
    config.width = 50;
    config.height = 38;  // 64 x 48, raised to 64 x 64
    auto encoder = open(config);
    const VideoFrame frame = nv12_frame(0, 50 * 38 * 3 / 2, 50, 38);
    // Two pictures, so that the checks below, which read the second, also cover a surface after
    // the first.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(encoder.encode(frame).ok()) << i;
    mfxVideoParam init{};
    ASSERT_TRUE(runtime.recorded("MFXVideoENCODE_Init", init));
    EXPECT_EQ(init.mfx.FrameInfo.Height, 64);
    mfxFrameSurface1 surface{};
    ASSERT_TRUE(runtime.recorded("MFXVideoENCODE_EncodeFrameAsync", surface, 1));
    EXPECT_EQ(surface.Info.Width, 64);
    EXPECT_EQ(surface.Info.Height, 64);
    // Only the coded size grows; the picture's own 38 lines stay as the crop.
    EXPECT_EQ(surface.Info.CropH, 38);
    const auto bytes = runtime.surface_bytes(1, 64 * 64 * 3 / 2);
    ASSERT_EQ(bytes.size(), 64u * 64 * 3 / 2);
    const std::uint8_t* chroma = frame.bytes()->data() + 50 * 38;
    // With 64 rows of luma the chroma starts at 64 x 64 = 4096. Laid out for the 48 rows first
    // asked for, it would sit at 3072 and the runtime would read it as luma.
    EXPECT_TRUE(std::equal(chroma, chroma + 50, bytes.begin() + 64 * 64)) << "the chroma plane after 64 rows";
    EXPECT_TRUE(encoder.poll_packet().value());
}

TEST_F(QuickSyncEncoderTest, TheSessionIsVersion1OnTheFirstHardwareAdapterThatIsIntels) {
    // The order in which open must try the adapters.
    const std::vector<mfxIMPL> tried{MFX_IMPL_HARDWARE, MFX_IMPL_HARDWARE2, MFX_IMPL_HARDWARE3, MFX_IMPL_HARDWARE4};
    // The last pass names an adapter beyond the four that can be asked for, so open gives up.
    for (int adapter = 0; adapter < 5; ++adapter) {
        fakes::FakeMfxRuntime fresh(TAVRINEL_FAKE_MFX);
        fresh.intel_adapter(adapter);
        const auto opened = QuickSyncEncoder::open(memory_config(), clock);
        EXPECT_EQ(opened.ok(), adapter < 4) << adapter;
        // The matching adapter ends the search: adapter 2 is reached on the third call. Where none
        // matches, all four are asked.
        const std::size_t calls = adapter < 4 ? std::size_t(adapter) + 1 : 4;
        for (std::uint32_t i = 0; i < calls; ++i) {
            mfxInitParam init{};
            ASSERT_TRUE(fresh.recorded("MFXInitEx", init, i)) << adapter;
            EXPECT_EQ(init.Implementation, tried[i] | MFX_IMPL_VIA_D3D11) << adapter << ": through Direct3D 11";
            EXPECT_EQ(init.Version.Major, 1) << adapter;
            EXPECT_EQ(init.Version.Minor, 0) << adapter;
        }
        mfxInitParam extra{};
        EXPECT_FALSE(fresh.recorded("MFXInitEx", extra, static_cast<std::uint32_t>(calls))) << "no adapter tried twice";
    }
}

TEST_F(QuickSyncEncoderTest, TheBitstreamHoldsWhatTheRuntimeAsksForAtEverySize) {
    // Whatever the runtime settled on (see TheRuntimeSettlesItsBitstreamSizePerCodecAndWantsThatMuchRoom)
    // is there for every codec, constant QP or a rate.
    const std::tuple<Codec, std::uint32_t, std::uint32_t, std::uint32_t> cases[] = {
        {Codec::H264, 64, 48, 0}, {Codec::H264, 320, 240, 0}, {Codec::Hevc, 1920, 1080, 0},
        {Codec::Av1, 1280, 720, 0}, {Codec::H264, 1920, 1080, 8'000'000}};
    for (const auto& [codec, width, height, bitrate] : cases) {
        VideoEncodeConfig config = memory_config(codec);
        config.width = width;
        config.height = height;
        config.bitrate = bitrate;
        auto encoder = open(config);
        const VideoFrame frame = nv12_frame(0, std::size_t{width} * height * 3 / 2, width, height);
        ASSERT_TRUE(encoder.encode(frame).ok()) << width << "x" << height;
        // A successful encode does not yet prove that a picture came out, so the packet is looked
        // for too.
        EXPECT_TRUE(encoder.poll_packet().value().has_value()) << width << "x" << height;
    }
}

TEST_F(QuickSyncEncoderTest, APictureThatComesWithAWarningIsKept) {
    auto encoder = open(memory_config());
    runtime.add_output({1, 2}, MFX_FRAMETYPE_IDR | MFX_FRAMETYPE_I);
    runtime.add_output({3}, MFX_FRAMETYPE_P);
    // The warning comes with a finished picture. Taking every status other than zero for a failure
    // would drop that picture.
    runtime.warn_frames(MFX_WRN_INCOMPATIBLE_VIDEO_PARAM, 1);
    for (const std::int64_t pts : {0, 1}) ASSERT_TRUE(encoder.encode(nv12_frame(pts)).ok());
    const auto first = encoder.poll_packet().value();
    const auto second = encoder.poll_packet().value();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::vector<std::uint8_t>(first->payload.span().begin(), first->payload.span().end()), (std::vector<std::uint8_t>{1, 2}));
    // Both pictures go through the encoder's bitstream. If its length were not reset after the
    // first, this payload would be 1, 2, 3.
    EXPECT_EQ(std::vector<std::uint8_t>(second->payload.span().begin(), second->payload.span().end()), std::vector<std::uint8_t>{3})
        << "nothing of the first picture left in the bitstream";
    EXPECT_EQ(second->pts, 1);
}

TEST_F(QuickSyncEncoderTest, EveryIntraPictureIsAKeyframe) {
    for (const Codec codec : {Codec::H264, Codec::Hevc, Codec::Av1}) {
        fakes::FakeMfxRuntime fresh(TAVRINEL_FAKE_MFX);
        auto encoder = open(memory_config(codec));
        std::vector<std::int64_t> keyframes;
        // With 30 pictures to a group, 61 is the fewest that reaches the third keyframe at 60.
        for (std::int64_t pts = 0; pts < 61; ++pts) {
            ASSERT_TRUE(encoder.encode(nv12_frame(pts)).ok());
            if (encoder.poll_packet().value()->keyframe) keyframes.push_back(pts);
        }
        EXPECT_EQ(keyframes, (std::vector<std::int64_t>{0, 30, 60})) << static_cast<int>(codec);
    }
}

TEST_F(QuickSyncEncoderTest, PacketsCarryTheFramesOwnPtsInEveryTimeBase) {
    // The 90 kHz clock cannot give every pts back. In a time base of 1/1000000, pts 0 and 1 are 0
    // and 0.09 ticks, so both fall on the same tick. The packets must therefore take the pts kept
    // from the frame, not one computed back from the runtime's time stamp.
    const std::tuple<std::uint64_t, std::uint32_t, std::vector<std::int64_t>> cases[] = {
        {1, 30, {-2, 0, 1, 7}}, {1, 48'000, {0, 1, 2, 47'999, 1'000'001}}, {1, 1'000'000, {0, 1, 11, 33'333}},
        {1001, 30'000, {0, 1, 2, 3}}};
    for (const auto& [num, den, stamps] : cases) {
        VideoEncodeConfig config = memory_config();
        config.time_base_num = num;
        config.time_base_den = den;
        auto encoder = open(config);
        for (const std::int64_t pts : stamps) {
            ASSERT_TRUE(encoder.encode(nv12_frame(pts)).ok());
            // Polled after each encode, so a pts given to the wrong picture shows at once.
            EXPECT_EQ(encoder.poll_packet().value()->pts, pts) << num << "/" << den;
        }
    }
}

TEST_F(QuickSyncEncoderTest, SurfacesTheRuntimeHoldsStayUnchangedUntilItHasEncodedThem) {
    // The runtime keeps two pictures back, so their surfaces are still in use while later frames
    // are written. Reusing one too early would put a later picture where an earlier one is
    // expected.
    runtime.hold_frames(2);
    auto encoder = open(memory_config());
    for (std::int64_t pts = 0; pts < 5; ++pts) ASSERT_TRUE(encoder.encode(nv12_frame(pts)).ok());
    // The pictures still held come out only through the drain, and without it the loop below would
    // run out of packets.
    ASSERT_TRUE(encoder.finish().ok());
    for (std::int64_t pts = 0; pts < 5; ++pts) {
        const auto packet = encoder.poll_packet().value();
        ASSERT_TRUE(packet) << pts;
        EXPECT_EQ(packet->pts, pts);
        const auto read = runtime.surface_bytes(static_cast<std::uint32_t>(pts), testing::kNv12Size);
        // The frame is built again from its pts to have the expected bytes, as the one passed to
        // encode was a temporary.
        const VideoFrame sent = nv12_frame(pts);
        EXPECT_TRUE(std::equal(read.begin(), read.end(), sent.bytes()->data())) << "picture " << pts;
    }
}

TEST_F(QuickSyncEncoderTest, OnlyTheIdrBitMakesAKeyframe) {
    auto encoder = open(memory_config());
    runtime.add_output({1}, MFX_FRAMETYPE_IDR | MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF);
    runtime.add_output({2}, MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF);
    runtime.add_output({3}, MFX_FRAMETYPE_P);
    for (const bool expected : {true, false, false}) {
        ASSERT_TRUE(encoder.encode(nv12_frame(0)).ok());
        EXPECT_EQ(encoder.poll_packet().value()->keyframe, expected);
    }
}

TEST_F(QuickSyncEncoderTest, ABusyOrLostDeviceFailsTheFrameItDidNotTakeOnly) {
    auto encoder = open(memory_config());
    // Three busy answers, then the frame is taken: one sleep follows each refusal and the caller
    // sees plain success.
    runtime.fail("MFXVideoENCODE_EncodeFrameAsync", MFX_WRN_DEVICE_BUSY, 3);
    ASSERT_TRUE(encoder.encode(nv12_frame(0)).ok());
    EXPECT_EQ(clock.sleep_count(), 3u);
    // Without a count the failure stands until the next fail call for this entry replaces it, so
    // the encoder has to give up by itself. It does so after 50 sleeps.
    runtime.fail("MFXVideoENCODE_EncodeFrameAsync", MFX_WRN_DEVICE_BUSY);
    const auto busy = encoder.encode(nv12_frame(1));
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().kind(), Kind::BackendFailure);
    EXPECT_EQ(clock.sleep_count(), 3u + 50u);
    EXPECT_EQ(clock.sleeps().back(), std::chrono::milliseconds(2));
    // A lost device is answered at once with its own status; waiting would not bring it back.
    runtime.fail("MFXVideoENCODE_EncodeFrameAsync", MFX_ERR_DEVICE_LOST, 1);
    EXPECT_EQ(encoder.encode(nv12_frame(2)).error().native_code(), MFX_ERR_DEVICE_LOST);
    // A frame the runtime took whose picture cannot be waited for: that encode answers Ok, and the
    // next one waits again and answers the failure while it stands, without taking its frame.
    runtime.fail("MFXVideoCORE_SyncOperation", MFX_ERR_DEVICE_LOST, 2);
    ASSERT_TRUE(encoder.encode(nv12_frame(3)).ok());
    const auto lost = encoder.encode(nv12_frame(4));
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error().step(), "MFXVideoCORE_SyncOperation");
    EXPECT_EQ(lost.error().native_code(), MFX_ERR_DEVICE_LOST);
    // Both forced failures are used up, one by the encode of frame 3 and one by the refused frame
    // 4. This call first collects picture 3 and then takes frame 4, which the caller can send
    // again because it had not been taken.
    ASSERT_TRUE(encoder.encode(nv12_frame(4)).ok());
    std::vector<std::int64_t> pts;
    while (auto packet = encoder.poll_packet().value()) pts.push_back(packet->pts);
    // Frames 1 and 2 were refused before the runtime had them, so they leave no packet and no gap
    // that shifts the later time stamps.
    EXPECT_EQ(pts, (std::vector<std::int64_t>{0, 3, 4}));
}

TEST_F(QuickSyncEncoderTest, BadFramesAreRefusedAndTheEncoderStaysUsable) {
    auto encoder = open(memory_config());
    EXPECT_EQ(encoder.encode(testing::texture_frame(nullptr, 0)).error().kind(), Kind::Unsupported);
    // One byte short of a full picture: copying the rows would read past its end.
    EXPECT_EQ(encoder.encode(nv12_frame(0, testing::kNv12Size - 1)).error().kind(), Kind::InvalidInput);
    // The buffer is complete for 80 x 48, so the length is right and the refusal comes from the
    // picture size.
    EXPECT_EQ(encoder.encode(nv12_frame(0, 80 * 48 * 3 / 2, 80, 48)).error().kind(), Kind::InvalidInput);
    // The refusals above must leave nothing behind that blocks a good frame.
    EXPECT_TRUE(encoder.encode(nv12_frame(0)).ok());
}

TEST_F(QuickSyncEncoderTest, FinishDrainsOnceAndADrainWithoutDataEndsIt) {
    {
        auto encoder = open(memory_config());
        ASSERT_TRUE(encoder.finish().ok());
        // A second finish after a good one answers success without asking the runtime again; the
        // single drain counted below depends on that.
        ASSERT_TRUE(encoder.finish().ok());
        EXPECT_EQ(encoder.encode(nv12_frame(0)).error().kind(), Kind::Closed);
    }
    // Read after the block, so that the calls made by the encoder's destructor are in the list.
    const auto calls = runtime.calls();
    // The frame sent after finish is refused before it reaches the runtime, otherwise it would be
    // counted here too.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "MFXVideoENCODE_EncodeFrameAsync"), 1) << "one drain call";
    const std::vector<std::string> tail(calls.end() - 2, calls.end());
    // The encoder lives inside the session, so it has to be closed first.
    EXPECT_EQ(tail, (std::vector<std::string>{"MFXVideoENCODE_Close", "MFXClose"}));
    EXPECT_EQ(runtime.unclosed_encoders(), 0);
    EXPECT_EQ(runtime.open_sessions(), 0);

    // A runtime answering every drain with a finished sync point and no data.
    runtime.empty_drains(0xFFFFFFFFu);
    auto encoder = open(memory_config());
    EXPECT_TRUE(encoder.finish().ok());
}

// A picture the runtime holds is not given up by a finish whose drain failed: the next finish
// drains again.
TEST_F(QuickSyncEncoderTest, AFinishWhoseDrainFailedIsDoneAgainByTheNext) {
    auto encoder = open(memory_config());
    runtime.hold_frames(1);
    ASSERT_TRUE(encoder.encode(nv12_frame(0)).ok());
    EXPECT_FALSE(encoder.poll_packet().value()) << "held";
    runtime.fail("MFXVideoENCODE_EncodeFrameAsync", MFX_ERR_DEVICE_LOST, 1);
    EXPECT_EQ(encoder.finish().error().native_code(), MFX_ERR_DEVICE_LOST);
    // The failed finish has still closed the encoder to new frames; only the drain may be
    // repeated.
    EXPECT_EQ(encoder.encode(nv12_frame(1)).error().kind(), Kind::Closed);
    // Must drain again instead of remembering that finish was already called, or the held picture
    // would be lost.
    ASSERT_TRUE(encoder.finish().ok());
    const auto held = encoder.poll_packet();
    ASSERT_TRUE(held.ok() && held.value());
    EXPECT_EQ(held.value()->pts, 0);
}

TEST_F(QuickSyncEncoderTest, ThroughTheAutomaticEncoderItsPacketsMakeAFragmentedMp4ThatFfmpegDecodes) {
    for (const auto& [codec, fixture, name] :
         {std::tuple{Codec::H264, "nvenc_ippp_64x64.h264", "h264"}, std::tuple{Codec::Hevc, "nvenc_ippp_64x64.hevc", "hevc"}}) {
        fakes::FakeMfxRuntime fresh(TAVRINEL_FAKE_MFX);
        for (const auto& [bytes, key] : testing::fixture_access_units(fixture)) {
            fresh.add_output(bytes, key ? mfxU16(MFX_FRAMETYPE_IDR | MFX_FRAMETYPE_I) : mfxU16(MFX_FRAMETYPE_P));
        }
        AutoVideoEncodeConfig config;
        config.time_base_num = 1;
        config.time_base_den = 30;
        config.width = 64;
        config.height = 64;
        config.codec = codec;
        // Asks for this backend by name, and the debug text below confirms that no other was
        // taken.
        config.preference = BackendPreference::QuickSync;
        auto opened = AutoVideoEncoder::open(config);
        ASSERT_TRUE(opened.ok()) << name;
        EXPECT_EQ(opened.value().debug_text(), "AutoVideoEncoder { path: CpuUpload, backend: QuickSync }");
        for (std::int64_t pts = 0; pts < 8; ++pts) {
            ASSERT_TRUE(opened.value().encode(nv12_frame(pts, 64 * 64 * 3 / 2, 64, 64)).ok());
        }
        // Ends the stream before the packets are collected, so that a picture still inside the
        // encoder is counted among the eight.
        ASSERT_TRUE(opened.value().finish().ok());
        std::vector<MediaPacket> packets;
        while (auto packet = opened.value().poll_packet().value()) {
            // One tick of the 1/30 time base for each picture, set here for the MP4 that is
            // written next.
            packet->duration = 1;
            packets.push_back(std::move(*packet));
        }
        ASSERT_EQ(packets.size(), 8u);
        const auto probed = testing::probe_through_mp4(opened.value().stream_info(), packets);
        EXPECT_EQ(probed.stream.at("codec_name"), name);
        ASSERT_EQ(probed.packets.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(probed.packets[i].pts, static_cast<std::int64_t>(i)) << name << " " << i;
            // The fixture has a keyframe at every fourth picture, so 0 and 4 are marked. The flags
            // are read back from the file and so cover the way from the frame type through the
            // packet to the container.
            EXPECT_EQ(probed.packets[i].keyframe(), i % 4 == 0) << name << " " << i;
        }
    }
}

}  // namespace
}  // namespace tavrinel::encoder::quicksync
