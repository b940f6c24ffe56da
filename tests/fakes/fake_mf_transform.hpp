#pragma once
// A scripted Media Foundation video decoder transform for the Linux stand-in, with the
// Media Foundation objects around it: enumeration (MFTEnumEx) and activation, the event queue of
// an asynchronous transform, and the shared media types, samples, buffers and DXGI device manager
// of fakes/fake_mf_buffers. Written from the documented contracts: the transform checks its
// types and streaming state; it decodes into frames of whole macroblocks and, at a stream change,
// offers the new type (the frame size aligned to 16, the shown part as its minimum display
// aperture, the stride) while its current type stays the old one until the client sets another,
// refusing an output type of another size; it may decode only slices whose parameter sets it was
// given since its input type was last set; an asynchronous transform answers MF_E_TRANSFORM_ASYNC_LOCKED
// to all but the documented few methods until unlocked, takes input only after asking for it and
// ends a drain with METransformDrainComplete alone. Any call can be made to fail with a chosen HRESULT, and every
// call is logged ("IMFTransform::ProcessOutput", "MFCreateSample", ...).
//
// Its hooks stay installed while the system lives (fakes/registry_hooks).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_gpu.hpp"
#include "fakes/registry_hooks.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::fakes {

// How the transform hands a picture out when it provides its own samples.
enum class FakeOutputBuffer {
    Contiguous,  // a plain memory buffer, rows stride bytes apart
    TwoD,        // IMF2DBuffer: Lock2D with the pitch
    TwoDBounded, // IMF2DBuffer and IMF2DBuffer2: Lock2DSize adds the memory's bounds
    Dxgi,        // IMFDXGIBuffer over a texture (hardware transforms)
};

struct FakePictureSize {
    UINT32 width = 0;
    UINT32 height = 0;
};

struct FakeDecoderTransform {
    GUID input_subtype = MFVideoFormat_H264;
    bool hardware = false;        // listed for MFT_ENUM_FLAG_HARDWARE searches only
    bool activation_fails = false;
    bool async = false;           // MF_TRANSFORM_ASYNC = 1, events, locked until unlocked
    bool has_attributes = true;   // GetAttributes answers E_NOTIMPL when false
    std::optional<UINT32> d3d11_aware;  // MF_SA_D3D11_AWARE, absent when none
    // It allocates its output samples; a Direct3D 11 aware transform only once it was given a
    // device manager.
    bool provides_samples = false;
    FakeOutputBuffer buffer = FakeOutputBuffer::Contiguous;
    // Bytes between rows of the frame it writes (negative: bottom-up); 0: the default stride.
    std::int32_t pitch = 0;
    // MF_MT_DEFAULT_STRIDE on the types it offers once it knows the stream; none: the frame's
    // width.
    std::optional<std::int32_t> default_stride;
    // The shown size of the pictures in the stream (the frames are aligned to 16), and whether
    // the transform learns it only from the input (a stream change before the first picture).
    FakePictureSize picture{64, 48};
    bool change_before_first_output = false;
    // Whether its offers state the shown part as the minimum display aperture; wine's H.264
    // decoder offers the frame in whole macroblocks alone.
    bool states_shown_part = true;
    // Whether it times its pictures by counting them at 30000/1001 per second, whatever times its
    // input had (wine 10's H.264 decoder); otherwise each picture keeps its input's time.
    bool counts_its_own_times = false;
    // After this many pictures the stream changes to the next size; each once.
    std::vector<std::pair<int, FakePictureSize>> changes;
    // The sizes the stream's own H.264 SPS units declare, by the unit's bytes (after its start
    // code). A decoder learns the size of its pictures from the SPS in its input: every picture
    // of an input given after an SPS of another size comes out at that size, with a stream change
    // before the first of them, also for an SPS of an earlier size given again. Units not listed
    // change nothing.
    std::vector<std::pair<std::vector<std::uint8_t>, FakePictureSize>> sps_sizes;
    // It decodes an H.264 slice only with the PPS the slice names and the SPS that PPS names, each
    // as its input last gave it since its input type was set (a PPS only once its SPS was given);
    // an input without such a slice gives no picture, and the size of a picture is that of the
    // SPS its slice names (when listed above) rather than that of the last SPS given.
    bool needs_parameter_sets = false;
    // A transform that signals a stream change on every ProcessOutput.
    bool endless_changes = false;
    // Subtypes its output stream offers, in order of preference.
    std::vector<GUID> offered_subtypes{MFVideoFormat_NV12};
    // Inputs held before the first picture comes out (the decoder's delay).
    int delay = 0;
    // Asynchronous: the METransformNeedInput events queued at the start of the stream.
    int input_requests_at_start = 1;
    // Asynchronous: a drain's announcements (its last outputs, then METransformDrainComplete)
    // reach the event queue only after this many GetEvent calls found it empty, as a drain done
    // in the background.
    int drain_latency = 0;
    // MFT_OUTPUT_STREAM_INFO::cbSize; none: the frame's size with the pitch.
    std::optional<DWORD> output_size;
    // The samples it provides come from a pool of this many, each free again once the client
    // released it; 0: no bound.
    int surface_pool = 0;
};

// What the transform was given with one input sample.
struct FakeInput {
    std::vector<std::uint8_t> payload;
    LONGLONG time = 0;
    LONGLONG duration = 0;
    bool has_time = false;
    bool has_duration = false;
};

// What a media type set on the transform said.
struct FakeTypeRecord {
    GUID major = {};
    GUID subtype = {};
    std::optional<UINT64> frame_size;
    std::optional<UINT32> interlace;
    std::vector<std::uint8_t> sequence_header;  // empty when absent
};

class FakeTransformSystem {
public:
    // The transforms MFTEnumEx lists, in order; each activation makes a new transform.
    explicit FakeTransformSystem(std::vector<FakeDecoderTransform> transforms);
    ~FakeTransformSystem();
    FakeTransformSystem(const FakeTransformSystem&) = delete;
    FakeTransformSystem& operator=(const FakeTransformSystem&) = delete;

    // Every later call of the named function or method answers hr.
    void fail(const std::string& call, HRESULT hr);
    // The named call works again.
    void restore(const std::string& call);
    std::vector<std::string> calls() const;
    // The flags of each MFTEnumEx call.
    std::vector<UINT32> enum_flags() const;
    std::vector<FakeInput> inputs() const;
    // The media types set on transforms, input and output, in the order they were set.
    std::vector<FakeTypeRecord> input_types() const;
    std::vector<FakeTypeRecord> output_types() const;
    // The messages sent to transforms, in order.
    std::vector<MFT_MESSAGE_TYPE> messages() const;
    // Buffer locks not yet unlocked.
    int locks_held() const;

    // The bytes of sample `frame`'s picture as a packed NV12 image of the given size (the shown
    // part of its frame), from luma sample (x, y) of its picture on (both even).
    static std::vector<std::uint8_t> expected_picture(int frame, UINT32 width, UINT32 height, UINT32 x = 0,
                                                      UINT32 y = 0);

    // A Direct3D 11 device on the system's own FakeGpu (one adapter) and the NV12 texture arrays
    // of hardware output, made on it, for the hardware mode.
    ID3D11Device* device() const;
    FakeGpu& gpu() { return gpu_; }
    bool multithread_protected() const;
    // Textures handed out and not yet released by everyone holding them.
    int textures_alive() const;

    struct State;

private:
    FakeGpu gpu_{{adapter_at(LUID{0x300, 0})}};
    std::shared_ptr<State> state_;
    RegistryHooks hooks_;  // taken back first, when the fake goes
};

}  // namespace tavrinel::fakes
