#include "decoder/mf/aac_decoder.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "core/byte_writer.hpp"
#include "decoder/mf/decoder_transform.hpp"
#include "platform/mf/mf_time.hpp"
#include "platform/mf/transform_output.hpp"
#include "platform/mf_transform_io.hpp"
#include "platform/transform_messages.hpp"

namespace tavrinel::decoder::mf {

using platform::mf::from_mf_time;
using platform::mf::to_mf_time;

namespace {

using platform::ComPtr;

// The Microsoft AAC decoder transform (CLSID_CMSAACDecMFT).
constexpr CLSID kAacDecoderClass = {
    0x32d186a7, 0x218f, 0x4c75, {0x88, 0x76, 0xdd, 0x77, 0x27, 0x3a, 0x89, 0x99}};
// The output types asked for, at most.
constexpr DWORD kOutputTypesAsked = 16;
// Stream changes in a row without output after which the transform is taken as broken, so a
// transform that keeps announcing changes cannot hold the caller forever.
constexpr int kStreamChangesInARow = 4;
constexpr std::uint32_t kFloatBits = 32;
// HEAACWAVEINFO after its WAVEFORMATEX: payload type, profile level (0xFE: none specified),
// struct type, two reserved fields.
constexpr std::size_t kHeAacInfoSize = 12;
constexpr std::uint16_t kNoProfileSpecified = 0xFE;


// MF_MT_USER_DATA of a raw AAC input type: the HEAACWAVEINFO fields, then the
// AudioSpecificConfig.
std::vector<std::uint8_t> aac_user_data(const Bytes& audio_specific_config) {
    std::vector<std::uint8_t> blob;
    ByteWriter out(blob);
    out.le16(0);  // raw AAC
    out.le16(kNoProfileSpecified);
    out.zeros(kHeAacInfoSize - 4);
    out.bytes(audio_specific_config);
    return blob;
}

Status<DecodeError> set_input_type(IMFTransform& transform, const AudioDecodeConfig& config) {
    if (config.codec_config.size() > std::numeric_limits<UINT32>::max() - kHeAacInfoSize) {
        return Err(DecodeError::invalid_input());
    }
    ComPtr<IMFMediaType> type;
    if (HRESULT hr = MFCreateMediaType(type.put()); FAILED(hr) || !type) return Err(call_failed(hr, "MFCreateMediaType"));
    const std::vector<std::uint8_t> user_data = aac_user_data(config.codec_config);
    // The attributes in order; the first that fails is the cause.
    HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, config.channels);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, config.sample_rate);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AAC_PAYLOAD_TYPE, 0);
    if (SUCCEEDED(hr)) hr = type->SetBlob(MF_MT_USER_DATA, user_data.data(), static_cast<UINT32>(user_data.size()));
    if (FAILED(hr)) return Err(call_failed(hr, "IMFMediaType::Set (AAC input type)"));
    if (hr = transform.SetInputType(0, type.get(), 0); FAILED(hr)) return Err(call_failed(hr, "IMFTransform::SetInputType"));
    return {};
}

// A 32-bit float type: its subtype is Float and its sample size, where it states one, 32 bits.
bool is_float_type(IMFMediaType& type) {
    GUID subtype{};
    if (FAILED(type.GetGUID(MF_MT_SUBTYPE, &subtype)) || !(subtype == MFAudioFormat_Float)) {
        return false;
    }
    UINT32 bits = 0;
    return FAILED(type.GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)) || bits == kFloatBits;
}

// Sets the first float output type the transform offers and reads what it decodes to from it.
// Unsupported when the transform offers types but none of them float (the library hands out
// float only), BackendFailure when it offers none or refuses the one chosen.
Result<AacDecoder::OutputFormat, DecodeError> agree_float_output(IMFTransform& transform) {
    bool offered = false;
    for (DWORD index = 0; index < kOutputTypesAsked; ++index) {
        ComPtr<IMFMediaType> type;
        if (FAILED(transform.GetOutputAvailableType(0, index, type.put())) || !type) break;
        offered = true;
        if (!is_float_type(*type.get())) continue;
        if (HRESULT hr = transform.SetOutputType(0, type.get(), 0); FAILED(hr)) {
            return Err(call_failed(hr, "IMFTransform::SetOutputType"));
        }
        UINT32 rate = 0;
        UINT32 channels = 0;
        if (HRESULT hr = type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate); FAILED(hr)) {
            return Err(call_failed(hr, "IMFMediaType::GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND)"));
        }
        if (HRESULT hr = type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels); FAILED(hr)) {
            return Err(call_failed(hr, "IMFMediaType::GetUINT32(MF_MT_AUDIO_NUM_CHANNELS)"));
        }
        if (rate == 0 || channels == 0 || channels > std::numeric_limits<std::uint16_t>::max()) {
            return Err(DecodeError::backend_failure().at("AAC output type"));
        }
        auto size = output_sample_size(transform);
        if (!size.ok()) return Err(size.error());
        AacDecoder::OutputFormat format;
        format.sample_rate = rate;
        format.channels = static_cast<std::uint16_t>(channels);
        format.buffer_size = *size;
        return format;
    }
    return Err(offered ? DecodeError::unsupported() : DecodeError::backend_failure().at("IMFTransform::GetOutputAvailableType"));
}

Result<ComPtr<IMFSample>, DecodeError> input_sample(const MediaPacket& packet, TimeBase time_base) {
    const std::size_t length = packet.payload.size();
    if (length == 0 || length > std::numeric_limits<DWORD>::max()) {
        return Err(DecodeError::invalid_input());
    }
    auto made = platform::memory_sample_holding(packet.payload.span());
    if (!made.ok()) return Err(platform::to_family_error<DecodeError>(made.error()));
    ComPtr<IMFSample> sample = std::move(made).value();
    if (HRESULT hr = sample->SetSampleTime(to_mf_time(packet.pts, time_base).value_or(0)); FAILED(hr)) {
        return Err(call_failed(hr, "IMFSample::SetSampleTime"));
    }
    return sample;
}

// The bytes of an output sample, copied out of the transform's buffer.
Result<Bytes, DecodeError> sample_bytes(IMFSample& sample) {
    ComPtr<IMFMediaBuffer> buffer;
    if (HRESULT hr = sample.ConvertToContiguousBuffer(buffer.put()); FAILED(hr) || !buffer) {
        return Err(call_failed(hr, "IMFSample::ConvertToContiguousBuffer"));
    }
    BYTE* data = nullptr;
    DWORD length = 0;
    if (HRESULT hr = buffer->Lock(&data, nullptr, &length); FAILED(hr)) return Err(call_failed(hr, "IMFMediaBuffer::Lock"));
    if (data == nullptr && length != 0) {
        buffer->Unlock();
        return Err(DecodeError::backend_failure().at("IMFMediaBuffer::Lock"));
    }
    Bytes bytes = Bytes::copy_of({data, length});
    if (HRESULT hr = buffer->Unlock(); FAILED(hr)) return Err(call_failed(hr, "IMFMediaBuffer::Unlock"));
    return bytes;
}

}  // namespace

Result<AacDecoder, DecodeError> AacDecoder::open(const AudioDecodeConfig& config) {
    if (config.sample_rate == 0 || config.channels == 0 || config.time_base.den == 0) {
        return Err(DecodeError::invalid_input());
    }
    if (config.codec_config.empty()) return Err(DecodeError::unsupported());
    auto media_foundation = platform::mf::open_media_foundation();
    if (!media_foundation.ok()) return Err(media_foundation.error().as<DecodeError>());

    AacDecoder decoder;
    decoder.media_foundation_ = std::move(media_foundation->started);
    if (HRESULT hr = CoCreateInstance(kAacDecoderClass, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                                      decoder.transform_.put_void());
        FAILED(hr) || !decoder.transform_) {
        return Err(call_failed(hr, "CoCreateInstance(AAC decoder)"));
    }
    IMFTransform& transform = *decoder.transform_.get();
    auto input = set_input_type(transform, config);
    if (!input.ok()) return Err(input.error());
    auto output = agree_float_output(transform);
    if (!output.ok()) return Err(output.error());
    auto streaming = begin_streaming(transform);
    if (!streaming.ok()) return Err(streaming.error());

    decoder.output_ = *output;
    decoder.time_base_ = config.time_base;
    decoder.stream_info_.kind = StreamKind::Audio;
    decoder.stream_info_.codec = Codec::Aac;
    decoder.stream_info_.time_base = config.time_base;
    decoder.stream_info_.sample_rate = config.sample_rate;
    decoder.stream_info_.channels = config.channels;
    decoder.stream_info_.codec_config = config.codec_config;
    return decoder;
}

Status<DecodeError> AacDecoder::push_packet(const MediaPacket& packet) {
    if (closed_) return Err(DecodeError::closed());
    if (packet.discard) return {};
    auto sample = input_sample(packet, time_base_);
    if (!sample.ok()) return Err(sample.error());
    if (HRESULT hr = transform_->ProcessInput(0, sample->get(), 0); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::ProcessInput"));
    }
    return drain_output();
}

Result<std::optional<AudioFrame>, DecodeError> AacDecoder::poll_frame() {
    if (frames_.empty()) {
        auto drained = drain_output();
        if (!drained.ok()) return Err(drained.error());
    }
    if (frames_.empty()) return std::optional<AudioFrame>{};
    AudioFrame frame = std::move(frames_.front());
    frames_.pop_front();
    return std::optional<AudioFrame>(std::move(frame));
}

Status<DecodeError> AacDecoder::flush() {
    if (closed_) return {};
    closed_ = true;
    if (auto refused = platform::send_messages(*transform_.get(), {MFT_MESSAGE_NOTIFY_END_OF_STREAM, MFT_MESSAGE_COMMAND_DRAIN})) {
        return Err(call_failed(refused->hr, refused->step));
    }
    auto drained = drain_output();
    if (!drained.ok()) return drained;
    transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
    return {};
}

Status<DecodeError> AacDecoder::drain_output() {
    int stream_changes = 0;
    for (;;) {
        platform::mf::TransformOutput output = platform::mf::take_transform_output(*transform_.get(), false, output_.buffer_size);
        if (output.kind == platform::mf::TransformOutput::Kind::Failed) return Err(call_failed(output.result, output.step));
        // A transform with nothing to give answers as if it had given an empty block.
        if (output.kind == platform::mf::TransformOutput::Kind::NeedMoreInput) return {};
        if (output.kind == platform::mf::TransformOutput::Kind::StreamChange) {
            if (++stream_changes > kStreamChangesInARow) {
                return Err(DecodeError::backend_failure().at("MF_E_TRANSFORM_STREAM_CHANGE"));
            }
            auto format = agree_float_output(*transform_.get());
            if (!format.ok()) return Err(format.error());
            output_ = *format;
            continue;
        }
        stream_changes = 0;

        const ComPtr<IMFSample>& sample = output.sample;
        auto bytes = sample_bytes(*sample.get());
        if (!bytes.ok()) return Err(bytes.error());
        if (bytes->empty()) return {};
        LONGLONG time = 0;
        if (FAILED(sample->GetSampleTime(&time))) time = 0;

        AudioFrame frame;
        frame.duration = static_cast<std::int64_t>(bytes->size() / sizeof(float) / output_.channels);
        frame.payload = std::move(bytes).value();
        frame.pts = from_mf_time(time, time_base_).value_or(0);
        frame.sample_rate = output_.sample_rate;
        frame.channels = output_.channels;
        frame.format = SampleFormat::F32;
        frames_.push_back(std::move(frame));
    }
}

}  // namespace tavrinel::decoder::mf
