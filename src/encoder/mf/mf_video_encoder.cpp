#include "encoder/mf/mf_video_encoder.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "codec/av1.hpp"
#include "codec/avc.hpp"
#include "codec/hevc.hpp"
#include "encoder/default_stream_info.hpp"
#include "encoder/encoded_packet_queue.hpp"
#include "encoder/gpu_interop/gpu_input_stage.hpp"
#include "encoder/mf/output_packet.hpp"
#include "encoder/mf/video_transform_setup.hpp"
#include "encoder/time_base_frame_rate.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mf/media_foundation_start.hpp"
#include "platform/mf/mf_time.hpp"
#include "platform/mf/transform_events.hpp"
#include "platform/mf/transform_output.hpp"
#include "platform/mf_transform.hpp"
#include "platform/mf_transform_io.hpp"
#include "platform/transform_messages.hpp"

namespace tavrinel::encoder::mf {

using platform::ComPtr;
using namespace std::chrono_literals;

namespace {

// The Microsoft H.264 encoder transform, created by class for memory mode.
constexpr CLSID kH264EncoderTransform = {0x6ca50344, 0x051a, 0x4ded, {0x97, 0x79, 0xa4, 0x33, 0x05, 0x16, 0x5e, 0x35}};

constexpr std::uint32_t kDefaultVideoBitrate = 2'000'000;
constexpr auto kInputWait = 500ms;
constexpr auto kDrainWait = 500ms;
constexpr auto kWaitStep = 1ms;
constexpr auto kAsyncSettle = 50ms;

// None for the codecs no Media Foundation encoder is asked for.
const GUID* subtype_of(Codec codec) {
    switch (codec) {
        case Codec::H264: return &MFVideoFormat_H264;
        case Codec::Hevc: return &MFVideoFormat_HEVC;
        case Codec::Av1: return &MFVideoFormat_AV1;
        case Codec::Vp9: return &MFVideoFormat_VP90;
        default: return nullptr;
    }
}

// What texture mode holds beside the transform. Outside State, so that its default member
// initialisers are complete where State's optional of it is instantiated.
struct TextureMode {
    ComPtr<ID3D11Device> device;
    ComPtr<IMFDXGIDeviceManager> manager;
    platform::mf::TransformEventPump events;  // without a queue for a synchronous transform
    bool provides_samples = false;
    std::optional<gpu_interop::GpuInputStage> input;  // made once the input type is set
};

}  // namespace

struct MfVideoEncoder::State {
    using Texture = TextureMode;

    explicit State(platform::Clock& c) : clock(c) {}
    State(const State&) = delete;
    ~State() {
        if (asynchronous()) clock.sleep_for(kAsyncSettle);
        transform.reset();
        stream.codec_config = Bytes();
        packets = EncodedPacketQueue();
        if (texture) {
            texture->input.reset();
            texture->device.reset();
            texture->manager.reset();
            texture->events = platform::mf::TransformEventPump();
        }
    }

    // First, so that it goes last: Media Foundation runs until everything of it is released.
    platform::mf::MediaFoundationStart media_foundation;
    platform::Clock& clock;
    EncodedPacketQueue packets;
    StreamInfo stream;
    std::optional<Texture> texture;  // none: memory mode
    ComPtr<IMFTransform> transform;
    std::uint64_t nv12_size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t output_buffer_size = 1;
    bool finished = false;
    bool drain_sent = false;
    // After a frame the transform took, collecting its outputs failed (an output may be lost with
    // it): the next encode or finish collects again first, and answers the failure once.
    bool outputs_pending = false;
    std::optional<EncodeError> unreported;

    TimeBase time_base() const { return stream.time_base; }
    bool asynchronous() const { return texture && texture->events.asynchronous(); }
    Status<EncodeError> pump_events();
    Status<EncodeError> drain_outputs();
    Result<platform::mf::TransformOutput::Kind, EncodeError> take_one(bool provides);
    Status<EncodeError> take_announced();
    Status<EncodeError> follow_stream_change(int& changes_in_a_row);
    void read_codec_config();
    Status<EncodeError> wait_for_input_request();
    void wait_for_drain_complete();
    Status<EncodeError> encode_texture(const VideoFrame& frame);
    Status<EncodeError> encode_memory(const VideoFrame& frame);
    Status<EncodeError> give(IMFSample& sample, const VideoFrame& frame);
    void after_input();
    Status<EncodeError> collect_outputs();
    Status<EncodeError> earlier_outputs();
};

// Reads every event waiting in the queue without blocking.
Status<EncodeError> MfVideoEncoder::State::pump_events() {
    if (!texture) return {};
    if (const HRESULT hr = texture->events.poll(); FAILED(hr)) {
        return Err(call_failed(hr, "IMFMediaEventGenerator::GetEvent"));
    }
    return {};
}

// One output into the queue; a picture given out frees its input texture.
Result<platform::mf::TransformOutput::Kind, EncodeError> MfVideoEncoder::State::take_one(bool provides) {
    using platform::mf::TransformOutput;
    TransformOutput output = platform::mf::take_transform_output(*transform.get(), provides, output_buffer_size);
    LONGLONG time = 0;
    const bool timed = output.kind == TransformOutput::Kind::Sample && SUCCEEDED(output.sample->GetSampleTime(&time));
    if (auto queued = queue_output_packet(output, stream, packets); !queued.ok()) return Err(queued.error());
    if (timed && texture && texture->input) texture->input->picture_out(time);
    return output.kind;
}

// The new output type the transform offers, then the sequence header it carries.
Status<EncodeError> MfVideoEncoder::State::follow_stream_change(int& changes_in_a_row) {
    if (auto set = mf::follow_stream_change(*transform.get(), changes_in_a_row); !set.ok()) return set;
    read_codec_config();
    return {};
}

// One announced output of an asynchronous transform; after a stream change the same output is
// asked for again.
Status<EncodeError> MfVideoEncoder::State::take_announced() {
    using Kind = platform::mf::TransformOutput::Kind;
    for (int changes = 0;;) {
        auto kind = take_one(texture->provides_samples);
        if (!kind.ok()) return Err(kind.error());
        if (kind.value() != Kind::StreamChange) return {};
        if (auto followed = follow_stream_change(changes); !followed.ok()) return followed;
    }
}

Status<EncodeError> MfVideoEncoder::State::drain_outputs() {
    using Kind = platform::mf::TransformOutput::Kind;
    if (asynchronous()) {
        for (;;) {
            if (auto pumped = pump_events(); !pumped.ok()) return pumped;
            if (!texture->events.output_announced()) return {};
            texture->events.output_taken();
            if (auto taken = take_announced(); !taken.ok()) return taken;
        }
    }
    const bool provides = texture && texture->provides_samples;
    for (int changes = 0;;) {
        auto kind = take_one(provides);
        if (!kind.ok()) return Err(kind.error());
        switch (kind.value()) {
            case Kind::NeedMoreInput: return {};
            case Kind::StreamChange:
                if (auto followed = follow_stream_change(changes); !followed.ok()) return followed;
                break;
            default: changes = 0; break;
        }
    }
}

// The transform's sequence header, in container form where one can be built from it.
void MfVideoEncoder::State::read_codec_config() {
    ComPtr<IMFMediaType> type;
    UINT32 size = 0;
    if (FAILED(transform->GetOutputCurrentType(0, type.put())) || !type ||
        FAILED(type->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &size)) || size == 0) {
        return;
    }
    std::vector<std::uint8_t> blob(size);
    UINT32 read = 0;
    if (FAILED(type->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, blob.data(), size, &read)) || read == 0) return;
    blob.resize(std::min(read, size));
    const Bytes raw = Bytes::adopt(std::move(blob));
    switch (stream.codec) {
        case Codec::H264: stream.codec_config = codec::avc_annex_b_to_length_prefixed(raw).config.value_or(raw); break;
        case Codec::Hevc: stream.codec_config = codec::hevc_annex_b_to_length_prefixed(raw).config.value_or(raw); break;
        case Codec::Av1: stream.codec_config = codec::av1_find_sequence_header(raw).value_or(raw); break;
        default: stream.codec_config = raw; break;
    }
}

// Each look takes the events and, unless input is asked for, collects the announced outputs; the
// limit is checked after each look, so the last look follows the sleep that passes it.
Status<EncodeError> MfVideoEncoder::State::wait_for_input_request() {
    constexpr platform::mf::TransformWait kWait{.limit = kInputWait, .step = kWaitStep, .look_first = true};
    Status<EncodeError> failed;
    auto look = [&] {
        failed = pump_events();
        if (failed.ok() && !texture->events.input_requested()) failed = drain_outputs();
        return failed.ok();
    };
    switch (texture->events.wait_for_input_request(clock, kWait, look)) {
        case platform::mf::WaitEnd::Ready: return {};
        case platform::mf::WaitEnd::TimedOut: return Err(EncodeError::backend_failure().at("METransformNeedInput"));
        case platform::mf::WaitEnd::Failed: return failed;
    }
    return Err(EncodeError::backend_failure().at("METransformNeedInput"));
}

// After a drain command an asynchronous transform announces its last outputs, then the drain's
// end; collect until that end, bounded so a transform that never reports it cannot hang finish.
void MfVideoEncoder::State::wait_for_drain_complete() {
    constexpr platform::mf::TransformWait kWait{.limit = kDrainWait, .step = kWaitStep};
    (void)texture->events.wait_for_drain_complete(clock, kWait, [&] { return drain_outputs().ok(); });
}

// The frame's times on the sample, then ProcessInput.
Status<EncodeError> MfVideoEncoder::State::give(IMFSample& sample, const VideoFrame& frame) {
    // A frame without a duration lasts one unit of the time base.
    const std::int64_t duration = platform::mf::to_mf_duration(std::max<std::int64_t>(frame.duration, 1), time_base());
    if (HRESULT hr = sample.SetSampleTime(platform::mf::to_mf_time(frame.pts, time_base()).value_or(0)); FAILED(hr)) {
        return Err(call_failed(hr, "IMFSample::SetSampleTime"));
    }
    if (HRESULT hr = sample.SetSampleDuration(duration); FAILED(hr)) {
        return Err(call_failed(hr, "IMFSample::SetSampleDuration"));
    }
    if (HRESULT hr = transform->ProcessInput(0, &sample, 0); FAILED(hr)) {
        constexpr std::string_view kStep = "IMFTransform::ProcessInput";
        // On the encoder's own device a lost device names the device's removal reason.
        if (texture && texture->device) return Err(platform::to_family_error<EncodeError>(hr, kStep, *texture->device.get()));
        return Err(call_failed(hr, kStep));
    }
    return {};
}

// What follows a frame the transform took: its events, its ready outputs, its sequence header. The
// frame is taken whatever comes of them: a failure is the next call's answer.
void MfVideoEncoder::State::after_input() {
    if (asynchronous()) texture->events.input_given();
    if (auto collected = collect_outputs(); !collected.ok()) {
        outputs_pending = true;
        unreported = collected.error();
    }
}

Status<EncodeError> MfVideoEncoder::State::collect_outputs() {
    if (asynchronous()) {
        if (auto pumped = pump_events(); !pumped.ok()) return pumped;
    }
    if (auto drained = drain_outputs(); !drained.ok()) return drained;
    if (stream.codec_config.empty()) read_codec_config();
    return {};
}

// Before a call gives its own frame (or drains): the outputs an earlier frame left are collected
// again; a failure is answered once (the new one when collecting fails again).
Status<EncodeError> MfVideoEncoder::State::earlier_outputs() {
    if (outputs_pending) {
        if (auto collected = collect_outputs(); !collected.ok()) {
            unreported.reset();
            return collected;
        }
        outputs_pending = false;
    }
    if (unreported) return Err(*std::exchange(unreported, std::nullopt));
    return {};
}

namespace {

// A sample over the texture's subresource, without copying it.
Result<ComPtr<IMFSample>, EncodeError> wrap_texture_sample(ID3D11Texture2D* texture, std::uint32_t subresource) {
    ComPtr<IMFMediaBuffer> buffer;
    if (HRESULT hr = MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture, subresource, 0, buffer.put());
        FAILED(hr) || !buffer) {
        return Err(call_failed(hr, "MFCreateDXGISurfaceBuffer"));
    }
    if (auto two_d = buffer.query<IMF2DBuffer>(IID_IMF2DBuffer)) {
        DWORD length = 0;
        if (SUCCEEDED(two_d->GetContiguousLength(&length))) {
            if (HRESULT hr = buffer->SetCurrentLength(length); FAILED(hr)) {
                return Err(call_failed(hr, "IMFMediaBuffer::SetCurrentLength"));
            }
        }
    }
    ComPtr<IMFSample> sample;
    if (HRESULT hr = MFCreateSample(sample.put()); FAILED(hr) || !sample) return Err(call_failed(hr, "MFCreateSample"));
    if (HRESULT hr = sample->AddBuffer(buffer.get()); FAILED(hr)) {
        return Err(call_failed(hr, "IMFSample::AddBuffer"));
    }
    return sample;
}

}  // namespace

// The frame's texture goes through the GPU input stage (checked, copied or converted into a
// texture the encoder owns), so the caller may reuse its texture once this returns.
Status<EncodeError> MfVideoEncoder::State::encode_texture(const VideoFrame& frame) {
    const GpuFrameHandle* gpu = frame.gpu();
    if (gpu == nullptr || gpu->kind != GpuFrameHandle::kD3d11Texture) return Err(EncodeError::unsupported());
    if (frame.width != width || frame.height != height) return Err(EncodeError::invalid_input());
    auto* texture_pointer = static_cast<ID3D11Texture2D*>(gpu->pointer);
    if (texture_pointer == nullptr) return Err(EncodeError::invalid_input());
    if (auto earlier = earlier_outputs(); !earlier.ok()) return earlier;
    if (auto waited = wait_for_input_request(); !waited.ok()) return waited;
    const std::int64_t time = platform::mf::to_mf_time(frame.pts, time_base()).value_or(0);
    auto copy = texture->input->copy_in(texture_pointer, gpu->subresource, time);
    if (!copy.ok()) return Err(copy.error());
    auto sample = wrap_texture_sample(copy.value(), 0);
    if (!sample.ok()) {
        texture->input->picture_out(time);
        return Err(sample.error());
    }
    if (auto given = give(*sample.value().get(), frame); !given.ok()) {
        texture->input->picture_out(time);  // refused: the transform holds nothing of it
        return given;
    }
    after_input();
    return {};
}

Status<EncodeError> MfVideoEncoder::State::encode_memory(const VideoFrame& frame) {
    const Bytes* bytes = frame.bytes();
    if (bytes == nullptr) return Err(EncodeError::unsupported());
    // The input type is NV12; bytes of any other layout would be encoded as garbage.
    if (frame.pixel_format != PixelFormat::Nv12) return Err(EncodeError::unsupported());
    if (frame.width != width || frame.height != height) return Err(EncodeError::invalid_input());
    if (nv12_size > std::numeric_limits<std::uint32_t>::max() || bytes->size() < nv12_size) {
        return Err(EncodeError::invalid_input());
    }
    if (auto earlier = earlier_outputs(); !earlier.ok()) return earlier;
    auto sample = platform::memory_sample_holding(bytes->span().first(static_cast<std::size_t>(nv12_size)));
    if (!sample.ok()) return Err(platform::to_family_error<EncodeError>(sample.error()));
    if (auto given = give(*sample.value().get(), frame); !given.ok()) return given;
    after_input();
    return {};
}

namespace {

struct Common {
    const GUID* subtype;
    std::uint32_t rate_numerator;
    std::uint32_t rate_denominator;
    std::uint32_t bitrate;
};

Result<Common, EncodeError> check_config(const VideoEncodeConfig& config) {
    const GUID* subtype = subtype_of(config.codec);
    if (subtype == nullptr) return Err(EncodeError::unsupported());
    if (config.width == 0 || config.height == 0 || config.width % 2 != 0 || config.height % 2 != 0) {
        return Err(EncodeError::invalid_input());
    }
    // NV12 in both modes; BGRA only as textures, which the GPU input stage converts where the
    // transform takes NV12 only.
    if (config.input_format == PixelFormat::Yuv420Planar ||
        (config.input_format == PixelFormat::Bgra && config.cpu_upload != 0)) {
        return Err(EncodeError::unsupported());
    }
    if (config.time_base_den == 0) return Err(EncodeError::invalid_input());
    const FrameRate rate = frame_rate_of_time_base(config.time_base_num, config.time_base_den);
    return Common{subtype, rate.numerator, rate.denominator, config.bitrate != 0 ? config.bitrate : kDefaultVideoBitrate};
}

Result<ComPtr<IMFTransform>, EncodeError> memory_transform(Codec codec, const GUID& subtype) {
    if (codec != Codec::H264) return enum_video_encoders(subtype, false);
    ComPtr<IMFTransform> transform;
    if (HRESULT hr = CoCreateInstance(kH264EncoderTransform, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                                      transform.put_void());
        FAILED(hr) || !transform) {
        return Err(call_failed(hr, "CoCreateInstance(H.264 encoder)"));
    }
    return transform;
}

// Direct3D 11 awareness, then the asynchronous unlock and event generator where the transform is
// asynchronous. The attributes are read once: a transform may answer none (IMFTransform::
// GetAttributes is optional, E_NOTIMPL), and is then neither Direct3D 11 aware nor asynchronous.
Status<EncodeError> prepare_hardware_transform(IMFTransform& transform, MfVideoEncoder::State& state) {
    ComPtr<IMFAttributes> attributes;
    UINT32 aware = 0;
    if (HRESULT hr = transform.GetAttributes(attributes.put()); FAILED(hr) || !attributes) {
        return Err(EncodeError::unsupported().with_cause(FAILED(hr) ? hr : E_POINTER, "IMFTransform::GetAttributes"));
    }
    if (HRESULT hr = attributes->GetUINT32(MF_SA_D3D11_AWARE, &aware); FAILED(hr)) {
        return Err(EncodeError::unsupported().with_cause(hr, "IMFAttributes::GetUINT32(MF_SA_D3D11_AWARE)"));
    }
    if (aware == 0) return Err(EncodeError::unsupported().at("MF_SA_D3D11_AWARE"));
    UINT32 async = 0;
    if (SUCCEEDED(attributes->GetUINT32(MF_TRANSFORM_ASYNC, &async)) && async != 0) {
        if (HRESULT hr = attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1); FAILED(hr)) {
            return Err(call_failed(hr, "IMFAttributes::SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK)"));
        }
        ComPtr<IMFMediaEventGenerator> events;
        if (HRESULT hr = transform.QueryInterface(IID_IMFMediaEventGenerator, events.put_void()); FAILED(hr) || !events) {
            return Err(call_failed(hr, "QueryInterface(IMFMediaEventGenerator)"));
        }
        state.texture->events = platform::mf::TransformEventPump(std::move(events));
    }
    return {};
}

Status<EncodeError> open_texture(const VideoEncodeConfig& config, const GUID& subtype, MfVideoEncoder::State& state) {
    if (config.device.kind != EncodeDevice::Kind::D3d11 || config.device.pointer == nullptr) {
        return Err(EncodeError::invalid_input());
    }
    auto& texture = state.texture.emplace();
    texture.device = ComPtr<ID3D11Device>::retain(static_cast<ID3D11Device*>(config.device.pointer));
    if (auto multithread = texture.device.query<ID3D10Multithread>(IID_ID3D10Multithread)) {
        multithread->SetMultithreadProtected(1);
    }
    UINT token = 0;
    if (HRESULT hr = MFCreateDXGIDeviceManager(&token, texture.manager.put()); FAILED(hr) || !texture.manager) {
        return Err(call_failed(hr, "MFCreateDXGIDeviceManager"));
    }
    if (HRESULT hr = texture.manager->ResetDevice(texture.device.get(), token); FAILED(hr)) {
        return Err(platform::to_family_error<EncodeError>(hr, "IMFDXGIDeviceManager::ResetDevice", *texture.device.get()));
    }
    auto transform = enum_video_encoders(subtype, true);
    if (!transform.ok()) return Err(transform.error());
    state.transform = std::move(transform).value();
    if (auto prepared = prepare_hardware_transform(*state.transform.get(), state); !prepared.ok()) return prepared;
    if (HRESULT hr = state.transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER,
                                                     reinterpret_cast<ULONG_PTR>(texture.manager.get()));
        FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::ProcessMessage(SET_D3D_MANAGER)"));
    }
    return {};
}

}  // namespace

Result<MfVideoEncoder, EncodeError> MfVideoEncoder::open(const VideoEncodeConfig& config, platform::Clock& clock) {
    auto common = check_config(config);
    if (!common.ok()) return Err(common.error());
    auto media_foundation = platform::mf::open_media_foundation();
    if (!media_foundation.ok()) return Err(media_foundation.error().as<EncodeError>());
    auto state = std::make_unique<State>(clock);
    state->media_foundation = std::move(media_foundation->started);
    const bool memory = config.cpu_upload != 0;
    if (memory) {
        auto transform = memory_transform(config.codec, *common->subtype);
        if (!transform.ok()) return Err(transform.error());
        state->transform = std::move(transform).value();
    } else if (auto opened = open_texture(config, *common->subtype, *state); !opened.ok()) {
        return Err(opened.error());
    }
    const VideoTypes types{config.width, config.height, common->rate_numerator, common->rate_denominator,
                           common->bitrate, *common->subtype, config.input_format};
    auto input_subtype = build_video_media_types(*state->transform.get(), types);
    if (!input_subtype.ok()) return Err(input_subtype.error());
    if (!memory) {
        // Frames arrive as the configuration says; the transform reads them as its input type says.
        const gpu_interop::GpuInputStage::Shape shape{
            config.width, config.height,
            config.input_format == PixelFormat::Bgra ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_NV12,
            input_subtype.value() == MFVideoFormat_ARGB32 ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_NV12};
        auto stage = gpu_interop::GpuInputStage::open(state->texture->device, shape);
        if (!stage.ok()) return Err(stage.error());
        state->texture->input.emplace(std::move(stage).value());
    }
    if (auto started = start_streaming(*state->transform.get()); !started.ok()) return Err(started.error());
    MFT_OUTPUT_STREAM_INFO info{};
    if (HRESULT hr = state->transform->GetOutputStreamInfo(0, &info); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::GetOutputStreamInfo"));
    }
    state->output_buffer_size = std::max<std::uint32_t>(info.cbSize, 1);
    if (!memory) state->texture->provides_samples = (info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) != 0;
    const std::uint64_t pixels = std::uint64_t{config.width} * config.height;
    state->nv12_size = pixels + pixels / 2;
    state->width = config.width;
    state->height = config.height;
    state->stream = configured_video_stream_info(config);
    state->read_codec_config();
    return MfVideoEncoder(std::move(state));
}

MfVideoEncoder::MfVideoEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
MfVideoEncoder::MfVideoEncoder(MfVideoEncoder&&) noexcept = default;
MfVideoEncoder& MfVideoEncoder::operator=(MfVideoEncoder&&) noexcept = default;
MfVideoEncoder::~MfVideoEncoder() = default;

Status<EncodeError> MfVideoEncoder::encode(const VideoFrame& frame) {
    if (state_->finished) return Err(EncodeError::closed());
    return state_->texture ? state_->encode_texture(frame) : state_->encode_memory(frame);
}

Result<std::optional<MediaPacket>, EncodeError> MfVideoEncoder::poll_packet() { return state_->packets.pop(); }

const StreamInfo& MfVideoEncoder::stream_info() const { return state_->stream; }

Status<EncodeError> MfVideoEncoder::finish() {
    State& s = *state_;
    s.finished = true;
    if (auto earlier = s.earlier_outputs(); !earlier.ok()) return earlier;
    if (s.drain_sent) return {};
    s.drain_sent = true;
    if (auto refused = platform::send_messages(*s.transform.get(), {MFT_MESSAGE_NOTIFY_END_OF_STREAM, MFT_MESSAGE_COMMAND_DRAIN})) {
        return Err(call_failed(refused->hr, refused->step));
    }
    if (auto drained = s.drain_outputs(); !drained.ok()) return drained;
    if (s.asynchronous()) s.wait_for_drain_complete();
    if (s.texture) s.texture->input->all_out();
    s.transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
    return {};
}

bool MfVideoEncoder::asynchronous() const { return state_->asynchronous(); }

}  // namespace tavrinel::encoder::mf
