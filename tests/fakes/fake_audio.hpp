#pragma once
// Scripted WASAPI audio clients, written from the documented contract of IAudioClient,
// IAudioCaptureClient, IAudioRenderClient and ActivateAudioInterfaceAsync: a stream must be
// initialised before its services, started once, released in order; a silent packet's buffer
// holds whatever the endpoint left there (here 0xAB bytes), and loopback exists on render
// endpoints only. A render buffer handed out holds stale bytes (0xAB) too; a render client may
// ask for at most the free frames (buffer length minus padding) and must release what it got
// before asking again. A process-loopback client answers E_NOTIMPL to GetMixFormat (Microsoft's
// ApplicationLoopback sample, and OBS's win-wasapi process capture, build the format themselves).
//
// An endpoint runs in time once its script has a clock (FakeAudioScript::clock), as the audio
// engine does by Microsoft's "Capturing a Stream", "Rendering a Stream" and "Loopback Recording"
// pages, the IAudioCaptureClient::GetBuffer and _AUDCLNT_BUFFERFLAGS pages, and wine's
// dlls/mmdevapi/tests/capture.c and render.c:
// - a started capture stream gets one packet per device period (GetDevicePeriod's default), with
//   the device position of its first frame and the performance-counter time (100-ns units) it was
//   recorded at; the first packet after Start is marked AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY
//   (a stream state transition);
// - a period that finds the stream's buffer (the duration given to Initialize) full is lost: the
//   device position moves on without it and the next packet is marked DATA_DISCONTINUITY;
// - a loopback stream gets packets only for periods in which the endpoint plays: while a render
//   stream is started on it (silent packets, unless something else plays) or while the test says
//   another program plays (play_elsewhere); an endpoint that plays nothing delivers no packets at
//   all (OBS's win-wasapi keeps a silent render stream open for that reason);
// - a started render stream's padding drains by one period per period; a period that finds less
//   than a period written counts as a glitch.
// Without a clock, packets are the scripted ones and the test plays render buffers itself.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "fakes/fake_machine.hpp"
#include "fakes/registry_hooks.hpp"
#include "platform/audio_client.hpp"
#include "platform/clock.hpp"

namespace tavrinel::fakes {

struct FakePacket {
    UINT32 frames = 0;
    DWORD flags = 0;
    std::vector<std::uint8_t> data;  // frames x block align bytes; ignored for silent packets
};

// One endpoint's audio stream, shared by the test and every client activated on it.
struct FakeAudioScript {
    std::mutex mutex;
    std::vector<std::uint8_t> mix_format;  // the WAVEFORMATEX(TENSIBLE) GetMixFormat hands out
    std::deque<FakePacket> packets;        // delivered one per GetBuffer
    bool invalidated_when_drained = false; // then GetNextPacketSize answers DEVICE_INVALIDATED
    std::optional<HRESULT> get_mix_format_fails;

    // Render streams: the endpoint buffer in frames and the frames written but not yet played
    // (the padding); the test plays them with play(). Every released buffer is logged, a silent
    // one as zeros. Once invalidated, padding and buffer requests answer DEVICE_INVALIDATED.
    UINT32 buffer_frames = 48000;
    UINT32 padding = 0;
    bool invalidated = false;
    std::vector<std::uint8_t> rendered;
    struct Release {
        UINT32 frames = 0;
        DWORD flags = 0;
    };
    std::vector<Release> releases;
    void play(UINT32 frames) {
        std::lock_guard lock(mutex);
        padding -= std::min(padding, frames);
    }

    // What the clients were asked. started: a client of the endpoint was started; stopped: one
    // was stopped.
    std::vector<DWORD> initialize_flags;
    std::vector<REFERENCE_TIME> initialize_durations;
    std::size_t packets_released = 0;
    bool started = false;
    bool stopped = false;

    // Time (see the top of this file). Set clock and period before a client starts.
    platform::Clock* clock = nullptr;
    REFERENCE_TIME period = 100'000;  // 10 ms, the usual shared-mode period
    std::uint64_t glitches = 0;       // render periods that found less than a period written
    // When the endpoint played: started render streams (silent) and other programs (audible).
    struct Playing {
        std::chrono::nanoseconds from{0};
        std::optional<std::chrono::nanoseconds> until;
        bool audible = false;
    };
    std::vector<Playing> playing;
    // Another program starts or stops playing on the endpoint now.
    void play_elsewhere(bool on);
    // The render padding now: what the endpoint still has to play.
    UINT32 queued_frames();
    // The sample every channel of the frame at a device position holds in a timed capture.
    static float sample_at(std::uint64_t position) { return static_cast<float>(position % (1u << 24)); }

    // The started render stream's engine, kept by the clients (mutex held).
    struct RenderEngine {
        std::chrono::nanoseconds started_at{0};
        std::uint64_t periods_done = 0;
        UINT32 period_frames = 0;
    };
    std::optional<RenderEngine> render_engine;
    void drain_render();  // mutex held: plays the periods that have passed
    bool plays_at(std::chrono::nanoseconds time, bool* audible) const;  // mutex held
};

// A stereo (or n-channel) 32-bit float mix format, extensible or plain.
std::vector<std::uint8_t> float_mix_format(WORD channels, DWORD rate, bool extensible = true);
// A 16-bit PCM mix format.
std::vector<std::uint8_t> pcm16_mix_format(WORD channels, DWORD rate);

// Activates fake clients on the machine's endpoints: each endpoint id with a script gets one.
class FakeAudio {
public:
    explicit FakeAudio(FakeMachine& machine);
    std::shared_ptr<FakeAudioScript> script(const std::u16string& endpoint_id);

    // ActivateAudioInterfaceAsync: never completes, or completes on another thread with `result`
    // and, when it succeeds, a client over `script`.
    enum class Completion { Never, Completes };
    void install_process_loopback(Completion completion, HRESULT result, std::shared_ptr<FakeAudioScript> script);
    // The activation parameters of the last ActivateAudioInterfaceAsync call, with its path.
    struct ActivationCall {
        std::u16string path;
        VARTYPE vt = 0;
        ULONG blob_size = 0;
        AUDIOCLIENT_ACTIVATION_PARAMS params{};
    };
    std::optional<ActivationCall> last_activation() const;
    // Waits for the completion threads started so far: each holds a reference to its operation and
    // handler until it ends, so a count of live objects is only meaningful after this.
    void finish_completions();
    ~FakeAudio();

    struct State;

private:
    std::shared_ptr<State> state_;
    RegistryHooks hooks_;  // taken back first, when the fake goes
};

}  // namespace tavrinel::fakes
