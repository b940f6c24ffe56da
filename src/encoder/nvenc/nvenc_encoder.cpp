#include "encoder/nvenc/nvenc_encoder.hpp"

#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "encoder/default_stream_info.hpp"
#include "encoder/encoded_packet_queue.hpp"
#include "encoder/gpu_interop/nv12_upload.hpp"
#include "encoder/time_base_frame_rate.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d/adapters.hpp"
#include "platform/d3d/device.hpp"
#include "platform/d3d/textures.hpp"
#include "platform/d3d11.hpp"
#include "platform/decl/nvenc_api.hpp"
#include "platform/dyn_lib.hpp"

namespace tavrinel::encoder::nvenc {

namespace api = platform::nvenc;
using platform::ComPtr;

namespace {

constexpr std::uint32_t kGopLength = 30;
constexpr std::int32_t kFrameIntervalP = 1;
// DXGI's vendor id of NVIDIA adapters, the only ones NVENC opens a session on.
constexpr UINT kNvidiaVendorId = 0x10DE;
constexpr std::uint32_t kDefaultNvencBitrate = 2'000'000;
// A runtime listing more encode GUIDs than this is not believed: no GPU has nearly as many codecs.
constexpr std::uint32_t kMaxEncodeGuids = 64;

// A line the NVENC layer writes to standard output (teardown order, the runtime's last error).
void print_line(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

EncodeError nvenc_failed(api::NVENCSTATUS status, std::string_view step) {
    return EncodeError::backend_failure().with_cause(status, step);
}

std::optional<GUID> codec_guid(Codec codec) {
    switch (codec) {
        case Codec::H264: return api::NV_ENC_CODEC_H264_GUID;
        case Codec::Hevc: return api::NV_ENC_CODEC_HEVC_GUID;
        case Codec::Av1: return api::NV_ENC_CODEC_AV1_GUID;
        default: return std::nullopt;
    }
}

// The runtime library, its function list and one encode session on it. The session is destroyed
// after every NVENC object of it and while its Direct3D 11 device still lives; the library goes
// with this object, after the device.
struct Session {
    platform::DynLib library;
    api::NV_ENCODE_API_FUNCTION_LIST functions{};
    void* encoder = nullptr;

    explicit Session(platform::DynLib lib) : library(std::move(lib)) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { destroy_encoder(); }

    void destroy_encoder() {
        if (encoder == nullptr) return;
        print_line("Dropping encoder, this should happen last");
        functions.nvEncDestroyEncoder(std::exchange(encoder, nullptr));
    }
};

// Keyframes are IDR pictures only, so every GOP must start with one that carries the parameter
// sets: the IDR period follows the GOP length (the preset's own is longer, leaving I pictures a
// decoder cannot start at) and the SPS/PPS (AV1: the sequence header) go with each IDR picture.
// HEVC and AV1 also name the input: 4:2:0 (chromaFormatIDC 1) of 8 bits in and out. A preset may
// leave these at 0, and a bit depth of 0 is NV_ENC_BIT_DEPTH_INVALID (nvEncodeAPI.h), so they are
// written whatever the preset answered.
void set_codec_config(api::NV_ENC_CONFIG& config, Codec codec) {
    auto* codec_config = config.encodeCodecConfig;
    if (codec == Codec::H264) {
        api::NV_ENC_CONFIG_H264_HEAD head;
        std::memcpy(&head, codec_config, sizeof head);
        head.idrPeriod = kGopLength;
        head.bitFields |= api::NV_ENC_CONFIG_H264_REPEAT_SPS_PPS;
        std::memcpy(codec_config, &head, sizeof head);
        return;
    }
    const bool hevc = codec == Codec::Hevc;
    api::NV_ENC_CONFIG_HEVC_AV1_HEAD head;
    std::memcpy(&head, codec_config, sizeof head);
    head.idrPeriod = kGopLength;
    head.bitFields |= hevc ? api::NV_ENC_CONFIG_HEVC_REPEAT_SPS_PPS : api::NV_ENC_CONFIG_AV1_REPEAT_SEQ_HDR;
    const std::uint32_t shift = hevc ? api::NV_ENC_CONFIG_HEVC_CHROMA_FORMAT_SHIFT : api::NV_ENC_CONFIG_AV1_CHROMA_FORMAT_SHIFT;
    head.bitFields = (head.bitFields & ~(0x3u << shift)) | (api::NV_ENC_CHROMA_FORMAT_420 << shift);
    std::memcpy(codec_config, &head, sizeof head);
    const api::NV_ENC_BIT_DEPTHS depths{api::NV_ENC_BIT_DEPTH_8, api::NV_ENC_BIT_DEPTH_8};
    std::memcpy(codec_config + (hevc ? api::NV_ENC_CONFIG_HEVC_OUTPUT_BIT_DEPTH_OFFSET : api::NV_ENC_CONFIG_AV1_OUTPUT_BIT_DEPTH_OFFSET),
                &depths, sizeof depths);
}

// The first NVIDIA adapter; none when DXGI lists none (then the default adapter is used). On a
// laptop with two GPUs the first adapter is usually the integrated one, where NVENC opens nothing.
ComPtr<IDXGIAdapter1> nvidia_adapter() {
    auto factory = platform::d3d::create_dxgi_factory();
    if (!factory.ok()) return {};
    ComPtr<IDXGIAdapter1> found;
    platform::d3d::walk_adapters(*factory.value().get(), [&](UINT, IDXGIAdapter1& adapter) {
        DXGI_ADAPTER_DESC1 desc{};
        if (SUCCEEDED(adapter.GetDesc1(&desc)) && desc.VendorId == kNvidiaVendorId) {
            found = ComPtr<IDXGIAdapter1>::retain(&adapter);
            return false;
        }
        return true;
    });
    return found;
}

Result<ComPtr<ID3D11Texture2D>, EncodeError> nvenc_create_nv12_texture(ID3D11Device& device, std::uint32_t width,
                                                                       std::uint32_t height, D3D11_USAGE usage,
                                                                       UINT cpu_access, UINT bind_flags) {
    const auto desc = platform::d3d::texture_desc(width, height, DXGI_FORMAT_NV12, usage, bind_flags, cpu_access);
    auto texture = platform::d3d::create_texture(device, desc);
    if (!texture.ok()) return Err(call_failed(texture.error().hr, texture.error().step));
    return std::move(texture).value();
}

// A blocking lock of the buffer's picture (doNotWait 0).
std::unique_ptr<api::NV_ENC_LOCK_BITSTREAM> lock_request(api::NV_ENC_OUTPUT_PTR bitstream) {
    auto lock = std::make_unique<api::NV_ENC_LOCK_BITSTREAM>();
    std::memset(lock.get(), 0, sizeof(api::NV_ENC_LOCK_BITSTREAM));
    lock->version = api::NV_ENC_LOCK_BITSTREAM_VER;
    lock->outputBitstream = bitstream;
    return lock;
}

// Pictures the runtime holds at most; with no B-frames and no lookahead it holds none.
constexpr std::size_t kMaxSlots = 16;

}  // namespace

struct NvencEncoder::State {
    // One picture's way through NVENC: an input texture registered once, its mapping while a
    // picture encoded from it is in flight, and the bitstream buffer the picture is written to. The
    // first is made at open; more only while the runtime holds pictures back
    // (NV_ENC_ERR_NEED_MORE_INPUT), since a held picture keeps its input mapped and its buffer unread.
    struct Slot {
        ComPtr<ID3D11Texture2D> input;
        api::NV_ENC_REGISTERED_PTR registered = nullptr;
        api::NV_ENC_OUTPUT_PTR bitstream = nullptr;
        api::NV_ENC_INPUT_PTR mapped = nullptr;  // set from the mapping until the picture was read
        bool locked = false;                     // the picture's bitstream was locked, not yet unlocked
        std::int64_t pts = 0;
        std::int64_t duration = 0;
    };

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // The order the runtime needs: the encoder flushed before any resource is freed (an encoder
    // dropped without finish, as the support probe drops it, included), every picture still in
    // flight read and its input unmapped, what depends on the session before it, and the session
    // before its device.
    ~State() {
        if (session) release_session_objects();
        slots.clear();
        staging.reset();
        context.reset();
        device.reset();
        session.reset();
    }

    EncodedPacketQueue packets;
    StreamInfo stream;
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<ID3D11Texture2D> staging;
    std::unique_ptr<Session> session;
    std::vector<std::unique_ptr<Slot>> slots;
    // Submitted pictures in their order: those the runtime holds (not to be read before a later
    // submission succeeds), and those whose bitstream can be read.
    std::deque<Slot*> held;
    std::deque<Slot*> ready;
    // A taken picture whose locked bitstream had no bytes (its packet lost): the next encode or
    // finish answers it.
    std::optional<EncodeError> unreported;
    std::uint32_t input_width = 0;
    std::uint32_t input_height = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frame_index = 0;
    bool initialized = false;  // nvEncInitializeEncoder succeeded
    bool flushed = false;      // the end-of-stream picture was taken
    bool finished = false;

    Status<EncodeError> make_device_and_textures();
    Status<EncodeError> load_runtime();
    Status<EncodeError> initialize(const VideoEncodeConfig& config, const GUID& codec);
    Status<EncodeError> register_slot(Slot& slot);
    Result<Slot*, EncodeError> free_slot();
    Status<EncodeError> upload(const std::uint8_t* nv12, Slot& slot);
    Status<EncodeError> submit(const VideoFrame& frame, Slot& slot);
    Status<EncodeError> end_of_stream();
    Status<EncodeError> read_ready();
    void queue_packet(const Slot& slot, const api::NV_ENC_LOCK_BITSTREAM& lock);
    Status<EncodeError> earlier_pictures();
    void release_slot(Slot& slot);
    void release_session_objects();
};

Status<EncodeError> NvencEncoder::State::make_device_and_textures() {
    static constexpr D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_0};
    const ComPtr<IDXGIAdapter1> nvidia = nvidia_adapter();
    auto made = platform::d3d::create_d3d11_device(nvidia.get(), 0, kLevels);
    if (!made.ok()) return Err(call_failed(made.error().hr, made.error().step));
    device = std::move(made).value();
    device->GetImmediateContext(context.put());
    if (!context) return Err(EncodeError::backend_failure().at("ID3D11Device::GetImmediateContext"));
    auto staged = nvenc_create_nv12_texture(*device.get(), width, height, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_WRITE, 0);
    if (!staged.ok()) return Err(staged.error());
    staging = std::move(staged).value();
    // Only copied into and read by NVENC, so bound to no pipeline stage: an NV12 texture of default
    // usage without bind flags is valid Direct3D 11 (and what a frames pool without bind flags
    // hands NVENC), where wine's Direct3D 11 refuses NV12 bound as a shader resource.
    auto in = nvenc_create_nv12_texture(*device.get(), width, height, D3D11_USAGE_DEFAULT, 0, 0);
    if (!in.ok()) return Err(in.error());
    auto& first = slots.emplace_back(std::make_unique<Slot>());
    first->input = std::move(in).value();
    D3D11_TEXTURE2D_DESC desc{};
    first->input->GetDesc(&desc);
    input_width = desc.Width;
    input_height = desc.Height;
    return {};
}

Status<EncodeError> NvencEncoder::State::load_runtime() {
    auto library = platform::DynLib::open("nvEncodeAPI64.dll");
    if (!library) {
        // The system's reason (Linux's dlopen has none to give).
        const std::uint32_t code = library.error().system_code;
        if (code == 0) return Err(EncodeError::backend_failure().at("LoadLibraryExW"));
        return Err(EncodeError::backend_failure().with_cause(static_cast<std::int32_t>(code), "LoadLibraryExW"));
    }
    const auto create = library->function<api::NvEncodeAPICreateInstanceFn>("NvEncodeAPICreateInstance");
    const auto max_version = library->function<api::NvEncodeAPIGetMaxSupportedVersionFn>("NvEncodeAPIGetMaxSupportedVersion");
    if (create == nullptr || max_version == nullptr) return Err(EncodeError::backend_failure().at("GetProcAddress"));
    // A driver older than the API this library speaks cannot serve it: the machine lacks support,
    // nothing failed. The runtime writes its version as major << 4 | minor.
    std::uint32_t supported = 0;
    if (const auto status = max_version(&supported)) return Err(nvenc_failed(status, "NvEncodeAPIGetMaxSupportedVersion"));
    if (supported < ((api::NVENCAPI_MAJOR_VERSION << 4) | api::NVENCAPI_MINOR_VERSION)) {
        return Err(EncodeError::unsupported().at("NvEncodeAPIGetMaxSupportedVersion"));
    }
    auto made = std::make_unique<Session>(std::move(*library));
    made->functions.version = api::NV_ENCODE_API_FUNCTION_LIST_VER;
    if (const auto status = create(&made->functions)) return Err(nvenc_failed(status, "NvEncodeAPICreateInstance"));
    const auto& f = made->functions;
    if (f.nvEncOpenEncodeSessionEx == nullptr || f.nvEncGetEncodeGUIDCount == nullptr || f.nvEncGetEncodeGUIDs == nullptr ||
        f.nvEncGetEncodePresetConfigEx == nullptr || f.nvEncInitializeEncoder == nullptr ||
        f.nvEncRegisterResource == nullptr || f.nvEncUnregisterResource == nullptr || f.nvEncMapInputResource == nullptr ||
        f.nvEncUnmapInputResource == nullptr || f.nvEncCreateBitstreamBuffer == nullptr ||
        f.nvEncDestroyBitstreamBuffer == nullptr || f.nvEncEncodePicture == nullptr || f.nvEncLockBitstream == nullptr ||
        f.nvEncUnlockBitstream == nullptr || f.nvEncDestroyEncoder == nullptr || f.nvEncGetLastErrorString == nullptr) {
        return Err(EncodeError::backend_failure().at("NvEncodeAPICreateInstance"));
    }
    api::NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS params{};
    params.version = api::NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER;
    params.deviceType = api::NV_ENC_DEVICE_TYPE_DIRECTX;
    params.device = device.get();
    params.apiVersion = api::NVENCAPI_VERSION;
    void* encoder = nullptr;
    if (const auto status = f.nvEncOpenEncodeSessionEx(&params, &encoder)) {
        // "If the creation of encoder session fails, the client must call NvEncDestroyEncoder"
        // (nvEncodeAPI.h) on the handle it may still have been given.
        if (encoder != nullptr) f.nvEncDestroyEncoder(encoder);
        return Err(nvenc_failed(status, "nvEncOpenEncodeSessionEx"));
    }
    if (encoder == nullptr) return Err(EncodeError::backend_failure().at("nvEncOpenEncodeSessionEx"));
    made->encoder = encoder;
    session = std::move(made);
    return {};
}

Status<EncodeError> NvencEncoder::State::initialize(const VideoEncodeConfig& config, const GUID& codec) {
    const auto& f = session->functions;
    void* encoder = session->encoder;
    std::uint32_t count = 0;
    if (const auto status = f.nvEncGetEncodeGUIDCount(encoder, &count)) return Err(nvenc_failed(status, "nvEncGetEncodeGUIDCount"));
    std::vector<GUID> guids(std::min(count, kMaxEncodeGuids));
    std::uint32_t listed = 0;
    if (const auto status = f.nvEncGetEncodeGUIDs(encoder, guids.data(), static_cast<std::uint32_t>(guids.size()), &listed)) {
        return Err(nvenc_failed(status, "nvEncGetEncodeGUIDs"));
    }
    guids.resize(std::min<std::size_t>(listed, guids.size()));
    bool offered = false;
    for (const GUID& g : guids) offered = offered || g == codec;
    if (!offered) return Err(EncodeError::unsupported().at("nvEncGetEncodeGUIDs"));

    auto preset = std::make_unique<api::NV_ENC_PRESET_CONFIG>();
    std::memset(preset.get(), 0, sizeof(api::NV_ENC_PRESET_CONFIG));
    preset->version = api::NV_ENC_PRESET_CONFIG_VER;
    preset->presetCfg.version = api::NV_ENC_CONFIG_VER;
    if (const auto status = f.nvEncGetEncodePresetConfigEx(encoder, codec, api::NV_ENC_PRESET_P3_GUID,
                                                           api::NV_ENC_TUNING_INFO_HIGH_QUALITY, preset.get())) {
        return Err(nvenc_failed(status, "nvEncGetEncodePresetConfigEx"));
    }
    api::NV_ENC_CONFIG& encode_config = preset->presetCfg;
    encode_config.gopLength = kGopLength;
    // IPP: no B-frames (the P3 preset turns them on for H.264 and HEVC, nvEncodeAPI.h). Packets
    // take their times from the frame submitted with their buffer, which is right only while the
    // runtime does not reorder pictures; with B-frames a buffer receives a later frame's picture.
    static_assert(kFrameIntervalP == 1, "packet times and order assume no B-frames");
    encode_config.frameIntervalP = kFrameIntervalP;
    encode_config.rcParams.rateControlMode = api::NV_ENC_PARAMS_RC_VBR;
    encode_config.rcParams.averageBitRate = config.bitrate != 0 ? config.bitrate : kDefaultNvencBitrate;
    set_codec_config(encode_config, config.codec);

    auto params = std::make_unique<api::NV_ENC_INITIALIZE_PARAMS>();
    std::memset(params.get(), 0, sizeof(api::NV_ENC_INITIALIZE_PARAMS));
    params->version = api::NV_ENC_INITIALIZE_PARAMS_VER;
    params->encodeGUID = codec;
    params->presetGUID = api::NV_ENC_PRESET_P3_GUID;
    params->encodeWidth = params->darWidth = width;
    params->encodeHeight = params->darHeight = height;
    const FrameRate rate = frame_rate_of_time_base(config.time_base_num, config.time_base_den);
    params->frameRateNum = rate.numerator;
    params->frameRateDen = rate.denominator;
    params->enableEncodeAsync = 0;
    params->enablePTD = 1;
    params->encodeConfig = &encode_config;
    params->tuningInfo = api::NV_ENC_TUNING_INFO_HIGH_QUALITY;
    params->bufferFormat = api::NV_ENC_BUFFER_FORMAT_NV12;
    if (const auto status = f.nvEncInitializeEncoder(encoder, params.get())) {
        return Err(nvenc_failed(status, "nvEncInitializeEncoder"));
    }
    return {};
}

// The slot's input texture registered for the encoder's life (it is mapped per picture), then its
// output buffer.
Status<EncodeError> NvencEncoder::State::register_slot(Slot& slot) {
    const auto& f = session->functions;
    void* encoder = session->encoder;
    auto reg = std::make_unique<api::NV_ENC_REGISTER_RESOURCE>();
    std::memset(reg.get(), 0, sizeof(api::NV_ENC_REGISTER_RESOURCE));
    reg->version = api::NV_ENC_REGISTER_RESOURCE_VER;
    reg->resourceType = api::NV_ENC_INPUT_RESOURCE_TYPE_DIRECTX;
    reg->width = input_width;
    reg->height = input_height;
    reg->pitch = 0;
    reg->subResourceIndex = 0;
    reg->resourceToRegister = slot.input.get();
    // The runtime reads the registered surface in this format; left undefined it refuses it.
    reg->bufferFormat = api::NV_ENC_BUFFER_FORMAT_NV12;
    reg->bufferUsage = api::NV_ENC_INPUT_IMAGE;
    if (const auto status = f.nvEncRegisterResource(encoder, reg.get())) return Err(nvenc_failed(status, "nvEncRegisterResource"));
    slot.registered = reg->registeredResource;

    api::NV_ENC_CREATE_BITSTREAM_BUFFER buffer{};
    buffer.version = api::NV_ENC_CREATE_BITSTREAM_BUFFER_VER;
    if (const auto status = f.nvEncCreateBitstreamBuffer(encoder, &buffer)) {
        // A slot without its buffer is no slot: the input goes back, so that none is left half made.
        release_slot(slot);
        return Err(nvenc_failed(status, "nvEncCreateBitstreamBuffer"));
    }
    slot.bitstream = buffer.bitstreamBuffer;
    return {};
}

// What the slot holds of the session, with no picture in flight on it.
void NvencEncoder::State::release_slot(Slot& slot) {
    const auto& f = session->functions;
    if (slot.registered != nullptr) f.nvEncUnregisterResource(session->encoder, std::exchange(slot.registered, nullptr));
    if (slot.bitstream != nullptr) {
        print_line("Dropping bitstream buffer");
        f.nvEncDestroyBitstreamBuffer(session->encoder, std::exchange(slot.bitstream, nullptr));
    }
}

// A slot with no picture in flight; a new one while the runtime holds every other.
Result<NvencEncoder::State::Slot*, EncodeError> NvencEncoder::State::free_slot() {
    for (const auto& slot : slots) {
        if (slot->mapped == nullptr) return slot.get();
    }
    if (slots.size() >= kMaxSlots) return Err(EncodeError::backend_failure().at("nvEncEncodePicture"));
    auto texture = nvenc_create_nv12_texture(*device.get(), width, height, D3D11_USAGE_DEFAULT, 0, 0);
    if (!texture.ok()) return Err(texture.error());
    // Kept only once whole: a slot without its registration or buffer would be handed out again.
    auto added = std::make_unique<Slot>();
    added->input = std::move(texture).value();
    if (auto registered = register_slot(*added); !registered.ok()) return Err(registered.error());
    return slots.emplace_back(std::move(added)).get();
}

void NvencEncoder::State::release_session_objects() {
    const auto& f = session->functions;
    void* encoder = session->encoder;
    // "The client must flush the encoder before freeing any resources" (nvEncodeAPI.h,
    // NvEncDestroyEncoder): the end of stream, passed again when finish's failed. A picture the
    // runtime completed is read, so that its input is unmapped after its lock as the runtime asks,
    // and unmapped even when the read fails, since nothing will use it any more. A picture still
    // held after a failed end of stream was never completed: its buffer must not be locked (the
    // runtime answers a lock only after a submission succeeded, nvEncodeAPI.h), so its input is
    // unmapped unread.
    if (initialized && !flushed) (void)end_of_stream();
    for (Slot* slot : ready) {
        const auto lock = lock_request(slot->bitstream);
        if (slot->locked || f.nvEncLockBitstream(encoder, lock.get()) == api::NV_ENC_SUCCESS) {
            f.nvEncUnlockBitstream(encoder, slot->bitstream);
        }
    }
    for (std::deque<Slot*>* queue : {&ready, &held}) {
        for (Slot* slot : *queue) f.nvEncUnmapInputResource(encoder, std::exchange(slot->mapped, nullptr));
        queue->clear();
    }
    for (const auto& slot : slots) {
        if (slot->registered != nullptr) f.nvEncUnregisterResource(encoder, slot->registered);
    }
    for (const auto& slot : slots) {
        if (slot->bitstream == nullptr) continue;
        print_line("Dropping bitstream buffer");
        f.nvEncDestroyBitstreamBuffer(encoder, slot->bitstream);
    }
    session->destroy_encoder();
}

Result<NvencEncoder, EncodeError> NvencEncoder::open(const VideoEncodeConfig& config, platform::Clock&) {
    const auto codec = codec_guid(config.codec);
    if (!codec || config.cpu_upload == 0) return Err(EncodeError::unsupported());
    if (config.width == 0 || config.height == 0 || config.width % 2 != 0 || config.height % 2 != 0) {
        return Err(EncodeError::invalid_input());
    }
    if (config.input_format != PixelFormat::Nv12) return Err(EncodeError::unsupported());
    if (config.time_base_den == 0) return Err(EncodeError::invalid_input());

    auto state = std::make_unique<State>();
    state->width = config.width;
    state->height = config.height;
    state->stream = configured_video_stream_info(config);
    // A failure anywhere releases what was made, in the state's order.
    if (auto made = state->make_device_and_textures(); !made.ok()) return Err(made.error());
    if (auto loaded = state->load_runtime(); !loaded.ok()) return Err(loaded.error());
    if (auto initialized = state->initialize(config, *codec); !initialized.ok()) return Err(initialized.error());
    state->initialized = true;
    if (auto registered = state->register_slot(*state->slots.front()); !registered.ok()) return Err(registered.error());
    return NvencEncoder(std::move(state));
}

NvencEncoder::NvencEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
NvencEncoder::NvencEncoder(NvencEncoder&&) noexcept = default;
NvencEncoder& NvencEncoder::operator=(NvencEncoder&&) noexcept = default;
NvencEncoder::~NvencEncoder() = default;

// The frame into the staging texture row by row at the mapping's pitch (the driver pads rows),
// then on the GPU into the slot's input texture.
Status<EncodeError> NvencEncoder::State::upload(const std::uint8_t* nv12, Slot& slot) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (const HRESULT hr = context->Map(staging.get(), 0, D3D11_MAP_WRITE, 0, &mapped); FAILED(hr)) {
        return Err(call_failed(hr, "ID3D11DeviceContext::Map"));
    }
    // A pitch narrower than a row, or a mapping too small for the rows, would write outside it.
    const std::uint64_t rows = std::uint64_t{height} + height / 2;
    if (mapped.pData == nullptr || mapped.RowPitch < width ||
        (mapped.DepthPitch != 0 && std::uint64_t{mapped.RowPitch} * (rows - 1) + width > mapped.DepthPitch)) {
        context->Unmap(staging.get(), 0);
        return Err(EncodeError::backend_failure().at("ID3D11DeviceContext::Map"));
    }
    gpu_interop::copy_nv12_to_pitched(nv12, width, height, static_cast<std::uint8_t*>(mapped.pData), mapped.RowPitch,
                                      std::size_t{mapped.RowPitch} * height);
    context->Unmap(staging.get(), 0);
    context->CopyResource(slot.input.get(), staging.get());
    return {};
}

// The slot's input is mapped for this one picture: the mapping makes the runtime wait for the copy
// into the texture, and is undone once the picture's bitstream was read.
Status<EncodeError> NvencEncoder::State::submit(const VideoFrame& frame, Slot& slot) {
    const auto& f = session->functions;
    void* encoder = session->encoder;
    auto map = std::make_unique<api::NV_ENC_MAP_INPUT_RESOURCE>();
    std::memset(map.get(), 0, sizeof(api::NV_ENC_MAP_INPUT_RESOURCE));
    map->version = api::NV_ENC_MAP_INPUT_RESOURCE_VER;
    map->registeredResource = slot.registered;
    if (const auto status = f.nvEncMapInputResource(encoder, map.get())) {
        return Err(nvenc_failed(status, "nvEncMapInputResource"));
    }
    slot.mapped = map->mappedResource;
    slot.pts = frame.pts;
    slot.duration = frame.duration;

    auto pic = std::make_unique<api::NV_ENC_PIC_PARAMS>();
    std::memset(pic.get(), 0, sizeof(api::NV_ENC_PIC_PARAMS));
    pic->version = api::NV_ENC_PIC_PARAMS_VER;
    pic->inputWidth = input_width;
    pic->inputHeight = input_height;
    pic->inputPitch = 0;
    pic->frameIdx = frame_index++;
    pic->inputTimeStamp = frame.pts > 0 ? static_cast<std::uint64_t>(frame.pts) : 0;
    pic->inputBuffer = slot.mapped;
    pic->outputBitstream = slot.bitstream;
    pic->bufferFmt = api::NV_ENC_BUFFER_FORMAT_NV12;
    pic->pictureStruct = api::NV_ENC_PIC_STRUCT_FRAME;
    pic->pictureType = api::NV_ENC_PIC_TYPE_UNKNOWN;
    const auto status = f.nvEncEncodePicture(encoder, pic.get());
    // "Not a fatal error": the runtime keeps the picture and hands its bitstream out once a later
    // submission succeeds; until then its buffer must not be locked (nvEncodeAPI.h).
    if (status == api::NV_ENC_ERR_NEED_MORE_INPUT) {
        held.push_back(&slot);
        return {};
    }
    if (status != api::NV_ENC_SUCCESS) {
        const char* text = f.nvEncGetLastErrorString(encoder);
        print_line(text != nullptr ? text : "");
        // Nothing was submitted from the mapping, so nothing is left to wait for.
        f.nvEncUnmapInputResource(encoder, std::exchange(slot.mapped, nullptr));
        return Err(nvenc_failed(status, "nvEncEncodePicture"));
    }
    held.push_back(&slot);
    ready.insert(ready.end(), held.begin(), held.end());
    held.clear();
    // The frame is taken: a read that fails now is answered by the next encode or finish.
    (void)read_ready();
    return {};
}

Status<EncodeError> NvencEncoder::State::end_of_stream() {
    auto pic = std::make_unique<api::NV_ENC_PIC_PARAMS>();
    std::memset(pic.get(), 0, sizeof(api::NV_ENC_PIC_PARAMS));
    pic->version = api::NV_ENC_PIC_PARAMS_VER;
    pic->encodePicFlags = api::NV_ENC_PIC_FLAG_EOS;
    if (const auto status = session->functions.nvEncEncodePicture(session->encoder, pic.get())) {
        return Err(nvenc_failed(status, "nvEncEncodePicture"));
    }
    flushed = true;
    ready.insert(ready.end(), held.begin(), held.end());
    held.clear();
    return {};
}

// The pictures whose bitstream can be read, in the order they were submitted: locked, copied,
// unlocked, its input unmapped (the runtime wants it unmapped only after a successful lock). A step
// that fails leaves the picture first, to be done again from that step by the next encode or
// finish before anything else; its packet is queued once.
Status<EncodeError> NvencEncoder::State::read_ready() {
    const auto& f = session->functions;
    void* encoder = session->encoder;
    while (!ready.empty()) {
        Slot& slot = *ready.front();
        if (!slot.locked) {
            const auto lock = lock_request(slot.bitstream);
            if (const auto status = f.nvEncLockBitstream(encoder, lock.get())) return Err(nvenc_failed(status, "nvEncLockBitstream"));
            slot.locked = true;
            queue_packet(slot, *lock);
        }
        if (const auto status = f.nvEncUnlockBitstream(encoder, slot.bitstream)) return Err(nvenc_failed(status, "nvEncUnlockBitstream"));
        slot.locked = false;
        if (const auto status = f.nvEncUnmapInputResource(encoder, slot.mapped)) return Err(nvenc_failed(status, "nvEncUnmapInputResource"));
        slot.mapped = nullptr;
        ready.pop_front();
    }
    return {};
}

void NvencEncoder::State::queue_packet(const Slot& slot, const api::NV_ENC_LOCK_BITSTREAM& lock) {
    const auto* bytes = static_cast<const std::uint8_t*>(lock.bitstreamBufferPtr);
    if (bytes == nullptr && lock.bitstreamSizeInBytes != 0) {
        unreported = EncodeError::backend_failure().at("nvEncLockBitstream");
        return;
    }
    MediaPacket packet;
    packet.payload = Bytes::copy_of(std::span(bytes, lock.bitstreamSizeInBytes));
    // The slot's own times: frameIntervalP 1 asks for no B-frames, so the buffer holds the picture
    // submitted with it (open).
    packet.pts = packet.dts = slot.pts;
    packet.duration = slot.duration;
    packet.stream_id = 0;
    // The flag comes from the picture type the runtime reports, not from nvenc_scan_keyframe: the
    // runtime knows what it encoded, where the scan would miss an IDR slice behind a 3-byte start
    // code and would count any AV1 packet carrying a sequence header. Only a picture a decoder can
    // start at counts: an IDR picture (H.264, HEVC) or a key frame (AV1, which NVENC reports as
    // IDR); a non-IDR I picture or an AV1 intra-only frame (reported as I) does not.
    packet.keyframe = lock.pictureType == api::NV_ENC_PIC_TYPE_IDR;
    packets.push(std::move(packet));
}

// Before a call takes its own frame (or ends the stream): the pictures taken earlier whose read
// failed are read again, and a failure that stands is this call's answer.
Status<EncodeError> NvencEncoder::State::earlier_pictures() {
    if (auto read = read_ready(); !read.ok()) return read;
    if (unreported) return Err(*std::exchange(unreported, std::nullopt));
    return {};
}

Status<EncodeError> NvencEncoder::encode(const VideoFrame& frame) {
    State& s = *state_;
    if (s.finished) return Err(EncodeError::closed());
    const Bytes* bytes = frame.bytes();
    if (bytes == nullptr) return Err(EncodeError::unsupported());
    const std::uint64_t needed = std::uint64_t{s.width} * s.height + std::uint64_t{s.width} * (s.height / 2);
    if (frame.width != s.width || frame.height != s.height || bytes->size() < needed) {
        return Err(EncodeError::invalid_input());
    }
    // A picture whose read failed earlier comes out first; while it cannot, no frame is taken.
    if (auto earlier = s.earlier_pictures(); !earlier.ok()) return earlier;
    auto slot = s.free_slot();
    if (!slot.ok()) return Err(slot.error());
    if (auto uploaded = s.upload(bytes->data(), *slot.value()); !uploaded.ok()) return uploaded;
    return s.submit(frame, *slot.value());
}

Result<std::optional<MediaPacket>, EncodeError> NvencEncoder::poll_packet() { return state_->packets.pop(); }

const StreamInfo& NvencEncoder::stream_info() const { return state_ ? state_->stream : default_video_stream_info(); }

// The pictures read that can be, then the end of stream, then the pictures the runtime held until
// it. What fails is done again by the next finish: a held picture is never given up while the end
// of stream can still be sent.
Status<EncodeError> NvencEncoder::finish() {
    State& s = *state_;
    s.finished = true;
    if (auto earlier = s.earlier_pictures(); !earlier.ok()) return earlier;
    if (!s.flushed) {
        if (auto flushed = s.end_of_stream(); !flushed.ok()) return flushed;
    }
    return s.earlier_pictures();
}

}  // namespace tavrinel::encoder::nvenc
