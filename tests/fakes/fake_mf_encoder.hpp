#pragma once
// Scripted Media Foundation encoder transforms for the Linux stand-in, written from Media
// Foundation's documented contract for encoder MFTs:
// - the output type is set before the input type; ProcessInput and ProcessOutput before both
//   answer MF_E_TRANSFORM_TYPE_NOT_SET; an input type of another subtype or frame size is refused;
// - synchronous: ProcessOutput answers MF_E_TRANSFORM_NEED_MORE_INPUT while nothing is ready and
//   ProcessInput answers MF_E_NOTACCEPTING while output is pending; after
//   MFT_MESSAGE_COMMAND_DRAIN every held unit comes out, then NEED_MORE_INPUT again;
// - asynchronous (MF_TRANSFORM_ASYNC): locked until MF_TRANSFORM_ASYNC_UNLOCK is set
//   (MF_E_TRANSFORM_ASYNC_LOCKED); METransformNeedInput, METransformHaveOutput and, after a drain,
//   METransformDrainComplete through its event generator; ProcessInput without a pending input
//   request answers MF_E_NOTACCEPTING, ProcessOutput without a pending output E_UNEXPECTED;
// - output samples come from the client (MF_E_BUFFERTOOSMALL when its buffer is too small) or,
//   with MFT_OUTPUT_STREAM_PROVIDES_SAMPLES, from the transform (the client passes none);
// - a hardware transform reads Direct3D 11 textures only after MFT_MESSAGE_SET_D3D_MANAGER, and
//   only textures of the manager's device, whose description (format, width, height) is the
//   input type's (MF_E_UNSUPPORTED_D3D_TYPE otherwise); it holds each texture and reads it only
//   when the picture's unit comes out, as an encoder holding input for its look-ahead does;
// - a stream change (stream_change_before) keeps the stale current type, offers the new one
//   through GetOutputAvailableType, and answers MF_E_TRANSFORM_STREAM_CHANGE to every
//   ProcessOutput until the client sets an output type ("Handling Stream Changes").
// The transform hands out the script's access units (real ones, made beforehand) in decode order,
// each once `lookahead` further inputs have arrived, stamped with the times of the inputs they
// show (sample time, duration, MFSampleExtension_DecodeTimestamp, MFSampleExtension_CleanPoint).
// Any call can fail with a chosen HRESULT; calls are logged ("IMFTransform::ProcessInput", ...).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "fakes/registry_hooks.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::fakes {

struct EncodedUnit {
    Bytes payload;
    std::int64_t pts_frame = 0;  // the input frame it shows
    std::int64_t dts_frame = 0;  // its decode position, in frames from the first input
    bool keyframe = false;
};

struct FakeEncoderScript {
    std::vector<EncodedUnit> units;  // in decode order
    Bytes sequence_header;           // MF_MT_MPEG_SEQUENCE_HEADER of the output type
    bool header_from_start = true;   // false: the header appears once the first unit is out
    bool asynchronous = false;
    bool d3d11_aware = false;
    bool provides_samples = false;
    bool accepts_argb = false;       // ARGB32 input besides NV12
    std::uint32_t lookahead = 2;
    std::uint32_t output_buffer_size = 65536;  // MFT_OUTPUT_STREAM_INFO::cbSize
    // ProcessOutput answers MF_E_TRANSFORM_STREAM_CHANGE once before handing out this unit, and
    // the output type then carries changed_header.
    std::optional<std::size_t> stream_change_before;
    Bytes changed_header;
    // Asynchronous: a drain's events show only after this many event polls that found nothing.
    std::uint32_t drain_event_delay = 0;
    bool never_requests_input = false;
    bool empty_outputs = false;  // every output sample holds 0 bytes
    // GetAttributes answers E_NOTIMPL after the first call (the method is optional).
    bool attributes_once = false;
    // After a stream change is followed, the transform changes again at once, for ever.
    bool changes_forever = false;
};

// What a transform was told.
struct SeenInput {
    std::int64_t time = 0;
    std::int64_t duration = 0;
    std::uint32_t length = 0;
    std::vector<std::uint8_t> first_bytes;  // up to 8
    void* texture = nullptr;                // texture mode
    std::uint32_t subresource = 0;
    // The description of the texture, as the transform read it (texture mode).
    std::optional<D3D11_TEXTURE2D_DESC> texture_desc;
    // The texture's bytes when the transform encoded the picture, which is when its unit came out
    // (texture mode; empty until then).
    std::vector<std::uint8_t> encoded_pixels;
};

struct SeenTransform {
    GUID output_subtype{};
    std::uint64_t frame_size = 0;
    std::uint64_t frame_rate = 0;
    std::optional<std::uint32_t> bitrate;
    std::optional<std::uint32_t> interlace;
    std::vector<GUID> input_subtypes_offered;
    std::optional<GUID> input_subtype;
    std::vector<std::int32_t> messages;  // MFT_MESSAGE_TYPE values in order
    std::vector<SeenInput> inputs;
    bool released = false;               // the last reference went
};

// The Microsoft AAC encoder as documented ("AAC Encoder" page, wine's test_aac_encoder in
// dlls/mf/tests/transform.c): 16-bit PCM input at 44.1 or 48 kHz, 1, 2 or 6 channels, set first
// here; then one of the output types it offers for that input (GetOutputAvailableType answers
// MF_E_TRANSFORM_TYPE_NOT_SET before): each scripted (rate, channels) pair at the byte rates 12000,
// 16000, 20000 and 24000 (times 6 for 6 channels), the rate and channels matching the input; the
// bitrate is the type's MF_MT_AUDIO_AVG_BYTES_PER_SECOND; input samples without a positive
// duration are refused (MF_E_NO_SAMPLE_DURATION); one AAC frame out for each 1024 sample frames
// in, the rest at the drain.
struct FakeAacScript {
    std::vector<Bytes> frames;                            // raw AAC frames, handed out in turn
    std::vector<std::pair<UINT32, UINT32>> offered;       // (rate, channels) of the offered types
    Bytes user_data;                                      // MF_MT_USER_DATA of the offered types
};

struct SeenAac {
    UINT32 input_bits = 0;
    UINT32 input_block_align = 0;
    std::optional<UINT32> output_rate;
    std::optional<UINT32> output_channels;
    std::optional<UINT32> output_byte_rate;  // MF_MT_AUDIO_AVG_BYTES_PER_SECOND of the type set
    std::vector<SeenInput> inputs;
    std::vector<std::int16_t> first_samples;  // of the first input, up to 8
};

class FakeMfEncoders {
public:
    // Installs MFStartup, media types, samples, memory buffers, the DXGI device manager and DXGI
    // surface buffers, MFTEnumEx and CoCreateInstance, for as long as it lives.
    FakeMfEncoders();
    ~FakeMfEncoders();
    FakeMfEncoders(const FakeMfEncoders&) = delete;
    FakeMfEncoders& operator=(const FakeMfEncoders&) = delete;

    // The Microsoft H.264 encoder class (created with CoCreateInstance).
    void install_h264_class(FakeEncoderScript script);
    // The Microsoft AAC encoder class.
    void install_aac_class(FakeAacScript script);
    std::vector<SeenAac> aac_transforms() const;
    // A transform MFTEnumEx lists for the output subtype, hardware or software, in install order;
    // activation_fails: its ActivateObject answers E_FAIL.
    void install_listed(const GUID& subtype, bool hardware, FakeEncoderScript script, bool activation_fails = false);

    void fail(const std::string& call, HRESULT hr);
    void clear_failure(const std::string& call);
    std::vector<std::string> calls() const;
    // What each transform made so far was told, in creation order.
    std::vector<SeenTransform> transforms() const;
    // The device the last device manager was reset with.
    IUnknown* manager_device() const;
    // The flags and types of each MFTEnumEx call.
    struct EnumCall {
        UINT32 flags = 0;
        std::optional<GUID> input_subtype;
        std::optional<GUID> output_subtype;
    };
    std::vector<EnumCall> enum_calls() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    RegistryHooks hooks_;  // taken back first, when the fake goes
};

// The script's units from an Annex B stream with an access unit delimiter before each unit and
// its sidecar of "pts dts keyframe" lines (frame numbers).
std::vector<EncodedUnit> load_units(const std::string& stream_path, const std::string& sidecar_path);
// The raw frames of an ADTS stream, headers stripped.
std::vector<Bytes> load_adts_frames(const std::string& path);
// The SPS and PPS NAL units of the first unit, each with a 4-byte start code.
Bytes annex_b_parameter_sets(const Bytes& unit);

}  // namespace tavrinel::fakes
