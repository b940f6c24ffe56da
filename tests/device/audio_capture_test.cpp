// WASAPI capture against scripted endpoints: the stream it opens, the blocks it queues, and the
// ways it fails.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "device/wasapi/audio_capture.hpp"
#include "device/wasapi/mix_format.hpp"
#include "fakes/fake_audio.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_machine.hpp"
#include "fakes/paced_clock.hpp"
#include "ffi/device_status.hpp"
#include "platform/com_init_guard.hpp"
#include "support/polling.hpp"
#include "support/test_clock.hpp"
#include "tavrinel/device.h"

namespace tavrinel::device::wasapi {
namespace {

using fakes::FakeAudio;
using fakes::FakeMachine;
using fakes::FakePacket;

constexpr char16_t kSpeakers[] = u"{0.0.0.00000000}.{spk}";
constexpr char16_t kMicrophone[] = u"{0.0.1.00000000}.{mic}";
// SelectsEndpointsByDefaultIdAndName spells this id again in narrow characters for its by-id case,
// so the two spellings have to change together.
constexpr char16_t kUsbMicrophone[] = u"{0.0.1.00000000}.{usb}";

// Builds a packet whose bytes count up from `first` and wrap after 255. They are a pattern for
// comparing bytes, not meaningful samples. The size follows from 4-byte samples: sound(480, 1)
// holds 480 * 2 * 4 = 3840 bytes. The default of two channels matches the microphone's mix format
// in SetUp, so a test that captures such packets from a mono endpoint has to pass `channels`.
FakePacket sound(UINT32 frames, std::uint8_t first, WORD channels = 2) {
    FakePacket p{frames, 0, std::vector<std::uint8_t>(std::size_t{frames} * channels * 4)};
    for (std::size_t i = 0; i < p.data.size(); ++i) p.data[i] = static_cast<std::uint8_t>(first + i);
    return p;
}

// Fixture with one pair of speakers and two microphones. A test changes the scripts before it
// opens a capture, because a worker thread uses them from then on; later reads of a script take
// its mutex.
class AudioCaptureTest : public ::testing::Test {
protected:
    // The default microphone runs at 48000 Hz and the default speakers at 44100 Hz, so the rate an
    // open reports tells which endpoint it picked. The USB microphone gets no mix format here; a
    // test that opens it sets one first.
    void SetUp() override {
        machine.install_audio({{kSpeakers, u"Speakers", std::nullopt}}, 0,
                              {{kMicrophone, u"Microphone", std::nullopt},
                               {kUsbMicrophone, u"Microphone", u"USB Audio Device"}},
                              0);
        microphone = audio.script(kMicrophone);
        microphone->mix_format = fakes::float_mix_format(2, 48000);
        speakers = audio.script(kSpeakers);
        speakers->mix_format = fakes::float_mix_format(2, 44100, false);
    }
    void TearDown() override {
        // Pending activation completions are finished before the count, since one still under way
        // could hold objects. Captures are locals of the test body and are gone by now; a fixture
        // that keeps one must release it before calling this.
        audio.finish_completions();
        EXPECT_EQ(fakes::live_objects(), 0) << "every COM object is released";
    }

    // The time base of 1/48000 equals the default microphone's frame length, so one pts unit is
    // one frame in the tests that read this endpoint.
    static AudioCaptureRequest input(DeviceSelector selector = {DeviceSelector::Default{}}) {
        return {{AudioCaptureTarget::Input{std::move(selector)}}, TimeBase{1, 48000}, SampleFormat::F32};
    }
    // Waits until the worker has taken every scripted packet.
    static bool drained(fakes::FakeAudioScript& script, std::size_t released) {
        // Counts released packets, not queued blocks. Tests poll right after this returns and
        // expect every block, so they depend on a block being in the queue by the time its packet
        // is released.
        return tavrinel::testing::eventually([&] {
            std::lock_guard lock(script.mutex);
            return script.packets_released >= released;
        });
    }
    // Empties the queue without waiting: it stops at the first poll that has no block. An error
    // ends it in the same way and is not reported, so a test that cares which error follows the
    // last block has to call poll_frame itself.
    static std::vector<AudioFrame> poll_all(AudioCapture& capture) {
        std::vector<AudioFrame> out;
        for (;;) {
            auto polled = capture.poll_frame();
            if (!polled.ok() || !polled.value()) return out;
            out.push_back(std::move(*polled.value()));
        }
    }

    FakeMachine machine;
    // Built on `machine`, so it must stay declared after it: members are constructed in
    // declaration order and destroyed in reverse.
    FakeAudio audio{machine};
    std::shared_ptr<fakes::FakeAudioScript> microphone;
    std::shared_ptr<fakes::FakeAudioScript> speakers;
};

TEST_F(AudioCaptureTest, RefusesRequestsItCannotServeBeforeStartingAnything) {
    auto s16 = input();
    s16.sample_format = SampleFormat::S16;
    EXPECT_EQ(wasapi_capture_open(s16).error(), CaptureError::unsupported_configuration());
    auto no_rate = input();
    no_rate.time_base = TimeBase{1, 0};
    EXPECT_EQ(wasapi_capture_open(no_rate).error(), CaptureError::invalid_input());
    // One check covers both opens: neither the sample format nor the zero denominator got as far
    // as a call that the machine records.
    EXPECT_TRUE(machine.calls().empty());
}

TEST_F(AudioCaptureTest, DeliversEachPacketAsABlockInTheMixFormatAndClosesOnce) {
    microphone->packets = {sound(480, 1), sound(240, 7)};
    auto opened = wasapi_capture_open(input());
    ASSERT_TRUE(opened.ok());
    AudioCapture& capture = *opened.value();
    EXPECT_EQ(capture.format().sample_rate, 48000u);
    EXPECT_EQ(capture.format().channels, 2);
    EXPECT_EQ(capture.format().time_base, (TimeBase{1, 48000}));
    ASSERT_TRUE(drained(*microphone, 2));

    const std::vector<AudioFrame> blocks = poll_all(capture);
    ASSERT_EQ(blocks.size(), 2u);
    // sound() gives the same bytes for the same arguments, so the expected payload can be rebuilt
    // here instead of being read back from the script.
    const FakePacket first = sound(480, 1);
    EXPECT_EQ(blocks[0].pts, 0);
    EXPECT_EQ(blocks[0].duration, 480);
    EXPECT_EQ(blocks[0].format, SampleFormat::F32);
    ASSERT_EQ(blocks[0].payload.size(), first.data.size());
    EXPECT_EQ(std::memcmp(blocks[0].payload.data(), first.data.data(), first.data.size()), 0);
    EXPECT_EQ(blocks[1].pts, 480);
    {
        // The inner scope gives the mutex back before close() below, so the stream can be stopped
        // without waiting for this thread.
        std::lock_guard lock(microphone->mutex);
        EXPECT_EQ(microphone->initialize_flags, std::vector<DWORD>{0});
        // REFERENCE_TIME counts units of 100 ns, so 10'000'000 asks for a buffer of one second.
        EXPECT_EQ(microphone->initialize_durations, std::vector<REFERENCE_TIME>{10'000'000});
    }

    EXPECT_TRUE(capture.close().ok());
    // Closing again succeeds and changes nothing. A closed capture stays usable as an object: its
    // format reads as zero and a poll answers session_closed.
    EXPECT_TRUE(capture.close().ok());
    EXPECT_EQ(capture.format().sample_rate, 0u);
    EXPECT_EQ(capture.poll_frame().error(), CaptureError::session_closed());
    std::lock_guard lock(microphone->mutex);
    EXPECT_TRUE(microphone->stopped);
}

TEST_F(AudioCaptureTest, ASilentPacketQueuesZerosSoLaterBlocksKeepRealTime) {
    // The middle packet carries the silent flag and no bytes at all, so the zeros checked below
    // have to be made by the capture from the frame count: 200 frames * 2 channels * 4 bytes =
    // 1600.
    microphone->packets = {sound(100, 1), FakePacket{200, AUDCLNT_BUFFERFLAGS_SILENT, {}}, sound(100, 9)};
    auto opened = wasapi_capture_open(input());
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(drained(*microphone, 3));
    const std::vector<AudioFrame> blocks = poll_all(*opened.value());
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].pts, 100);
    EXPECT_EQ(blocks[1].duration, 200);
    EXPECT_EQ(blocks[1].payload.size(), 200u * 8);
    EXPECT_TRUE(std::all_of(blocks[1].payload.data(), blocks[1].payload.data() + blocks[1].payload.size(),
                            [](std::uint8_t b) { return b == 0; }));
    // 100 heard frames plus 200 silent ones. Had the silent packet been skipped, this block would
    // start at 100.
    EXPECT_EQ(blocks[2].pts, 300);
}

TEST_F(AudioCaptureTest, KeepsTheNewest64BlocksWhenNobodyPolls) {
    for (int i = 0; i < 100; ++i) microphone->packets.push_back(sound(10, static_cast<std::uint8_t>(i)));
    auto opened = wasapi_capture_open(input());
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(drained(*microphone, 100));
    const std::vector<AudioFrame> blocks = poll_all(*opened.value());
    ASSERT_EQ(blocks.size(), 64u);
    // Of 100 blocks the oldest 36 are dropped, and each held 10 frames, so the first one left
    // starts at 36 * 10 = 360. Dropping blocks does not renumber those that remain.
    EXPECT_EQ(blocks.front().pts, 360) << "the 37th block captured";
}

TEST_F(AudioCaptureTest, AfterTheDeviceIsLostTheQueuedBlocksComeFirstThenDeviceLost) {
    microphone->packets = {sound(10, 1), sound(10, 2), sound(10, 3)};
    microphone->invalidated_when_drained = true;
    auto opened = wasapi_capture_open(input());
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(drained(*microphone, 3));
    AudioCapture& capture = *opened.value();
    std::size_t blocks = 0;
    ASSERT_TRUE(tavrinel::testing::eventually(
        [&] {
            // Takes at most one block per turn and goes on after both a block and an empty poll,
            // so only the first error ends the wait. poll_all would not do here, as it hides the
            // error.
            auto polled = capture.poll_frame();
            if (!polled.ok()) {
                EXPECT_EQ(polled.error(), CaptureError::device_lost());
                return true;
            }
            if (polled.value()) ++blocks;
            return false;
        },
        tavrinel::testing::kPollingPatience, std::chrono::nanoseconds(0)));
    EXPECT_EQ(blocks, 3u);
    // The loss is lasting: once the queue is empty every further poll gives the same answer, and
    // close() still succeeds.
    EXPECT_EQ(capture.poll_frame().error(), CaptureError::device_lost());
    EXPECT_TRUE(capture.close().ok());
}

TEST_F(AudioCaptureTest, TakesOnlyInterleaved32BitFloatMixFormats) {
    // Takes the bytes by value, so the header the pointer refers to lives until the call returns.
    // The cases below patch single bytes at WAVEFORMATEX offsets; the fields are little-endian
    // 16-bit values, so for small numbers the low byte is enough.
    auto format_of = [](std::vector<std::uint8_t> bytes) {
        return float_mix_format(reinterpret_cast<const WAVEFORMATEX*>(bytes.data()));
    };
    EXPECT_TRUE(format_of(fakes::float_mix_format(2, 48000)).ok());
    EXPECT_EQ(format_of(fakes::float_mix_format(1, 44100, false)).value().channels, 1);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> refused = {{"16-bit PCM", fakes::pcm16_mix_format(2, 48000)}};
    auto padded = fakes::float_mix_format(2, 48000);
    padded[12] = 12;  // nBlockAlign: 12 bytes for two 4-byte samples
    refused.push_back({"padded block", padded});
    auto wide = fakes::float_mix_format(2, 48000, false);
    wide[14] = 64;  // wBitsPerSample
    refused.push_back({"64-bit float", wide});
    auto no_channels = fakes::float_mix_format(2, 48000);
    // The block size is cleared along with the channel count, so the two still agree (0 channels *
    // 4 bytes = 0) and the refusal has to come from the channel count itself.
    no_channels[2] = 0;
    no_channels[12] = 0;
    refused.push_back({"no channels", no_channels});
    auto short_extension = fakes::float_mix_format(2, 48000);
    short_extension[16] = 0;  // cbSize: no room for the sub-format
    refused.push_back({"extensible without its extension", short_extension});
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_of(c.bytes).error(), CaptureError::unsupported_configuration());
    }
    EXPECT_EQ(float_mix_format(nullptr).error(), CaptureError::unsupported_configuration());

    // The same refusal has to come out of a whole open, here on the speakers, and not just from
    // the format check called directly.
    speakers->mix_format = fakes::pcm16_mix_format(2, 48000);
    AudioCaptureRequest loopback{{AudioCaptureTarget::Loopback{{DeviceSelector::Default{}}}}, TimeBase{1, 48000},
                                 SampleFormat::F32};
    EXPECT_EQ(wasapi_capture_open(loopback).error(), CaptureError::unsupported_configuration());
}

TEST_F(AudioCaptureTest, SelectsEndpointsByDefaultIdAndName) {
    speakers->packets = {sound(10, 1)};
    // The reported rate below is still the endpoint's 44100: the time base in the request does not
    // alter the format.
    AudioCaptureRequest loopback{{AudioCaptureTarget::Loopback{{DeviceSelector::Default{}}}}, TimeBase{1, 1000},
                                 SampleFormat::F32};
    auto opened = wasapi_capture_open(loopback);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value()->format().sample_rate, 44100u);
    // Ends the session before its flags are read, so no worker is using the script any more.
    opened.value().reset();
    {
        std::lock_guard lock(speakers->mutex);
        // The loopback stream, and the silent render stream that keeps the endpoint's time flowing.
        EXPECT_EQ(speakers->initialize_flags, (std::vector<DWORD>{AUDCLNT_STREAMFLAGS_LOOPBACK, 0}));
    }

    audio.script(kUsbMicrophone)->mix_format = fakes::float_mix_format(1, 16000);
    // Both microphones share the name "Microphone"; only the second text, "USB Audio Device",
    // tells them apart. The match therefore covers that text, accepts part of it and ignores case.
    // The rate of 16000 shows that the default microphone was not taken.
    auto by_name = wasapi_capture_open(input({DeviceSelector::FriendlyName{"usb"}}));
    ASSERT_TRUE(by_name.ok());
    EXPECT_EQ(by_name.value()->format().sample_rate, 16000u);
    by_name.value().reset();

    auto by_id = wasapi_capture_open(input({DeviceId(DeviceId::Tag::Wasapi, "{0.0.1.00000000}.{usb}")}));
    ASSERT_TRUE(by_id.ok());
    by_id.value().reset();

    // An id of the right kind that matches no endpoint is invalid input, as is a name nobody has.
    // An id with another tag cannot name a WASAPI endpoint at all and counts as an unsupported
    // configuration.
    EXPECT_EQ(wasapi_capture_open(input({DeviceId(DeviceId::Tag::Wasapi, "{0.0.1.00000000}.{gone}")})).error(),
              CaptureError::invalid_input());
    EXPECT_EQ(wasapi_capture_open(input({DeviceId(DeviceId::Tag::MfSymlink, "x")})).error(),
              CaptureError::unsupported_configuration());
    EXPECT_EQ(wasapi_capture_open(input({DeviceSelector::FriendlyName{"bluetooth"}})).error(),
              CaptureError::invalid_input());
}

TEST_F(AudioCaptureTest, StartFailuresReachTheOpener) {
    {
        // While this machine is in scope it answers in place of the fixture's. It has no
        // endpoints, and asking for the default microphone then gives access_denied, not
        // invalid_input as for an unknown name.
        FakeMachine bare;
        bare.install_audio({}, std::nullopt, {}, std::nullopt);
        EXPECT_EQ(wasapi_capture_open(input()).error(), CaptureError::access_denied());
    }
    {
        FakeMachine no_com;
        no_com.fail("CoInitializeEx", E_FAIL);
        EXPECT_EQ(wasapi_capture_open(input()).error(), CaptureError::backend_failure());
    }
    machine.install_audio({{kSpeakers, u"Speakers", std::nullopt}}, 0, {{kMicrophone, u"Microphone", std::nullopt}}, 0);
    // The script from SetUp still stands behind kMicrophone after the second install, so the
    // failure set on it reaches this open.
    microphone->get_mix_format_fails = E_OUTOFMEMORY;
    EXPECT_EQ(wasapi_capture_open(input()).error(), CaptureError::backend_failure());
}

// The opener sees the endpoint's own code and the call that failed; an endpoint invalidated while
// opening is still the backend failure the device status table gives a failed open.
TEST_F(AudioCaptureTest, AFailedOpenKeepsTheEndpointsCodeAndStep) {
    struct Case {
        const char* name;
        HRESULT hr;
    };
    const Case cases[] = {{"out of memory", E_OUTOFMEMORY}, {"endpoint invalidated", AUDCLNT_E_DEVICE_INVALIDATED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        microphone->get_mix_format_fails = c.hr;
        auto opened = wasapi_capture_open(input());
        ASSERT_FALSE(opened.ok());
        // Kind, code and step are read one by one, because StartFailuresReachTheOpener finds this
        // same E_OUTOFMEMORY failure equal to a plain backend_failure().
        EXPECT_EQ(opened.error().kind(), CaptureError::Kind::BackendFailure);
        EXPECT_EQ(opened.error().native_code(), c.hr);
        EXPECT_EQ(opened.error().step(), "IAudioClient::GetMixFormat");
        EXPECT_EQ(ffi::capture_error_status(opened.error()), TAVRINEL_DEVICE_BACKEND_FAILURE);
    }
}

TEST_F(AudioCaptureTest, ProcessLoopbackAsksForTheTreeAndCaptures48kStereo) {
    // No mix format is set on this script: process loopback is expected to be 48 kHz stereo
    // without one. The packet made by sound() fits that layout.
    auto loopback = audio.script(u"process");
    loopback->packets = {sound(480, 3)};
    audio.install_process_loopback(FakeAudio::Completion::Completes, S_OK, loopback);
    AudioCaptureRequest request{{AudioCaptureTarget::ProcessLoopback{4242, 1}}, TimeBase{1, 48000}, SampleFormat::F32};
    auto opened = wasapi_capture_open(request);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value()->format().sample_rate, 48000u);
    EXPECT_EQ(opened.value()->format().channels, 2);
    ASSERT_TRUE(drained(*loopback, 1));
    EXPECT_EQ(poll_all(*opened.value()).size(), 1u);
    opened.value().reset();

    const auto call = audio.last_activation();
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->path, u"VAD\\Process_Loopback");
    EXPECT_EQ(call->vt, VT_BLOB);
    // The blob holds three 4-byte fields: the activation type, the process id and the mode.
    EXPECT_EQ(call->blob_size, 12u);
    EXPECT_EQ(call->params.ActivationType, AUDIOCLIENT_ACTIVATION_TYPE_PROCESS_LOOPBACK);
    EXPECT_EQ(call->params.ProcessLoopbackParams.TargetProcessId, 4242u);
    // The 1 in ProcessLoopback{4242, 1} is the system's own mode value, where 1 excludes the
    // process tree and 0 includes it. The exported function takes the opposite, as the next test
    // shows.
    EXPECT_EQ(call->params.ProcessLoopbackParams.ProcessLoopbackMode, PROCESS_LOOPBACK_MODE_EXCLUDE_TARGET_PROCESS_TREE);
    std::lock_guard lock(loopback->mutex);
    // One entry means one stream: unlike endpoint loopback, this target opens no silent render
    // stream beside it. The buffer is 200'000 * 100 ns = 20 ms, against one second for the
    // microphone.
    EXPECT_EQ(loopback->initialize_flags, std::vector<DWORD>{AUDCLNT_STREAMFLAGS_LOOPBACK});
    EXPECT_EQ(loopback->initialize_durations, std::vector<REFERENCE_TIME>{200'000});
}

// The desktop audio export gives include_process_tree to the system as its mode (the opposite bit);
// a byte that names neither mode is refused before anything is asked of the system.
TEST_F(AudioCaptureTest, TheDesktopAudioExportPassesOnlyTheTwoProcessTreeModes) {
    struct Case {
        std::uint8_t include_process_tree;
        std::int32_t status;
        std::optional<PROCESS_LOOPBACK_MODE> mode;  // what the system is asked for, if anything
    };
    const Case cases[] = {
        {1, TAVRINEL_DEVICE_OK, PROCESS_LOOPBACK_MODE_INCLUDE_TARGET_PROCESS_TREE},
        {0, TAVRINEL_DEVICE_OK, PROCESS_LOOPBACK_MODE_EXCLUDE_TARGET_PROCESS_TREE},
        {2, TAVRINEL_DEVICE_INVALID_ARGUMENT, std::nullopt},
        {255, TAVRINEL_DEVICE_INVALID_ARGUMENT, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.include_process_tree});
        // Each case gets its own FakeAudio, so last_activation() starts out empty. With a shared
        // one, the refused byte 2 would still see the activation left by byte 0.
        FakeAudio scripted{machine};
        scripted.install_process_loopback(FakeAudio::Completion::Completes, S_OK, scripted.script(u"process"));
        const TavrinelDesktopAudioCaptureConfig config =
            tavrinel_desktop_audio_capture_config_process_loopback(4242, c.include_process_tree, {1, 48000});
        TavrinelAudioCapture* handle = nullptr;
        EXPECT_EQ(tavrinel_desktop_audio_capture_open(&config, &handle), c.status);
        EXPECT_EQ(handle != nullptr, c.status == TAVRINEL_DEVICE_OK);
        // Runs for the refused cases too, where the handle is null; closing null answers OK.
        EXPECT_EQ(tavrinel_desktop_audio_capture_close(handle), TAVRINEL_DEVICE_OK);
        const auto call = scripted.last_activation();
        ASSERT_EQ(call.has_value(), c.mode.has_value());
        if (call) {
            EXPECT_EQ(call->params.ProcessLoopbackParams.ProcessLoopbackMode, *c.mode);
        }
        // The fixture's TearDown finishes only the completions of its own `audio`, so those of
        // this local one are finished before it goes out of scope.
        scripted.finish_completions();
    }
}

TEST_F(AudioCaptureTest, AFailedActivationAnswersItsCode) {
    constexpr HRESULT kFileNotFound = hresult_of(0x80070002u);
    audio.install_process_loopback(FakeAudio::Completion::Completes, kFileNotFound, nullptr);
    AudioCaptureRequest request{{AudioCaptureTarget::ProcessLoopback{1, 0}}, TimeBase{1, 48000}, SampleFormat::F32};
    EXPECT_EQ(wasapi_capture_open(request).error(), CaptureError::backend_failure_native(kFileNotFound));
}

TEST_F(AudioCaptureTest, AnActivationThatNeverCompletesTimesOut) {
    audio.install_process_loopback(FakeAudio::Completion::Never, S_OK, nullptr);
    // activate_process_loopback runs on the test's own thread here, with no capture worker around
    // it, so the thread has to enter COM itself.
    auto com = platform::ComInitGuard::enter_multithreaded();
    tavrinel::testing::TestClock clock{{.start = std::chrono::nanoseconds(0)}};
    EXPECT_EQ(activate_process_loopback(1, 0, clock).error(), CaptureError::timed_out());
    // The limit passes on the test clock, so the wait costs no real time. Reaching it shows that
    // the call did not give up early.
    EXPECT_GE(clock.now(), kActivationLimit);
}

TEST_F(AudioCaptureTest, AnOpenWhoseWorkerDoesNotAnswerInTimeEndsTheWorkerBeforeItAnswers) {
    audio.install_process_loopback(FakeAudio::Completion::Never, S_OK, nullptr);
    tavrinel::testing::TestClock clock{{.start = std::chrono::nanoseconds(0)}};
    // The opener gives up long before the worker's own wait for the activation does.
    const CaptureTiming timing{&clock, std::chrono::milliseconds(50), std::chrono::seconds(1)};
    AudioCaptureRequest request{{AudioCaptureTarget::ProcessLoopback{1, 0}}, TimeBase{1, 48000}, SampleFormat::F32};
    EXPECT_EQ(wasapi_capture_open(request, timing).error(), CaptureError::timed_out());
    // The worker gave up on its own limit and has ended: nothing it held is left.
    EXPECT_GE(clock.now(), std::chrono::seconds(1));
    EXPECT_TRUE(audio.last_activation().has_value());
    // Counted here, before TearDown finishes any completion, so the worker must have let go of
    // everything by itself.
    EXPECT_EQ(fakes::live_objects(), 0);
}

// Endpoints that run in time: the worker paces itself on the test's clock, and the endpoint
// produces one packet per device period on the same clock.
class TimedCaptureTest : public AudioCaptureTest {
protected:
    void SetUp() override {
        // Runs first because it creates the two scripts that are given the clock below.
        AudioCaptureTest::SetUp();
        microphone->clock = &clock;
        speakers->clock = &clock;
    }
    // The fixture's capture, open and with its worker waiting for the clock; null if it failed.
    AudioCapture* open(AudioCaptureTarget target) {
        auto opened =
            wasapi_capture_open({std::move(target), TimeBase{1, 48000}, SampleFormat::F32}, CaptureTiming{&clock});
        // settle() waits until the worker is waiting on the clock, so the first advance() cannot
        // run ahead of it. The session is kept in the fixture, so that TearDown can end it even
        // when an assertion leaves the test early.
        if (!opened.ok() || !clock.settle()) return nullptr;
        session = std::move(opened).value();
        return session.get();
    }
    void TearDown() override {
        // The order matters: releasing the session waits for its worker, which may itself be
        // waiting for a clock that nobody advances. The base TearDown comes last because it counts
        // the objects the session holds.
        clock.run_freely();  // so the session's worker can end, however the test ended
        session.reset();
        AudioCaptureTest::TearDown();
    }
    // Polls as it goes, so no block is dropped from a full queue.
    void run_for(std::chrono::milliseconds duration, AudioCapture& capture, std::vector<AudioFrame>& blocks) {
        // Steps of 5 ms are shorter than the periods used here (10 and 100 ms), so few blocks
        // gather between two polls. A duration that is not a multiple of 5 ms is rounded up: 12 ms
        // would run for 15.
        for (auto passed = std::chrono::milliseconds(0); passed < duration; passed += std::chrono::milliseconds(5)) {
            ASSERT_TRUE(clock.advance(std::chrono::milliseconds(5)));
            for (AudioFrame& b : poll_all(capture)) blocks.push_back(std::move(b));
        }
    }
    static std::int64_t frames_in(const std::vector<AudioFrame>& blocks) {
        std::int64_t total = 0;
        for (const AudioFrame& b : blocks) total += b.duration;
        return total;
    }
    // Looks at the bytes, so an empty payload counts as zeros too. The timed tests use it to tell
    // silence from heard sound.
    static bool zeros(const AudioFrame& block) {
        return std::all_of(block.payload.data(), block.payload.data() + block.payload.size(),
                           [](std::uint8_t b) { return b == 0; });
    }
    static float first_sample(const AudioFrame& block) {
        float value = 0;
        // Copied instead of cast, since the payload is a plain byte buffer. It needs at least 4
        // bytes and gives the first channel of the first frame.
        std::memcpy(&value, block.payload.data(), 4);
        return value;
    }

    fakes::PacedClock clock;
    std::unique_ptr<AudioCapture> session;
};

// A worker that falls a second and a half behind loses what its one-second buffer could not
// hold; the endpoint marks the next packet as a discontinuity and its device position jumps.
// The lost span is queued as silence, so every block's pts is the device position of its first
// frame and the blocks follow each other without a gap.
TEST_F(TimedCaptureTest, AnOverrunQueuesSilenceForTheLostSpanSoPtsStayContinuous) {
    microphone->period = 1'000'000;  // 100 ms: 4800 frames, ten periods to the buffer
    AudioCapture* const opened = open({AudioCaptureTarget::Input{{DeviceSelector::Default{}}}});
    ASSERT_NE(opened, nullptr);
    AudioCapture& capture = *opened;
    std::vector<AudioFrame> blocks;
    run_for(std::chrono::milliseconds(300), capture, blocks);
    // Periods 0 to 2 were read before the stall. Periods 3 to 12 then fill the ten places in the
    // buffer, and 13 to 17 find no room. The worker learns of the loss from period 18, so the
    // silence turns up during the next run_for.
    ASSERT_TRUE(clock.advance(std::chrono::milliseconds(1500)));  // periods 13 to 17 are lost
    for (AudioFrame& b : poll_all(capture)) blocks.push_back(std::move(b));
    run_for(std::chrono::milliseconds(300), capture, blocks);

    ASSERT_FALSE(blocks.empty());
    std::int64_t next = 0;
    std::int64_t silent = 0;
    for (const AudioFrame& block : blocks) {
        SCOPED_TRACE(block.pts);
        EXPECT_EQ(block.pts, next);
        next = block.pts + block.duration;
        if (zeros(block)) {
            silent += block.duration;
            // Silence may start only at frame 62400. As the blocks must also follow on from each
            // other, the whole loss has to arrive as one block of 5 * 4800 = 24000 frames.
            EXPECT_EQ(block.pts, 13 * 4800);
        } else {
            // The scripted sound depends on the device position, so a block with the right pts but
            // frames from elsewhere would fail here.
            EXPECT_EQ(first_sample(block), fakes::FakeAudioScript::sample_at(static_cast<std::uint64_t>(block.pts)));
        }
    }
    EXPECT_EQ(silent, 5 * 4800);
    EXPECT_EQ(next, 21 * 4800) << "every period of the 2.1 s, heard or lost";
}

// A stall far longer than the queue holds: what the queue could not hold anyway is skipped, not
// queued as silence, and the blocks after it still start at their device positions.
TEST_F(TimedCaptureTest, ALongStallKeepsDevicePositionsWithoutQueueingAllOfIt) {
    microphone->period = 1'000'000;  // 100 ms: 4800 frames
    AudioCapture* const opened = open({AudioCaptureTarget::Input{{DeviceSelector::Default{}}}});
    ASSERT_NE(opened, nullptr);
    AudioCapture& capture = *opened;
    std::vector<AudioFrame> blocks;
    run_for(std::chrono::milliseconds(100), capture, blocks);
    // Period 0 was read before the stall and periods 1 to 10 fit in the buffer. The 990 lost
    // periods make up 4752000 frames, far too many to queue as silence.
    ASSERT_TRUE(clock.advance(std::chrono::seconds(100)));  // periods 11 to 1000 are lost
    run_for(std::chrono::milliseconds(300), capture, blocks);

    std::int64_t next = 0;
    std::size_t silent_blocks = 0;
    for (const AudioFrame& block : blocks) {
        SCOPED_TRACE(block.pts);
        // At least, not equal as in the overrun test: the skipped part of the stall leaves a gap
        // in the positions.
        EXPECT_GE(block.pts, next) << "positions never go back or overlap";
        next = block.pts + block.duration;
        if (zeros(block)) {
            ++silent_blocks;
        } else {
            EXPECT_EQ(first_sample(block), fakes::FakeAudioScript::sample_at(static_cast<std::uint64_t>(block.pts)));
        }
    }
    EXPECT_LE(silent_blocks, AudioCapture::kQueueCapacity);
    // Periods 0 to 1000 pass up to the end of the stall and 1001 to 1003 after it, so the last
    // block ends at 1004 periods, though most of them were never delivered.
    EXPECT_EQ(next, 1004 * 4800);
}

// Loopback gets packets only while the endpoint plays; the capture keeps a silent render stream
// of its own on the endpoint, so the time nobody plays arrives as silence instead of nothing.
TEST_F(TimedCaptureTest, LoopbackOfAnEndpointThatPlaysNothingStillDeliversItsTime) {
    AudioCapture* const opened = open({AudioCaptureTarget::Loopback{{DeviceSelector::Default{}}}});
    ASSERT_NE(opened, nullptr);
    AudioCapture& capture = *opened;
    std::vector<AudioFrame> blocks;
    run_for(std::chrono::milliseconds(200), capture, blocks);
    speakers->play_elsewhere(true);
    run_for(std::chrono::milliseconds(100), capture, blocks);

    ASSERT_FALSE(blocks.empty());
    // Durations count frames at the endpoint's own rate, although the request's time base is
    // 1/48000: a 10 ms period is 441 here, not 480.
    EXPECT_EQ(frames_in(blocks), 30 * 441) << "30 periods of 10 ms at 44.1 kHz";
    std::int64_t silent = 0;
    for (const AudioFrame& block : blocks) silent += zeros(block) ? block.duration : 0;
    EXPECT_EQ(silent, 20 * 441);
    // close() waits for the worker, which would otherwise stay asleep on the paced clock.
    clock.run_freely();
    EXPECT_TRUE(capture.close().ok());
    std::lock_guard lock(speakers->mutex);
    EXPECT_EQ(speakers->initialize_flags.size(), 2u) << "the loopback stream and the silent render stream";
    // Each stream on the endpoint must be either audible, as the one started by play_elsewhere is,
    // or already ended. A silent stream that is still running would fail this.
    EXPECT_TRUE(std::all_of(speakers->playing.begin(), speakers->playing.end(),
                            [](const auto& p) { return p.audible || p.until.has_value(); }))
        << "the silent render stream ends with the capture";
}

}  // namespace
}  // namespace tavrinel::device::wasapi
