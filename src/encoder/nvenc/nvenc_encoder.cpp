#include "encoder/nvenc/nvenc_encoder.hpp"

#include <cstdio>
#include <cstring>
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
void make_every_gop_start_at_an_idr(api::NV_ENC_CONFIG& config, Codec codec) {
    auto* codec_config = config.encodeCodecConfig;
    if (codec == Codec::H264) {
        api::NV_ENC_CONFIG_H264_HEAD head;
        std::memcpy(&head, codec_config, sizeof head);
        head.idrPeriod = kGopLength;
        head.bitFields |= api::NV_ENC_CONFIG_H264_REPEAT_SPS_PPS;
        std::memcpy(codec_config, &head, sizeof head);
        return;
    }
    api::NV_ENC_CONFIG_HEVC_AV1_HEAD head;
    std::memcpy(&head, codec_config, sizeof head);
    head.idrPeriod = kGopLength;
    head.bitFields |= codec == Codec::Hevc ? api::NV_ENC_CONFIG_HEVC_REPEAT_SPS_PPS : api::NV_ENC_CONFIG_AV1_REPEAT_SEQ_HDR;
    std::memcpy(codec_config, &head, sizeof head);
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

}  // namespace

struct NvencEncoder::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // The order the runtime needs: what depends on the session goes before it, and the session
    // before its device.
    ~State() {
        if (session && registered_input != nullptr) {
            session->functions.nvEncUnregisterResource(session->encoder, registered_input);
        }
        if (session && bitstream != nullptr) {
            print_line("Dropping bitstream buffer");
            session->functions.nvEncDestroyBitstreamBuffer(session->encoder, bitstream);
        }
        if (session) session->destroy_encoder();
        input.reset();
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
    ComPtr<ID3D11Texture2D> input;
    std::unique_ptr<Session> session;
    api::NV_ENC_REGISTERED_PTR registered_input = nullptr;
    std::uint32_t input_width = 0;
    std::uint32_t input_height = 0;
    api::NV_ENC_OUTPUT_PTR bitstream = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frame_index = 0;
    bool finished = false;

    Status<EncodeError> make_device_and_textures();
    Status<EncodeError> load_runtime();
    Status<EncodeError> initialize(const VideoEncodeConfig& config, const GUID& codec);
    Status<EncodeError> register_input();
    Status<EncodeError> upload(const std::uint8_t* nv12);
    Status<EncodeError> submit(const VideoFrame& frame);
    Result<MediaPacket, EncodeError> encode_mapped(const VideoFrame& frame, api::NV_ENC_INPUT_PTR mapped);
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
    input = std::move(in).value();
    return {};
}

Status<EncodeError> NvencEncoder::State::load_runtime() {
    auto library = platform::DynLib::open("nvEncodeAPI64.dll");
    if (!library) return Err(EncodeError::backend_failure().at("LoadLibraryExW"));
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
    encode_config.frameIntervalP = 1;
    encode_config.rcParams.rateControlMode = api::NV_ENC_PARAMS_RC_VBR;
    encode_config.rcParams.averageBitRate = config.bitrate != 0 ? config.bitrate : kDefaultNvencBitrate;
    make_every_gop_start_at_an_idr(encode_config, config.codec);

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

// The input texture registered once for the encoder's life (it is mapped per picture); then the
// output buffer.
Status<EncodeError> NvencEncoder::State::register_input() {
    const auto& f = session->functions;
    void* encoder = session->encoder;
    D3D11_TEXTURE2D_DESC desc{};
    input->GetDesc(&desc);
    input_width = desc.Width;
    input_height = desc.Height;

    auto reg = std::make_unique<api::NV_ENC_REGISTER_RESOURCE>();
    std::memset(reg.get(), 0, sizeof(api::NV_ENC_REGISTER_RESOURCE));
    reg->version = api::NV_ENC_REGISTER_RESOURCE_VER;
    reg->resourceType = api::NV_ENC_INPUT_RESOURCE_TYPE_DIRECTX;
    reg->width = input_width;
    reg->height = input_height;
    reg->pitch = 0;
    reg->subResourceIndex = 0;
    reg->resourceToRegister = input.get();
    // The runtime reads the registered surface in this format; left undefined it refuses it.
    reg->bufferFormat = api::NV_ENC_BUFFER_FORMAT_NV12;
    reg->bufferUsage = api::NV_ENC_INPUT_IMAGE;
    if (const auto status = f.nvEncRegisterResource(encoder, reg.get())) return Err(nvenc_failed(status, "nvEncRegisterResource"));
    registered_input = reg->registeredResource;

    api::NV_ENC_CREATE_BITSTREAM_BUFFER buffer{};
    buffer.version = api::NV_ENC_CREATE_BITSTREAM_BUFFER_VER;
    if (const auto status = f.nvEncCreateBitstreamBuffer(encoder, &buffer)) {
        return Err(nvenc_failed(status, "nvEncCreateBitstreamBuffer"));
    }
    bitstream = buffer.bitstreamBuffer;
    return {};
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
    if (auto registered = state->register_input(); !registered.ok()) return Err(registered.error());
    return NvencEncoder(std::move(state));
}

NvencEncoder::NvencEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
NvencEncoder::NvencEncoder(NvencEncoder&&) noexcept = default;
NvencEncoder& NvencEncoder::operator=(NvencEncoder&&) noexcept = default;
NvencEncoder::~NvencEncoder() = default;

// The frame into the staging texture row by row at the mapping's pitch (the driver pads rows),
// then on the GPU into the registered input texture.
Status<EncodeError> NvencEncoder::State::upload(const std::uint8_t* nv12) {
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
    context->CopyResource(input.get(), staging.get());
    return {};
}

// The input texture is mapped for this one picture: the mapping makes the runtime wait for the
// copy into the texture, and is undone once the picture's bitstream was read.
Status<EncodeError> NvencEncoder::State::submit(const VideoFrame& frame) {
    const auto& f = session->functions;
    auto map = std::make_unique<api::NV_ENC_MAP_INPUT_RESOURCE>();
    std::memset(map.get(), 0, sizeof(api::NV_ENC_MAP_INPUT_RESOURCE));
    map->version = api::NV_ENC_MAP_INPUT_RESOURCE_VER;
    map->registeredResource = registered_input;
    if (const auto status = f.nvEncMapInputResource(session->encoder, map.get())) {
        return Err(nvenc_failed(status, "nvEncMapInputResource"));
    }
    auto packet = encode_mapped(frame, map->mappedResource);
    const auto unmapped = f.nvEncUnmapInputResource(session->encoder, map->mappedResource);
    if (!packet.ok()) return Err(packet.error());
    if (unmapped != 0) return Err(nvenc_failed(unmapped, "nvEncUnmapInputResource"));
    packets.push(std::move(packet).value());
    return {};
}

Result<MediaPacket, EncodeError> NvencEncoder::State::encode_mapped(const VideoFrame& frame, api::NV_ENC_INPUT_PTR mapped) {
    const auto& f = session->functions;
    void* encoder = session->encoder;
    auto pic = std::make_unique<api::NV_ENC_PIC_PARAMS>();
    std::memset(pic.get(), 0, sizeof(api::NV_ENC_PIC_PARAMS));
    pic->version = api::NV_ENC_PIC_PARAMS_VER;
    pic->inputWidth = input_width;
    pic->inputHeight = input_height;
    pic->inputPitch = 0;
    pic->frameIdx = frame_index++;
    pic->inputTimeStamp = frame.pts > 0 ? static_cast<std::uint64_t>(frame.pts) : 0;
    pic->inputBuffer = mapped;
    pic->outputBitstream = bitstream;
    pic->bufferFmt = api::NV_ENC_BUFFER_FORMAT_NV12;
    pic->pictureStruct = api::NV_ENC_PIC_STRUCT_FRAME;
    pic->pictureType = api::NV_ENC_PIC_TYPE_UNKNOWN;
    if (const auto status = f.nvEncEncodePicture(encoder, pic.get())) {
        const char* text = f.nvEncGetLastErrorString(encoder);
        print_line(text != nullptr ? text : "");
        return Err(nvenc_failed(status, "nvEncEncodePicture"));
    }

    auto lock = std::make_unique<api::NV_ENC_LOCK_BITSTREAM>();
    std::memset(lock.get(), 0, sizeof(api::NV_ENC_LOCK_BITSTREAM));
    lock->version = api::NV_ENC_LOCK_BITSTREAM_VER;
    lock->outputBitstream = bitstream;
    if (const auto status = f.nvEncLockBitstream(encoder, lock.get())) return Err(nvenc_failed(status, "nvEncLockBitstream"));
    const auto* bytes = static_cast<const std::uint8_t*>(lock->bitstreamBufferPtr);
    if (bytes == nullptr && lock->bitstreamSizeInBytes != 0) {
        f.nvEncUnlockBitstream(encoder, bitstream);
        return Err(EncodeError::backend_failure().at("nvEncLockBitstream"));
    }
    MediaPacket packet;
    packet.payload = Bytes::copy_of(std::span(bytes, lock->bitstreamSizeInBytes));
    packet.pts = packet.dts = frame.pts;
    packet.duration = frame.duration;
    packet.stream_id = 0;
    // The flag comes from the picture type the runtime reports, not from nvenc_scan_keyframe: the
    // runtime knows what it encoded, where the scan would miss an IDR slice behind a 3-byte start
    // code and would count any AV1 packet carrying a sequence header. Only a picture a decoder can
    // start at counts: an IDR picture (H.264, HEVC) or a key frame (AV1, which NVENC reports as
    // IDR); a non-IDR I picture or an AV1 intra-only frame (reported as I) does not.
    packet.keyframe = lock->pictureType == api::NV_ENC_PIC_TYPE_IDR;
    if (const auto status = f.nvEncUnlockBitstream(encoder, bitstream)) return Err(nvenc_failed(status, "nvEncUnlockBitstream"));
    return packet;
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
    if (auto uploaded = s.upload(bytes->data()); !uploaded.ok()) return uploaded;
    return s.submit(frame);
}

Result<std::optional<MediaPacket>, EncodeError> NvencEncoder::poll_packet() { return state_->packets.pop(); }

const StreamInfo& NvencEncoder::stream_info() const { return state_ ? state_->stream : default_video_stream_info(); }

Status<EncodeError> NvencEncoder::finish() {
    State& s = *state_;
    if (s.finished) return {};
    s.finished = true;
    auto pic = std::make_unique<api::NV_ENC_PIC_PARAMS>();
    std::memset(pic.get(), 0, sizeof(api::NV_ENC_PIC_PARAMS));
    pic->version = api::NV_ENC_PIC_PARAMS_VER;
    pic->encodePicFlags = api::NV_ENC_PIC_FLAG_EOS;
    if (const auto status = s.session->functions.nvEncEncodePicture(s.session->encoder, pic.get())) {
        return Err(nvenc_failed(status, "nvEncEncodePicture"));
    }
    return {};
}

}  // namespace tavrinel::encoder::nvenc
