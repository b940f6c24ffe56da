// A stand-in for nvEncodeAPI64.dll, written from NVIDIA's NVENC API 13.0 reference and the NVENC
// video encoder programming guide, strict where the real runtime is:
// - every structure's version word is checked (NV_ENC_ERR_INVALID_VERSION), the function list's
//   too, and a session must ask for the API version the runtime supports;
// - calls come in the guide's order: initialise the encoder before registering, mapping or
//   creating buffers (NV_ENC_ERR_ENCODER_NOT_INITIALIZED), encode only from a mapped input into a
//   known bitstream buffer that holds no unread picture, lock only a buffer holding a picture,
//   unlock only a locked one, unmap before unregistering (NV_ENC_ERR_INVALID_CALL otherwise);
// - the input's size and format must match the initialisation (NV_ENC_ERR_INVALID_PARAM);
// - handles are checked (NV_ENC_ERR_INVALID_PTR), and objects a session still holds when it is
//   destroyed are counted, so tests see a teardown that skipped a release;
// - any entry point can answer a scripted status (busy, device gone, ...) for a number of calls.
// Beyond the guide's order, what the reference and its public users (FFmpeg's libavcodec/nvenc.c,
// OBS's NVENC encoder) show of the runtime, each rule with its source:
// - NvEncodeAPIGetMaxSupportedVersion answers major << 4 | minor of the driver, which a test sets
//   (nvEncodeAPI.h; FFmpeg's nvenc_load_libraries refuses a driver below its header's version);
// - a session opens only on a Direct3D 11 device of an NVIDIA adapter (DXGI vendor id 0x10DE):
//   another answers NV_ENC_ERR_UNSUPPORTED_DEVICE, "devices pass by the client is not supported"
//   (nvEncodeAPI.h; OBS reports that status as an unsupported device);
// - nvEncMapInputResource "provides synchronization guarantee that any graphics work submitted on
//   the input buffer is completed before the buffer is used for encoding" (nvEncodeAPI.h): it
//   flushes the texture's immediate context. A mapping serves the one picture encoded from it:
//   "the client must unmap the buffer after NvEncLockBitstream() returns successfully for encode
//   work submitted using the mapped input buffer" (nvEncodeAPI.h, nvEncUnmapInputResource; FFmpeg
//   unmaps each frame's input once its bitstream was read), so encoding again from a mapping whose
//   picture was locked is a call out of order, NV_ENC_ERR_INVALID_CALL;
// - without scripted pictures, picture types follow the configuration with enablePTD: an IDR
//   picture every idrPeriod pictures ("if not set, this is made equal to gopLength", nvEncodeAPI.h
//   NV_ENC_CONFIG_H264/HEVC/AV1), an I picture at every other GOP start (gopLength), P (and with
//   frameIntervalP above 1, B) pictures in between; the parameter sets (AV1: the sequence header) come with the first
//   IDR picture only, unless repeatSPSPPS (repeatSeqHdr) asks for them "for every IDR frame"
//   (nvEncodeAPI.h). The preset leaves idrPeriod at its own GOP length, as FFmpeg and OBS, which
//   set idrPeriod to their GOP length themselves, expect;
// - HEVC and AV1 must name their input: chromaFormatIDC "should be set to 1 for yuv420 input" (3
//   for 4:4:4, HEVC only), and outputBitDepth and inputBitDepth 8 or 10, where 0 is
//   NV_ENC_BIT_DEPTH_INVALID (nvEncodeAPI.h, NV_ENC_CONFIG_HEVC/AV1; FFmpeg's nvenc.c and OBS set
//   both): the preset leaves them at 0, and nvEncInitializeEncoder refuses a configuration that
//   keeps them so (NV_ENC_ERR_INVALID_PARAM);
// - a session that fails to open still hands back its handle, which the client must destroy: "If
//   the creation of encoder session fails, the client must call NvEncDestroyEncoder API"
//   (nvEncodeAPI.h, NvEncOpenEncodeSessionEx); until then it counts as a live session;
// - "The client must flush the encoder before freeing any resources" (nvEncodeAPI.h l.4199,
//   NvEncDestroyEncoder; FFmpeg and OBS send the end-of-stream picture at close). To flush, "the
//   client must pass a NULL encode picture packet and either wait for the NvEncEncodePicture()
//   function to return in synchronous mode" (l.4200-4201): the call, whatever it answers. Before it, freeing what a
//   picture in flight uses (its mapping, the registration under it, its bitstream buffer) answers
//   NV_ENC_ERR_INVALID_CALL, so the objects leak into the destroyed session's count; what no
//   picture uses may be freed at any time (FFmpeg's nvenc_find_free_reg_resource unregisters idle
//   inputs while encoding);
// - a picture may be held back: nvEncEncodePicture answers NV_ENC_ERR_NEED_MORE_INPUT, "not a fatal
//   error", and "the client must not call NvEncLockBitstream() API on the output buffers whose
//   NvEncEncodePicture() API returns NV_ENC_ERR_NEED_MORE_INPUT" until a later call answers
//   NV_ENC_SUCCESS; outputs are locked "in the same order in which it has submitted" (nvEncodeAPI.h
//   l.3731 and l.3767, NvEncEncodePicture, synchronous encoding). A test has the next pictures held
//   (fake_nvenc_hold_pictures); a held picture's buffer and mapping stay busy, a lock out of order
//   answers NV_ENC_ERR_INVALID_CALL, and only an end of stream that succeeds completes what is
//   held: after a failed one a held picture is never completed and its buffer is never to be
//   locked;
// - the presets P3 to P7 for H.264 (P2 to P7 for HEVC) "have B frames enabled by default" for the
//   HIGH_QUALITY and LOSSLESS tuning (nvEncodeAPI.h l.222; frameIntervalP "2: IBP, 3: IBBP",
//   l.2187): the preset answers frameIntervalP 3 there (the count is the stand-in's choice). With
//   B-frames a B picture is held (NV_ENC_ERR_NEED_MORE_INPUT) until its backward reference comes,
//   then the held buffers receive the pictures in encoding order, the reference first, as the
//   header's reordering example shows (the buffer submitted with I2 receives P3, l.3689-3700,
//   l.3745-3765), each lock reporting its picture's outputTimeStamp, frameIdx and type;
// - an input is unmapped only "after NvEncLockBitstream() returns successfully" for the picture
//   encoded from it (nvEncodeAPI.h, NvEncUnmapInputResource): an unmap while that picture is unread
//   answers NV_ENC_ERR_INVALID_CALL, unless the encoder was flushed since;
// - nvEncDestroyEncoder wants the session's device alive: the session works on it until then
//   (FFmpeg's encoder close destroys the encoder before it releases its Direct3D 11 device). The
//   stand-in watches the device through SetPrivateDataInterface, whose object the device lets go
//   when it is destroyed, and counts sessions destroyed after their device.
// The pictures handed out are the ones the test added (fake_nvenc.h), with their picture types, or
// else made as above: the NAL unit headers (OBU headers) of the picture's units and a byte or two,
// the last one the low byte of the picture's frameIdx.
#include "fake_nvenc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/dynlib/stand_in_record.hpp"
#include "platform/d3d11.hpp"
#include "platform/decl/nvenc_api.hpp"

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using namespace tavrinel::platform::nvenc;

struct Output {
    std::vector<std::uint8_t> bytes;
    std::uint32_t picture_type = NV_ENC_PIC_TYPE_IDR;
};

struct Buffer {
    bool holds_picture = false;
    bool held = false;              // NV_ENC_ERR_NEED_MORE_INPUT: not to be locked yet
    std::uint64_t submitted = 0;    // the order of the picture's submission
    bool locked = false;
    std::vector<std::uint8_t> bytes;
    std::uint32_t picture_type = 0;
    std::uint64_t timestamp = 0;
    std::uint32_t frame_idx = 0;
};

// A picture as submitted: what its lock reports.
struct Picture {
    std::uint64_t timestamp = 0;
    std::uint32_t frame_idx = 0;
    std::uint32_t type = NV_ENC_PIC_TYPE_P;
};

struct Registration {
    void* resource = nullptr;
    bool mapped = false;
};

struct Mapping {
    Registration* registration = nullptr;
    Buffer* encoded_into = nullptr;  // the buffer holding the picture encoded from it
    bool spent = false;              // that picture's bitstream was locked
};

constexpr UINT kNvidiaVendorId = 0x10DE;

// Kept by the session's device as private data; the device lets it go when it is destroyed.
class DeviceWatch final : public IUnknown {
public:
    explicit DeviceWatch(std::shared_ptr<std::atomic<bool>> alive) : alive_(std::move(alive)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        if (object != nullptr) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            *alive_ = false;
            delete this;
        }
        return left;
    }

private:
    std::shared_ptr<std::atomic<bool>> alive_;
    std::atomic<ULONG> references_{1};
};

// The vendor of the adapter the Direct3D 11 device was made on; 0 when the device does not say.
UINT adapter_vendor(ID3D11Device& device) {
    IDXGIDevice* dxgi = nullptr;
    if (FAILED(device.QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgi))) || dxgi == nullptr) return 0;
    IDXGIAdapter* adapter = nullptr;
    HRESULT hr = dxgi->GetAdapter(&adapter);
    dxgi->Release();
    if (FAILED(hr) || adapter == nullptr) return 0;
    DXGI_ADAPTER_DESC desc{};
    hr = adapter->GetDesc(&desc);
    adapter->Release();
    return SUCCEEDED(hr) ? desc.VendorId : 0;
}

// Sends the graphics work queued on the texture's device, as a mapping does before encoding.
void flush_device_of(void* resource) {
    ID3D11Device* device = nullptr;
    static_cast<ID3D11Texture2D*>(resource)->GetDevice(&device);
    if (device == nullptr) return;
    ID3D11DeviceContext* context = nullptr;
    device->GetImmediateContext(&context);
    if (context != nullptr) {
        context->Flush();
        context->Release();
    }
    device->Release();
}

struct Session {
    bool open_failed = false;  // handed back by a failed open, only to be destroyed
    std::uint64_t submissions = 0;
    void* device = nullptr;
    GUID device_watch{};
    std::shared_ptr<std::atomic<bool>> device_alive;
    bool initialized = false;
    bool ended = false;         // an end of stream succeeded: nothing is held any more
    bool flush_called = false;  // an end of stream was passed, whatever it answered
    GUID codec{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t gop_length = 0;
    std::uint32_t idr_period = 0;
    bool repeat_headers = false;
    bool headers_written = false;
    std::uint32_t pictures = 0;  // encoded since the initialisation
    std::uint32_t frame_interval_p = 1;
    // With B-frames: the B pictures waiting for their backward reference (display order), and the
    // buffers submitted since the last reference, which receive the pictures in encoding order.
    std::vector<Picture> waiting;
    std::vector<Buffer*> unfilled;
    std::string last_error;
    std::map<void*, std::unique_ptr<Registration>> registrations;
    std::map<void*, Mapping> mappings;  // by mapped handle
    std::map<void*, std::unique_ptr<Buffer>> buffers;
};

struct Runtime {
    std::mutex mutex;
    std::uint32_t max_version = 0;
    std::uint32_t next_watch = 0;
    int destroyed_after_device = 0;
    std::vector<GUID> codecs;
    std::vector<Output> outputs;
    std::size_t next_output = 0;
    std::uint32_t hold_next = 0;  // pictures to hold back (NV_ENC_ERR_NEED_MORE_INPUT)
    tavrinel::fakes::StandInRecord<NVENCSTATUS> calls;
    std::map<void*, std::unique_ptr<Session>> sessions;
    int leaked = 0;

    void reset() {
        codecs = {NV_ENC_CODEC_H264_GUID, NV_ENC_CODEC_HEVC_GUID, NV_ENC_CODEC_AV1_GUID};
        outputs.clear();
        next_output = 0;
        hold_next = 0;
        calls.clear();
        leaked = 0;
        destroyed_after_device = 0;
        max_version = (NVENCAPI_MAJOR_VERSION << 4) | NVENCAPI_MINOR_VERSION;
    }
    Runtime() { reset(); }
};

Runtime& runtime() {
    static Runtime r;  // goes when the library is unloaded
    return r;
}

template <class T>
void record(Runtime& r, const std::string& entry, const T* value) {
    r.calls.record(entry, value, sizeof(T));
}

Session* session_of(Runtime& r, void* encoder) {
    const auto it = r.sessions.find(encoder);
    return it == r.sessions.end() ? nullptr : it->second.get();
}

bool offered(const Runtime& r, const GUID& codec) {
    return std::find(r.codecs.begin(), r.codecs.end(), codec) != r.codecs.end();
}

NVENCSTATUS fail(Session& s, NVENCSTATUS status, const char* text) {
    s.last_error = text;
    return status;
}

// NV_ENC_TUNING_INFO_LOSSLESS (nvEncodeAPI.h).
constexpr std::uint32_t kTuningLossless = 4;

// The preset's GOP, which is also its IDR period.
constexpr std::uint32_t kPresetGopLength = 250;

// The codec configuration's IDR period and whether the parameter sets repeat, read from or (the
// preset) written into NV_ENC_CONFIG::encodeCodecConfig.
struct IdrSettings {
    std::uint32_t idr_period = 0;
    bool repeat_headers = false;
};

IdrSettings read_idr_settings(const GUID& codec, const NV_ENC_CONFIG& config) {
    if (codec == NV_ENC_CODEC_H264_GUID) {
        NV_ENC_CONFIG_H264_HEAD head;
        std::memcpy(&head, config.encodeCodecConfig, sizeof head);
        return {head.idrPeriod, (head.bitFields & NV_ENC_CONFIG_H264_REPEAT_SPS_PPS) != 0};
    }
    NV_ENC_CONFIG_HEVC_AV1_HEAD head;
    std::memcpy(&head, config.encodeCodecConfig, sizeof head);
    const std::uint32_t repeat = codec == NV_ENC_CODEC_HEVC_GUID ? NV_ENC_CONFIG_HEVC_REPEAT_SPS_PPS : NV_ENC_CONFIG_AV1_REPEAT_SEQ_HDR;
    return {head.idrPeriod, (head.bitFields & repeat) != 0};
}

void write_preset_idr_period(const GUID& codec, NV_ENC_CONFIG& config) {
    const std::size_t at = codec == NV_ENC_CODEC_H264_GUID ? offsetof(NV_ENC_CONFIG_H264_HEAD, idrPeriod)
                                                           : offsetof(NV_ENC_CONFIG_HEVC_AV1_HEAD, idrPeriod);
    std::memcpy(config.encodeCodecConfig + at, &kPresetGopLength, sizeof kPresetGopLength);
}

// HEVC and AV1: chromaFormatIDC 1 (HEVC also 3) and bit depths of 8 or 10, the input's 8 for NV12.
bool names_its_input(const GUID& codec, const NV_ENC_CONFIG& config) {
    if (codec == NV_ENC_CODEC_H264_GUID) return true;
    const bool hevc = codec == NV_ENC_CODEC_HEVC_GUID;
    NV_ENC_CONFIG_HEVC_AV1_HEAD head;
    std::memcpy(&head, config.encodeCodecConfig, sizeof head);
    const std::uint32_t chroma =
        (head.bitFields >> (hevc ? NV_ENC_CONFIG_HEVC_CHROMA_FORMAT_SHIFT : NV_ENC_CONFIG_AV1_CHROMA_FORMAT_SHIFT)) & 0x3u;
    NV_ENC_BIT_DEPTHS depths;
    std::memcpy(&depths,
                config.encodeCodecConfig + (hevc ? NV_ENC_CONFIG_HEVC_OUTPUT_BIT_DEPTH_OFFSET : NV_ENC_CONFIG_AV1_OUTPUT_BIT_DEPTH_OFFSET),
                sizeof depths);
    const bool chroma_ok = chroma == NV_ENC_CHROMA_FORMAT_420 || (hevc && chroma == 3);
    const bool output_ok = depths.outputBitDepth == NV_ENC_BIT_DEPTH_8 || depths.outputBitDepth == NV_ENC_BIT_DEPTH_10;
    return chroma_ok && output_ok && depths.inputBitDepth == NV_ENC_BIT_DEPTH_8;
}

std::uint32_t next_picture_type(Session& s) {
    const std::uint32_t n = s.pictures++;
    if (n == 0 || (s.idr_period != 0 && n % s.idr_period == 0)) return NV_ENC_PIC_TYPE_IDR;
    if (s.gop_length != 0 && n % s.gop_length == 0) return NV_ENC_PIC_TYPE_I;
    return s.frame_interval_p > 1 && n % s.frame_interval_p != 0 ? NV_ENC_PIC_TYPE_B : NV_ENC_PIC_TYPE_P;
}

// A picture's units: the parameter sets (AV1: the sequence header) when asked, then the picture:
// H.264 NAL units 7, 8 then 5 (IDR) or 1; HEVC 32, 33, 34 then 19 (IDR_W_RADL), 21 (CRA, an I
// picture) or 1 (TRAIL_R); AV1 a sequence header OBU, then a frame OBU. The picture's last byte is
// the low byte of its frameIdx.
std::vector<std::uint8_t> made_picture(const GUID& codec, std::uint32_t type, bool with_headers, std::uint32_t frame_idx) {
    const auto idx = static_cast<std::uint8_t>(frame_idx);
    std::vector<std::uint8_t> out;
    const auto nal = [&](std::initializer_list<std::uint8_t> unit) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit);
    };
    if (codec == NV_ENC_CODEC_H264_GUID) {
        if (with_headers) {
            nal({0x67, 0x42, 0x00, 0x1E});
            nal({0x68, 0xCE});
        }
        nal({static_cast<std::uint8_t>(type == NV_ENC_PIC_TYPE_IDR ? 0x65 : 0x41), 0x88, idx});
    } else if (codec == NV_ENC_CODEC_HEVC_GUID) {
        if (with_headers) {
            nal({0x40, 0x01, 0x0C});
            nal({0x42, 0x01, 0x01});
            nal({0x44, 0x01, 0xC1});
        }
        const std::uint8_t unit = type == NV_ENC_PIC_TYPE_IDR ? 19 : type == NV_ENC_PIC_TYPE_I ? 21 : 1;
        nal({static_cast<std::uint8_t>(unit << 1), 0x01, 0xAF, idx});
    } else {
        if (with_headers) out.insert(out.end(), {0x0A, 0x01, 0x00});
        out.insert(out.end(), {0x32, 0x02, static_cast<std::uint8_t>(type == NV_ENC_PIC_TYPE_IDR ? 0x10 : 0x30), idx});
    }
    return out;
}

// The session-bound prologue shared by every entry point after the open: the log, a scripted
// failure, the handle.
#define SESSION_ENTRY(name)                                                 \
    Runtime& r = runtime();                                                 \
    std::lock_guard lock(r.mutex);                                          \
    if (const NVENCSTATUS scripted = r.calls.enter(name)) {                     \
        if (Session* failed = session_of(r, encoder)) failed->last_error = "scripted failure of " name; \
        return scripted;                                                    \
    }                                                                       \
    Session* s = session_of(r, encoder);                                    \
    if (s == nullptr) return NV_ENC_ERR_INVALID_PTR;                        \
    if (s->open_failed && std::string_view(name) != "nvEncDestroyEncoder") return NV_ENC_ERR_INVALID_ENCODERDEVICE

NVENCSTATUS get_encode_guid_count(void* encoder, std::uint32_t* count) {
    SESSION_ENTRY("nvEncGetEncodeGUIDCount");
    if (count == nullptr) return NV_ENC_ERR_INVALID_PTR;
    *count = static_cast<std::uint32_t>(r.codecs.size());
    return NV_ENC_SUCCESS;
}

NVENCSTATUS get_encode_guids(void* encoder, GUID* guids, std::uint32_t size, std::uint32_t* count) {
    SESSION_ENTRY("nvEncGetEncodeGUIDs");
    if (guids == nullptr || count == nullptr) return NV_ENC_ERR_INVALID_PTR;
    const std::size_t n = std::min<std::size_t>(size, r.codecs.size());
    std::copy_n(r.codecs.begin(), n, guids);
    *count = static_cast<std::uint32_t>(n);
    return NV_ENC_SUCCESS;
}

NVENCSTATUS get_preset_config_ex(void* encoder, GUID codec, GUID preset, std::uint32_t tuning,
                                 NV_ENC_PRESET_CONFIG* config) {
    SESSION_ENTRY("nvEncGetEncodePresetConfigEx");
    if (config == nullptr) return NV_ENC_ERR_INVALID_PTR;
    if (config->version != NV_ENC_PRESET_CONFIG_VER || config->presetCfg.version != NV_ENC_CONFIG_VER) {
        return fail(*s, NV_ENC_ERR_INVALID_VERSION, "preset configuration of another version");
    }
    if (!offered(r, codec) || !(preset == NV_ENC_PRESET_P3_GUID) || tuning == 0 || tuning > 5) {
        return fail(*s, NV_ENC_ERR_INVALID_PARAM, "codec, preset or tuning not supported");
    }
    // The preset's own choices, which a client changes before initialising: a long GOP, constant QP,
    // and B-frames where the header says P3 has them (H.264 and HEVC, HIGH_QUALITY or LOSSLESS).
    config->presetCfg.gopLength = kPresetGopLength;
    const bool b_frames = !(codec == NV_ENC_CODEC_AV1_GUID) &&
                          (tuning == NV_ENC_TUNING_INFO_HIGH_QUALITY || tuning == kTuningLossless);
    config->presetCfg.frameIntervalP = b_frames ? 3 : 1;
    config->presetCfg.rcParams.rateControlMode = 0;
    config->presetCfg.rcParams.averageBitRate = 0;
    config->presetCfg.rcParams.maxBitRate = 0;
    config->presetCfg.encodeCodecConfig[0] = 0xA5;  // a codec setting the client must keep
    write_preset_idr_period(codec, config->presetCfg);
    // HEVC and AV1 chroma format and bit depths stay 0: the client names its input.
    return NV_ENC_SUCCESS;
}

NVENCSTATUS initialize_encoder(void* encoder, NV_ENC_INITIALIZE_PARAMS* params) {
    SESSION_ENTRY("nvEncInitializeEncoder");
    if (params == nullptr) return NV_ENC_ERR_INVALID_PTR;
    record(r, "nvEncInitializeEncoder", params);
    if (params->encodeConfig != nullptr) record(r, "nvEncInitializeEncoder.encodeConfig", params->encodeConfig);
    if (params->version != NV_ENC_INITIALIZE_PARAMS_VER ||
        (params->encodeConfig != nullptr && params->encodeConfig->version != NV_ENC_CONFIG_VER)) {
        return fail(*s, NV_ENC_ERR_INVALID_VERSION, "initialise parameters of another version");
    }
    if (s->initialized) return fail(*s, NV_ENC_ERR_INVALID_CALL, "encoder already initialised");
    if (!offered(r, params->encodeGUID) || params->encodeWidth == 0 || params->encodeHeight == 0 ||
        params->frameRateNum == 0 || params->frameRateDen == 0 || params->bufferFormat != NV_ENC_BUFFER_FORMAT_NV12) {
        return fail(*s, NV_ENC_ERR_INVALID_PARAM, "initialise parameters refused");
    }
    if (params->encodeConfig != nullptr && !names_its_input(params->encodeGUID, *params->encodeConfig)) {
        return fail(*s, NV_ENC_ERR_INVALID_PARAM, "chroma format or bit depth not set");
    }
    s->initialized = true;
    s->codec = params->encodeGUID;
    s->width = params->encodeWidth;
    s->height = params->encodeHeight;
    s->gop_length = params->encodeConfig != nullptr ? params->encodeConfig->gopLength : kPresetGopLength;
    // Without a configuration the preset's own holds: B-frames for H.264 and HEVC.
    const std::int32_t interval = params->encodeConfig != nullptr ? params->encodeConfig->frameIntervalP
                                                                   : (s->codec == NV_ENC_CODEC_AV1_GUID ? 1 : 3);
    s->frame_interval_p = params->enablePTD != 0 && interval > 1 ? static_cast<std::uint32_t>(interval) : 1;
    const IdrSettings idr = params->encodeConfig != nullptr ? read_idr_settings(s->codec, *params->encodeConfig)
                                                            : IdrSettings{kPresetGopLength, false};
    s->idr_period = idr.idr_period != 0 ? idr.idr_period : s->gop_length;
    s->repeat_headers = idr.repeat_headers;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS register_resource(void* encoder, NV_ENC_REGISTER_RESOURCE* params) {
    SESSION_ENTRY("nvEncRegisterResource");
    if (params == nullptr) return NV_ENC_ERR_INVALID_PTR;
    record(r, "nvEncRegisterResource", params);
    if (params->version != NV_ENC_REGISTER_RESOURCE_VER) return fail(*s, NV_ENC_ERR_INVALID_VERSION, "registration of another version");
    if (!s->initialized) return fail(*s, NV_ENC_ERR_ENCODER_NOT_INITIALIZED, "register before initialise");
    if (params->resourceToRegister == nullptr) return NV_ENC_ERR_INVALID_PTR;
    if (params->resourceType != NV_ENC_INPUT_RESOURCE_TYPE_DIRECTX || params->width != s->width ||
        params->height != s->height || params->bufferFormat != NV_ENC_BUFFER_FORMAT_NV12 ||
        params->bufferUsage != NV_ENC_INPUT_IMAGE) {
        return fail(*s, NV_ENC_ERR_INVALID_PARAM, "registration refused");
    }
    auto registration = std::make_unique<Registration>();
    registration->resource = params->resourceToRegister;
    params->registeredResource = registration.get();
    s->registrations.emplace(registration.get(), std::move(registration));
    return NV_ENC_SUCCESS;
}

NVENCSTATUS unregister_resource(void* encoder, NV_ENC_REGISTERED_PTR resource) {
    SESSION_ENTRY("nvEncUnregisterResource");
    const auto it = s->registrations.find(resource);
    if (it == s->registrations.end()) return NV_ENC_ERR_RESOURCE_NOT_REGISTERED;
    if (it->second->mapped) return fail(*s, NV_ENC_ERR_INVALID_CALL, "unregister of a mapped resource");
    s->registrations.erase(it);
    return NV_ENC_SUCCESS;
}

NVENCSTATUS map_input_resource(void* encoder, NV_ENC_MAP_INPUT_RESOURCE* params) {
    SESSION_ENTRY("nvEncMapInputResource");
    if (params == nullptr) return NV_ENC_ERR_INVALID_PTR;
    if (params->version != NV_ENC_MAP_INPUT_RESOURCE_VER) return fail(*s, NV_ENC_ERR_INVALID_VERSION, "mapping of another version");
    const auto it = s->registrations.find(params->registeredResource);
    if (it == s->registrations.end()) return NV_ENC_ERR_RESOURCE_NOT_REGISTERED;
    if (it->second->mapped) return fail(*s, NV_ENC_ERR_MAP_FAILED, "resource already mapped");
    it->second->mapped = true;
    flush_device_of(it->second->resource);
    // The mapped handle is distinct from the registration's.
    void* handle = reinterpret_cast<std::uint8_t*>(it->second.get()) + 1;
    s->mappings[handle] = Mapping{it->second.get()};
    params->mappedResource = handle;
    params->mappedBufferFmt = NV_ENC_BUFFER_FORMAT_NV12;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS unmap_input_resource(void* encoder, NV_ENC_INPUT_PTR mapped) {
    SESSION_ENTRY("nvEncUnmapInputResource");
    const auto it = s->mappings.find(mapped);
    if (it == s->mappings.end()) return NV_ENC_ERR_RESOURCE_NOT_MAPPED;
    if (it->second.encoded_into != nullptr && !it->second.spent && !s->flush_called) {
        return fail(*s, NV_ENC_ERR_INVALID_CALL, "unmap before the picture encoded from it was locked");
    }
    it->second.registration->mapped = false;
    s->mappings.erase(it);
    return NV_ENC_SUCCESS;
}

NVENCSTATUS create_bitstream_buffer(void* encoder, NV_ENC_CREATE_BITSTREAM_BUFFER* params) {
    SESSION_ENTRY("nvEncCreateBitstreamBuffer");
    if (params == nullptr) return NV_ENC_ERR_INVALID_PTR;
    if (params->version != NV_ENC_CREATE_BITSTREAM_BUFFER_VER) return fail(*s, NV_ENC_ERR_INVALID_VERSION, "buffer request of another version");
    if (!s->initialized) return fail(*s, NV_ENC_ERR_ENCODER_NOT_INITIALIZED, "buffer before initialise");
    auto buffer = std::make_unique<Buffer>();
    params->bitstreamBuffer = buffer.get();
    params->bitstreamBufferPtr = nullptr;  // reserved in API 13
    s->buffers.emplace(buffer.get(), std::move(buffer));
    return NV_ENC_SUCCESS;
}

NVENCSTATUS destroy_bitstream_buffer(void* encoder, NV_ENC_OUTPUT_PTR buffer) {
    SESSION_ENTRY("nvEncDestroyBitstreamBuffer");
    const auto it = s->buffers.find(buffer);
    if (it == s->buffers.end()) return NV_ENC_ERR_INVALID_PTR;
    if (it->second->holds_picture && !s->flush_called) {
        return fail(*s, NV_ENC_ERR_INVALID_CALL, "buffer of a picture in flight freed before the encoder was flushed");
    }
    if (it->second->locked) return fail(*s, NV_ENC_ERR_LOCK_BUSY, "destroy of a locked buffer");
    s->buffers.erase(it);
    return NV_ENC_SUCCESS;
}

// The picture's bitstream into the buffer: the test's next output, or one made from its type.
void fill(Runtime& r, Session& s, Buffer& out, const Picture& picture) {
    if (r.outputs.empty()) {
        out.picture_type = picture.type;
        const bool headers = picture.type == NV_ENC_PIC_TYPE_IDR && (!s.headers_written || s.repeat_headers);
        s.headers_written = s.headers_written || headers;
        out.bytes = made_picture(s.codec, picture.type, headers, picture.frame_idx);
    } else {
        const Output& next = r.outputs[r.next_output++ % r.outputs.size()];
        out.bytes = next.bytes;
        out.picture_type = next.picture_type;
    }
    out.timestamp = picture.timestamp;
    out.frame_idx = picture.frame_idx;
}

// The buffers submitted since the last reference receive, in their order, the pictures in
// encoding order: the reference (none at the end of stream), then the B pictures it completes.
void fill_in_encoding_order(Runtime& r, Session& s, const Picture* reference) {
    std::vector<Picture> order;
    if (reference != nullptr) order.push_back(*reference);
    for (Picture b : s.waiting) {
        if (reference == nullptr) b.type = NV_ENC_PIC_TYPE_P;  // nothing comes after them
        order.push_back(b);
    }
    for (std::size_t i = 0; i < order.size() && i < s.unfilled.size(); ++i) fill(r, s, *s.unfilled[i], order[i]);
    s.waiting.clear();
    s.unfilled.clear();
}

NVENCSTATUS encode_picture(void* encoder, NV_ENC_PIC_PARAMS* params) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    const NVENCSTATUS scripted = r.calls.enter("nvEncEncodePicture");
    Session* s = session_of(r, encoder);
    // Flushing is passing the end of stream and waiting for the call to return (NvEncDestroyEncoder),
    // whatever it answers; only an end of stream that succeeds completes what is held.
    const bool end_of_stream = params != nullptr && (params->encodePicFlags & NV_ENC_PIC_FLAG_EOS) != 0;
    if (s != nullptr && !s->open_failed && end_of_stream) s->flush_called = true;
    if (scripted != NV_ENC_SUCCESS) {
        if (s != nullptr) s->last_error = "scripted failure of nvEncEncodePicture";
        return scripted;
    }
    if (s == nullptr) return NV_ENC_ERR_INVALID_PTR;
    if (s->open_failed) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    if (params == nullptr) return NV_ENC_ERR_INVALID_PTR;
    record(r, "nvEncEncodePicture", params);
    if (params->version != NV_ENC_PIC_PARAMS_VER) return fail(*s, NV_ENC_ERR_INVALID_VERSION, "picture parameters of another version");
    if (!s->initialized) return fail(*s, NV_ENC_ERR_ENCODER_NOT_INITIALIZED, "encode before initialise");
    if (end_of_stream) {
        // No input, no output; what was held can be read now.
        s->ended = true;
        fill_in_encoding_order(r, *s, nullptr);
        for (auto& [handle, buffer] : s->buffers) buffer->held = false;
        return NV_ENC_SUCCESS;
    }
    if (s->ended) return fail(*s, NV_ENC_ERR_INVALID_CALL, "encode after end of stream");
    const auto mapping = s->mappings.find(params->inputBuffer);
    if (mapping == s->mappings.end()) return fail(*s, NV_ENC_ERR_RESOURCE_NOT_MAPPED, "input not mapped");
    if (mapping->second.spent) return fail(*s, NV_ENC_ERR_INVALID_CALL, "input mapping already used by a locked picture");
    const auto it = s->buffers.find(params->outputBitstream);
    if (it == s->buffers.end()) return fail(*s, NV_ENC_ERR_INVALID_PTR, "unknown bitstream buffer");
    Buffer& out = *it->second;
    if (out.locked) return fail(*s, NV_ENC_ERR_LOCK_BUSY, "bitstream buffer locked");
    if (out.holds_picture) return fail(*s, NV_ENC_ERR_INVALID_CALL, "bitstream buffer not read yet");
    if (params->inputWidth != s->width || params->inputHeight != s->height ||
        params->bufferFmt != NV_ENC_BUFFER_FORMAT_NV12 || params->pictureStruct != NV_ENC_PIC_STRUCT_FRAME) {
        return fail(*s, NV_ENC_ERR_INVALID_PARAM, "picture does not match the initialisation");
    }
    mapping->second.encoded_into = &out;
    out.holds_picture = true;
    out.submitted = ++s->submissions;
    s->unfilled.push_back(&out);
    const Picture picture{params->inputTimeStamp, params->frameIdx, next_picture_type(*s)};
    if (picture.type == NV_ENC_PIC_TYPE_B) {
        // Waits for its backward reference; its buffer receives a picture once that comes.
        out.held = true;
        s->waiting.push_back(picture);
        return NV_ENC_ERR_NEED_MORE_INPUT;
    }
    fill_in_encoding_order(r, *s, &picture);
    if (r.hold_next > 0) {
        --r.hold_next;
        out.held = true;
        return NV_ENC_ERR_NEED_MORE_INPUT;
    }
    for (auto& [handle, buffer] : s->buffers) buffer->held = false;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS lock_bitstream(void* encoder, NV_ENC_LOCK_BITSTREAM* params) {
    SESSION_ENTRY("nvEncLockBitstream");
    if (params == nullptr) return NV_ENC_ERR_INVALID_PTR;
    if (params->version != NV_ENC_LOCK_BITSTREAM_VER) return fail(*s, NV_ENC_ERR_INVALID_VERSION, "lock of another version");
    const auto it = s->buffers.find(params->outputBitstream);
    if (it == s->buffers.end()) return NV_ENC_ERR_INVALID_PTR;
    Buffer& out = *it->second;
    if (out.locked) return fail(*s, NV_ENC_ERR_LOCK_BUSY, "already locked");
    if (!out.holds_picture) return fail(*s, NV_ENC_ERR_INVALID_CALL, "no picture encoded into the buffer");
    if (out.held) return fail(*s, NV_ENC_ERR_INVALID_CALL, "lock of a picture held back for more input");
    for (const auto& [handle, other] : s->buffers) {
        if (other->holds_picture && !other->locked && other->submitted < out.submitted) {
            return fail(*s, NV_ENC_ERR_INVALID_CALL, "lock out of the order of submission");
        }
    }
    out.locked = true;
    for (auto& [handle, mapping] : s->mappings) {
        if (mapping.encoded_into == &out) mapping.spent = true;
    }
    params->bitstreamBufferPtr = out.bytes.data();
    params->bitstreamSizeInBytes = static_cast<std::uint32_t>(out.bytes.size());
    params->pictureType = out.picture_type;
    params->pictureStruct = NV_ENC_PIC_STRUCT_FRAME;
    params->outputTimeStamp = out.timestamp;
    params->frameIdx = out.frame_idx;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS unlock_bitstream(void* encoder, NV_ENC_OUTPUT_PTR buffer) {
    SESSION_ENTRY("nvEncUnlockBitstream");
    const auto it = s->buffers.find(buffer);
    if (it == s->buffers.end()) return NV_ENC_ERR_INVALID_PTR;
    if (!it->second->locked) return fail(*s, NV_ENC_ERR_INVALID_CALL, "unlock of a buffer not locked");
    it->second->locked = false;
    it->second->holds_picture = false;
    std::fill(it->second->bytes.begin(), it->second->bytes.end(), 0xEE);  // the memory is the runtime's again
    return NV_ENC_SUCCESS;
}

NVENCSTATUS destroy_encoder(void* encoder) {
    SESSION_ENTRY("nvEncDestroyEncoder");
    r.leaked += static_cast<int>(s->registrations.size() + s->mappings.size() + s->buffers.size());
    if (s->open_failed) {
        r.sessions.erase(encoder);
        return NV_ENC_SUCCESS;
    }
    if (!*s->device_alive) {
        ++r.destroyed_after_device;
    } else {
        static_cast<ID3D11Device*>(s->device)->SetPrivateDataInterface(s->device_watch, nullptr);
    }
    r.sessions.erase(encoder);
    return NV_ENC_SUCCESS;
}

const char* get_last_error_string(void* encoder) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.calls.log.emplace_back("nvEncGetLastErrorString");
    Session* s = session_of(r, encoder);
    return s == nullptr ? "invalid encoder" : s->last_error.c_str();
}

// A session that failed to open, handed back all the same: only nvEncDestroyEncoder takes it.
NVENCSTATUS refuse_open(Runtime& r, void** encoder, NVENCSTATUS status) {
    auto session = std::make_unique<Session>();
    session->open_failed = true;
    *encoder = session.get();
    r.sessions.emplace(session.get(), std::move(session));
    return status;
}

NVENCSTATUS open_encode_session_ex(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS* params, void** encoder) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    const NVENCSTATUS scripted = r.calls.enter("nvEncOpenEncodeSessionEx");
    if (params == nullptr || encoder == nullptr) return NV_ENC_ERR_INVALID_PTR;
    *encoder = nullptr;
    if (scripted != NV_ENC_SUCCESS) return refuse_open(r, encoder, scripted);
    record(r, "nvEncOpenEncodeSessionEx", params);
    if (params->version != NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER) return refuse_open(r, encoder, NV_ENC_ERR_INVALID_VERSION);
    if (params->apiVersion != NVENCAPI_VERSION) return refuse_open(r, encoder, NV_ENC_ERR_INVALID_VERSION);
    if (params->deviceType != NV_ENC_DEVICE_TYPE_DIRECTX) return refuse_open(r, encoder, NV_ENC_ERR_UNSUPPORTED_DEVICE);
    if (params->device == nullptr) return refuse_open(r, encoder, NV_ENC_ERR_INVALID_DEVICE);
    auto* device = static_cast<ID3D11Device*>(params->device);
    if (adapter_vendor(*device) != kNvidiaVendorId) return refuse_open(r, encoder, NV_ENC_ERR_UNSUPPORTED_DEVICE);
    auto session = std::make_unique<Session>();
    session->device = params->device;
    session->device_alive = std::make_shared<std::atomic<bool>>(true);
    // A GUID of this session's own, so that sessions on one device keep a watch each.
    session->device_watch = {0x6e76656e, 0x6661, 0x6b65, {0x77, 0x61, 0x74, 0x63, 0x68, 0, 0, 0}};
    std::memcpy(session->device_watch.Data4 + 4, &r.next_watch, sizeof r.next_watch);
    ++r.next_watch;
    auto* watch = new DeviceWatch(session->device_alive);
    const HRESULT watched = device->SetPrivateDataInterface(session->device_watch, watch);
    watch->Release();
    if (FAILED(watched)) return refuse_open(r, encoder, NV_ENC_ERR_INVALID_DEVICE);
    *encoder = session.get();
    r.sessions.emplace(session.get(), std::move(session));
    return NV_ENC_SUCCESS;
}

}  // namespace

FAKE_EXPORT NVENCSTATUS NvEncodeAPIGetMaxSupportedVersion(std::uint32_t* version) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    if (const NVENCSTATUS scripted = r.calls.enter("NvEncodeAPIGetMaxSupportedVersion")) return scripted;
    if (version == nullptr) return NV_ENC_ERR_INVALID_PTR;
    *version = r.max_version;  // major << 4 | minor, as the reference encodes it
    return NV_ENC_SUCCESS;
}

FAKE_EXPORT NVENCSTATUS NvEncodeAPICreateInstance(NV_ENCODE_API_FUNCTION_LIST* list) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    if (const NVENCSTATUS scripted = r.calls.enter("NvEncodeAPICreateInstance")) return scripted;
    if (list == nullptr) return NV_ENC_ERR_INVALID_PTR;
    if (list->version != NV_ENCODE_API_FUNCTION_LIST_VER) return NV_ENC_ERR_INVALID_VERSION;
    list->nvEncOpenEncodeSessionEx = &open_encode_session_ex;
    list->nvEncGetEncodeGUIDCount = &get_encode_guid_count;
    list->nvEncGetEncodeGUIDs = &get_encode_guids;
    list->nvEncGetEncodePresetConfigEx = &get_preset_config_ex;
    list->nvEncInitializeEncoder = &initialize_encoder;
    list->nvEncRegisterResource = &register_resource;
    list->nvEncUnregisterResource = &unregister_resource;
    list->nvEncMapInputResource = &map_input_resource;
    list->nvEncUnmapInputResource = &unmap_input_resource;
    list->nvEncCreateBitstreamBuffer = &create_bitstream_buffer;
    list->nvEncDestroyBitstreamBuffer = &destroy_bitstream_buffer;
    list->nvEncEncodePicture = &encode_picture;
    list->nvEncLockBitstream = &lock_bitstream;
    list->nvEncUnlockBitstream = &unlock_bitstream;
    list->nvEncDestroyEncoder = &destroy_encoder;
    list->nvEncGetLastErrorString = &get_last_error_string;
    return NV_ENC_SUCCESS;
}

// ---- The test's side (fake_nvenc.h) ----

FAKE_EXPORT void fake_nvenc_reset() {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.reset();
}

FAKE_EXPORT void fake_nvenc_hold_pictures(std::uint32_t count) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.hold_next = count;
}

FAKE_EXPORT void fake_nvenc_set_max_version(std::uint32_t version) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.max_version = version;
}

FAKE_EXPORT void fake_nvenc_offer_codecs(const void* guids, std::uint32_t count) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.codecs.assign(static_cast<const GUID*>(guids), static_cast<const GUID*>(guids) + count);
}

FAKE_EXPORT void fake_nvenc_add_output(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t picture_type) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.outputs.push_back(Output{std::vector<std::uint8_t>(bytes, bytes + size), picture_type});
}

FAKE_EXPORT void fake_nvenc_fail(const char* entry, std::int32_t status, std::uint32_t times) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    r.calls.failures[entry] = {status, times};
}

FAKE_EXPORT std::uint32_t fake_nvenc_log(char* out, std::uint32_t capacity) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    return r.calls.copy_log(out, capacity);
}

FAKE_EXPORT std::uint32_t fake_nvenc_recorded(const char* entry, std::uint32_t index, void* out, std::uint32_t size) {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    return r.calls.copy_recorded(entry, index, out, size);
}

FAKE_EXPORT std::int32_t fake_nvenc_live_objects() {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    std::size_t live = r.sessions.size();
    for (const auto& [handle, s] : r.sessions) {
        live += s->registrations.size() + s->mappings.size() + s->buffers.size();
        for (const auto& [buffer_handle, buffer] : s->buffers) live += buffer->locked ? 1 : 0;
    }
    return static_cast<std::int32_t>(live);
}

FAKE_EXPORT std::int32_t fake_nvenc_leaked_objects() {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    return r.leaked;
}

FAKE_EXPORT std::int32_t fake_nvenc_destroyed_after_device() {
    Runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    return r.destroyed_after_device;
}
