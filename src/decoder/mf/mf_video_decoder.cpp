#include "decoder/mf/mf_video_decoder.hpp"

#include <chrono>
#include <iterator>
#include <utility>

#include "core/gcc_warnings.hpp"
#include "decoder/mf/sample_flow.hpp"
#include "platform/mf/media_foundation_start.hpp"
#include "platform/mf/mf_time.hpp"
#include "platform/transform_messages.hpp"
#include "platform/mf/transform_output.hpp"

namespace tavrinel::decoder::mf {

using platform::mf::from_mf_time;

namespace {

// The codecs Media Foundation decoder transforms are asked for.
bool decodes(Codec codec) {
    return codec == Codec::H264 || codec == Codec::Hevc || codec == Codec::Av1 || codec == Codec::Vp9;
}

StreamInfo video_stream_info(const VideoDecodeConfig& config) {
    StreamInfo info;
    info.kind = StreamKind::Video;
    info.codec = config.codec;
    info.stream_id = 0;
    info.time_base = config.time_base;
    info.width = config.width;
    info.height = config.height;
    info.codec_config = config.codec_config;
    return info;
}

// Sample time and duration out of the transform; 0 for what cannot be read or does not fit, and
// a duration that is not positive.
std::pair<std::int64_t, std::int64_t> frame_times(IMFSample& sample, TimeBase time_base) {
    LONGLONG time = 0;
    LONGLONG duration = 0;
    if (FAILED(sample.GetSampleTime(&time))) time = 0;
    if (FAILED(sample.GetSampleDuration(&duration))) duration = 0;
    if (time_base.num == 0 || time_base.den == 0) return {0, 0};
    const std::int64_t pts = from_mf_time(time, time_base).value_or(0);
    const std::int64_t length = from_mf_time(duration, time_base).value_or(0);
    return {pts, length > 0 ? length : 0};
}

}  // namespace

MfVideoDecoder::MfVideoDecoder(ComPtr<IMFTransform> transform, const VideoDecodeConfig& config,
                               const SequenceHeader& header, platform::Clock& clock)
    : transform_(std::move(transform)),
      stream_info_(video_stream_info(config)),
      geometry_(whole_frame(config.width, config.height)),
      time_base_(config.time_base),
      codec_(config.codec),
      nal_mode_(header.nal_mode),
      nal_length_size_(header.nal_length_size),
      parameter_sets_(config.codec),
      clock_(clock) {
    // A length-prefixed configuration's parameter sets are the stream's first.
    if (nal_mode_ != NalMode::Unchanged) parameter_sets_.keep(header.bytes.span());
    if (codec_ == Codec::H264) stream_window_ = h264_shown_window(header.bytes.span());
}

MfVideoDecoder::~MfVideoDecoder() = default;

Result<std::unique_ptr<MfVideoDecoder>, DecodeError> MfVideoDecoder::open(const VideoDecodeConfig& config,
                                                                          platform::Clock& clock) {
    if (!decodes(config.codec) || config.reserved) return Err(DecodeError::unsupported());
    if (config.time_base.den == 0) return Err(DecodeError::invalid_input());
    auto media_foundation = platform::mf::open_media_foundation();
    if (!media_foundation.ok()) return Err(media_foundation.error().as<DecodeError>());
    if (config.codec != Codec::H264 && !config.cpu_output) return Err(DecodeError::unsupported());
    auto decoder = config.cpu_output ? open_software(config, clock) : open_hardware(config, clock);
    if (decoder.ok()) decoder.value()->media_foundation_ = std::move(media_foundation->started);
    return decoder;
}

Result<std::unique_ptr<MfVideoDecoder>, DecodeError> MfVideoDecoder::open_software(const VideoDecodeConfig& config,
                                                                                   platform::Clock& clock) {
    const GUID subtype = codec_subtype(config.codec);
    auto found = find_sync_decoder_mft(subtype);
    if (!found.ok()) return Err(found.error());
    IMFTransform& transform = *found.value().get();
    const SequenceHeader header = sequence_header_from_config(config.codec, config.codec_config);
    if (auto set = set_decoder_media_types(transform, config.width, config.height, header.bytes, subtype); !set.ok()) {
        return Err(set.error());
    }
    if (auto begun = begin_streaming(transform); !begun.ok()) return Err(begun.error());
    std::unique_ptr<MfVideoDecoder> decoder(new MfVideoDecoder(std::move(found).value(), config, header, clock));
    if (auto read = decoder->read_output_stream(); !read.ok()) return Err(read.error());
    return decoder;
}

Result<std::unique_ptr<MfVideoDecoder>, DecodeError> MfVideoDecoder::open_hardware(const VideoDecodeConfig& config,
                                                                                   platform::Clock& clock) {
    if (config.gpu_device.kind != EncodeDevice::Kind::D3d11 || config.gpu_device.pointer == nullptr) {
        return Err(DecodeError::invalid_input());
    }
    HardwareContext hardware;
    hardware.device = ComPtr<ID3D11Device>::retain(static_cast<ID3D11Device*>(config.gpu_device.pointer));
    const SequenceHeader header = h264_sequence_header_from_config(config.codec_config);
    if (auto protection = hardware.device.query<ID3D10Multithread>(IID_ID3D10Multithread)) {
        protection->SetMultithreadProtected(BOOL{1});
    }
    UINT token = 0;
    if (HRESULT hr = MFCreateDXGIDeviceManager(&token, hardware.manager.put()); FAILED(hr) || !hardware.manager) {
        return Err(call_failed(hr, "MFCreateDXGIDeviceManager"));
    }
    if (HRESULT hr = hardware.manager->ResetDevice(hardware.device.get(), token); FAILED(hr)) {
        return Err(platform::to_family_error<DecodeError>(hr, "IMFDXGIDeviceManager::ResetDevice", *hardware.device.get()));
    }
    auto found = find_hardware_h264_mft();
    if (!found.ok()) return Err(found.error());
    IMFTransform& transform = *found.value().get();
    ComPtr<IMFAttributes> attributes;
    UINT32 aware = 0;
    if (HRESULT hr = transform.GetAttributes(attributes.put()); FAILED(hr) || !attributes) {
        return Err(DecodeError::unsupported().with_cause(FAILED(hr) ? hr : E_POINTER, "IMFTransform::GetAttributes"));
    }
    if (HRESULT hr = attributes->GetUINT32(MF_SA_D3D11_AWARE, &aware); FAILED(hr)) {
        return Err(DecodeError::unsupported().with_cause(hr, "IMFAttributes::GetUINT32(MF_SA_D3D11_AWARE)"));
    }
    if (aware == 0) return Err(DecodeError::unsupported().at("MF_SA_D3D11_AWARE"));
    // An asynchronous transform refuses every message, the device manager's too, until unlocked.
    auto events = enable_async_mft(transform);
    if (!events.ok()) return Err(events.error());
    hardware.events = platform::mf::TransformEventPump(std::move(events).value());
    if (HRESULT hr = transform.ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER,
                                              reinterpret_cast<ULONG_PTR>(hardware.manager.get()));
        FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::ProcessMessage(SET_D3D_MANAGER)"));
    }
    if (auto set = set_decoder_media_types(transform, config.width, config.height, header.bytes, MFVideoFormat_H264);
        !set.ok()) {
        return Err(set.error());
    }
    if (auto begun = begin_streaming(transform); !begun.ok()) return Err(begun.error());
    std::unique_ptr<MfVideoDecoder> decoder(new MfVideoDecoder(std::move(found).value(), config, header, clock));
    if (auto read = decoder->read_output_stream(); !read.ok()) return Err(read.error());
    decoder->hardware_ = std::move(hardware);
    return decoder;
}

Status<DecodeError> MfVideoDecoder::push_packet(const MediaPacket& packet) {
    if (flushed_) return Err(DecodeError::closed());
    last_output_.reset();
    if (packet.discard) return {};
    const bool async = asynchronous();
    if (async) {
        if (auto waited = wait_for_input_request(); !waited.ok()) return waited;
    }
    auto payload = transform_payload(packet, nal_mode_, nal_length_size_,
                                     parameter_sets_due_ ? parameter_sets_.annex_b() : Bytes{});
    if (!payload.ok()) return Err(payload.error());
    if (codec_ == Codec::H264) {
        if (auto window = h264_shown_window(payload.value().span())) stream_window_ = window;
    }
    auto sample = payload_sample(payload.value(), packet, time_base_);
    if (!sample.ok()) return Err(sample.error());
    if (HRESULT hr = transform_->ProcessInput(0, sample.value().get(), 0); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::ProcessInput"));
    }
    parameter_sets_due_ = false;
    parameter_sets_.keep(payload.value().span());
    given_times_.emplace(packet.pts, packet.duration);
    if (async) {
        hardware_->events.input_given();
        if (auto polled = poll_events(); !polled.ok()) return polled;
    }
    return drain_output();
}

Status<DecodeError> MfVideoDecoder::poll_events() {
    if (!hardware_) return {};
    if (const HRESULT hr = hardware_->events.poll(); FAILED(hr)) {
        return Err(call_failed(hr, "IMFMediaEventGenerator::GetEvent"));
    }
    return {};
}

Status<DecodeError> MfVideoDecoder::wait_for_input_request() {
    if (auto polled = poll_events(); !polled.ok()) return polled;
    // The deadline is checked before each look, and the look comes before the step's sleep.
    constexpr platform::mf::TransformWait kWait{.limit = std::chrono::nanoseconds(kInputWaitNs),
                                                .look_first = false,
                                                .look_after_sleep = false};
    const auto end = hardware_->events.wait_for_input_request(clock_, kWait, [&] { return poll_events().ok(); });
    if (end != platform::mf::WaitEnd::Ready) return Err(DecodeError::backend_failure().at("METransformNeedInput"));
    return {};
}

// After the drain command an asynchronous transform announces its last pictures as it works them
// out, then the drain's end: collect until that end, bounded so a transform that never reports it
// cannot hang the flush (what came until then is kept).
Status<DecodeError> MfVideoDecoder::wait_for_drain_complete() {
    constexpr platform::mf::TransformWait kWait{.limit = std::chrono::nanoseconds(kDrainWaitNs)};
    Status<DecodeError> failed;
    const auto end = hardware_->events.wait_for_drain_complete(clock_, kWait, [&] {
        failed = drain_output();
        return failed.ok();
    });
    if (end == platform::mf::WaitEnd::Failed) return failed;
    return {};
}

Result<std::optional<VideoFrame>, DecodeError> MfVideoDecoder::poll_frame() {
    if (outputs_.empty()) {
        if (auto drained = drain_output(); !drained.ok()) return Err(drained.error());
        if (outputs_.empty()) return std::optional<VideoFrame>{};
    }
    last_output_.reset();
    // g++ 12 takes the moved variant's other alternative for uninitialized: a false warning.
    TAVRINEL_GCC_WARNING_OFF("-Wmaybe-uninitialized")
    if (auto* queued = std::get_if<VideoFrame>(&outputs_.front())) {
        std::optional<VideoFrame> frame(std::move(*queued));
        outputs_.pop_front();
        return frame;
    }
    TAVRINEL_GCC_WARNING_RESTORE
    last_output_ = std::move(std::get<TextureOutput>(outputs_.front()));
    outputs_.pop_front();
    const TextureOutput& texture = *last_output_;
    VideoFrame frame;
    frame.pts = texture.pts;
    frame.duration = texture.duration;
    frame.width = texture.width;
    frame.height = texture.height;
    frame.pixel_format = PixelFormat::Nv12;
    GpuFrameHandle handle;
    handle.kind = GpuFrameHandle::kD3d11Texture;
    handle.pointer = texture.texture.get();
    handle.subresource = texture.subresource;
    frame.storage = handle;
    return std::optional<VideoFrame>(std::move(frame));
}

Status<DecodeError> MfVideoDecoder::flush() {
    if (flushed_) return {};
    last_output_.reset();
    flushed_ = true;
    if (auto refused = platform::send_messages(*transform_.get(), {MFT_MESSAGE_NOTIFY_END_OF_STREAM, MFT_MESSAGE_COMMAND_DRAIN})) {
        return Err(call_failed(refused->hr, refused->step));
    }
    if (auto drained = drain_output(); !drained.ok()) return drained;
    if (asynchronous()) {
        if (auto waited = wait_for_drain_complete(); !waited.ok()) return waited;
    }
    (void)transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
    return {};
}

Status<DecodeError> MfVideoDecoder::drain_output() {
    const bool async = asynchronous();
    int changes_in_a_row = 0;
    for (;;) {
        if (auto polled = poll_events(); !polled.ok()) return polled;
        // An asynchronous transform is asked for output only after it announced some.
        if (async && !hardware_->events.output_announced()) return {};
        // A change not yet followed first: the transform would go on writing its pictures at a
        // geometry the decoder does not know.
        if (change_owed_) {
            if (auto followed = follow_stream_change(); !followed.ok()) return followed;
        }
        platform::mf::TransformOutput output =
            platform::mf::take_transform_output(*transform_.get(), provides_samples_, output_buffer_size_);
        switch (output.kind) {
            case platform::mf::TransformOutput::Kind::Failed: return Err(call_failed(output.result, output.step));
            case platform::mf::TransformOutput::Kind::NeedMoreInput:
                if (async) hardware_->events.output_exhausted();
                return {};
            case platform::mf::TransformOutput::Kind::StreamChange:
                if (++changes_in_a_row > kMaxRenegotiations) {
                    return Err(DecodeError::backend_failure().at("MF_E_TRANSFORM_STREAM_CHANGE"));
                }
                if (auto followed = follow_stream_change(); !followed.ok()) return followed;
                break;
            case platform::mf::TransformOutput::Kind::Sample:
                changes_in_a_row = 0;
                if (async) hardware_->events.output_taken();
                if (auto queued = queue_frame(std::move(output.sample)); !queued.ok()) return queued;
                break;
        }
    }
}

// After a stream change the transform offers the new NV12 type (Windows' H.264 decoder: the
// size in whole macroblocks, the shown part as its minimum display aperture, the stride), while
// its current type stays the old one until the client sets another: the new geometry is read
// from the offer; an offer that states no shown part (wine's H.264 decoder: the frame in whole
// macroblocks alone) shows the window of the stream's own SPS. Software transforms are given that
// type and keep decoding with what the stream gave them: a change that came with new parameter
// sets in-band goes on with those, and giving any again would only risk taking the decoder back
// to an older size. Setting the input type again in the middle of a stream makes a software
// decoder drop what it holds and fail, so only the hardware mode sets the input type again, at
// the shown size with the stream's latest parameter sets as its sequence header, begins streaming
// anew and gives those sets in-band again, as the transform starts afresh.
Status<DecodeError> MfVideoDecoder::follow_stream_change() {
    change_owed_ = true;
    auto offered = first_offered_nv12();
    if (!offered.ok()) return Err(offered.error());
    auto stated = output_geometry(*offered.value().get());
    if (!stated.ok()) return Err(stated.error());
    const OutputGeometry geometry = shown_by_stream(stated.value(), stream_window_);
    if (hardware_) {
        if (auto set = set_decoder_input_type(*transform_.get(), geometry.width, geometry.height,
                                              current_sequence_header(), codec_subtype(codec_));
            !set.ok()) {
            return set;
        }
        parameter_sets_due_ = true;
    }
    if (HRESULT hr = transform_->SetOutputType(0, offered.value().get(), 0); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::SetOutputType"));
    }
    if (hardware_) {
        if (auto begun = begin_streaming(*transform_.get()); !begun.ok()) return begun;
    }
    geometry_ = geometry;
    stream_info_.width = geometry_.width;
    stream_info_.height = geometry_.height;
    change_owed_ = false;
    return read_output_stream();
}

// The stream's latest parameter sets; before it gave any, the configuration as the open gave it.
Bytes MfVideoDecoder::current_sequence_header() const {
    if (!parameter_sets_.empty()) return parameter_sets_.annex_b();
    return sequence_header_from_config(codec_, stream_info_.codec_config).bytes;
}

// The first NV12 type the transform offers; Unsupported when it offers none.
Result<ComPtr<IMFMediaType>, DecodeError> MfVideoDecoder::first_offered_nv12() {
    for (DWORD index = 0;; ++index) {
        ComPtr<IMFMediaType> offered;
        const HRESULT hr = transform_->GetOutputAvailableType(0, index, offered.put());
        if (hr == MF_E_NO_MORE_TYPES) return Err(DecodeError::unsupported().with_cause(hr, "IMFTransform::GetOutputAvailableType"));
        if (FAILED(hr) || !offered) return Err(call_failed(hr, "IMFTransform::GetOutputAvailableType"));
        GUID subtype{};
        if (SUCCEEDED(offered->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFVideoFormat_NV12) return offered;
    }
}

Status<DecodeError> MfVideoDecoder::read_output_stream() {
    auto needs = output_stream_needs(*transform_.get());
    if (!needs.ok()) return Err(needs.error());
    output_buffer_size_ = needs.value().buffer_size;
    provides_samples_ = needs.value().provides_samples;
    return {};
}

// A decoder hands its pictures out in presentation order, each with the time of the packet it came
// from; wine 10's H.264 decoder instead times them by counting pictures at 30000/1001 per second,
// whatever the packets said. A picture whose time is one given takes it, with that packet's
// duration when it had one (earlier ones not out are pictures the transform skipped, and
// forgotten); one whose time was never given takes the earliest time given and not out yet.
std::pair<std::int64_t, std::int64_t> MfVideoDecoder::picture_times(std::int64_t pts, std::int64_t duration) {
    if (given_times_.empty()) return {pts, duration};
    if (auto given = given_times_.find(pts); given != given_times_.end()) {
        const std::int64_t length = given->second > 0 ? given->second : duration;
        given_times_.erase(given_times_.begin(), std::next(given));
        return {pts, length};
    }
    const auto earliest = given_times_.begin();
    const std::pair<std::int64_t, std::int64_t> times{earliest->first, earliest->second > 0 ? earliest->second : 0};
    given_times_.erase(earliest);
    return times;
}

Status<DecodeError> MfVideoDecoder::queue_frame(ComPtr<IMFSample> sample) {
    const auto [sample_pts, sample_duration] = frame_times(*sample.get(), time_base_);
    const auto [pts, duration] = picture_times(sample_pts, sample_duration);
    const std::uint32_t width = geometry_.width;
    const std::uint32_t height = geometry_.height;
    if (!hardware_) {
        auto bytes = copy_nv12(*sample.get(), geometry_);
        if (!bytes.ok()) return Err(bytes.error());
        VideoFrame frame;
        frame.pts = pts;
        frame.duration = duration;
        frame.width = width;
        frame.height = height;
        frame.pixel_format = PixelFormat::Nv12;
        frame.storage = std::move(bytes).value();
        outputs_.emplace_back(std::move(frame));
        return {};
    }
    ComPtr<IMFMediaBuffer> buffer;
    if (HRESULT hr = sample->GetBufferByIndex(0, buffer.put()); FAILED(hr) || !buffer) {
        return Err(call_failed(hr, "IMFSample::GetBufferByIndex"));
    }
    auto dxgi = buffer.query<IMFDXGIBuffer>(IID_IMFDXGIBuffer);
    if (!dxgi) return Err(DecodeError::backend_failure().at("QueryInterface(IMFDXGIBuffer)"));
    TextureOutput output;
    UINT subresource = 0;
    if (HRESULT hr = dxgi->GetResource(IID_ID3D11Texture2D, output.texture.put_void()); FAILED(hr) || !output.texture) {
        return Err(call_failed(hr, "IMFDXGIBuffer::GetResource"));
    }
    if (HRESULT hr = dxgi->GetSubresourceIndex(&subresource); FAILED(hr)) {
        return Err(call_failed(hr, "IMFDXGIBuffer::GetSubresourceIndex"));
    }
    output.sample = std::move(sample);
    output.pts = pts;
    output.duration = duration;
    output.subresource = subresource;
    output.width = width;
    output.height = height;
    outputs_.emplace_back(std::move(output));
    return {};
}

}  // namespace tavrinel::decoder::mf
