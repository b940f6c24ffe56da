#include "decoder/mf/aac_decoder.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "core/byte_writer.hpp"
#include "decoder/mf/decoder_transform.hpp"
#include "platform/mf/mf_time.hpp"
#include "platform/mf/transform_output.hpp"
#include "platform/mf_transform_io.hpp"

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

DecodeError failure() { return DecodeError::backend_failure(); }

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
    if (FAILED(MFCreateMediaType(type.put())) || !type) return Err(failure());
    const std::vector<std::uint8_t> user_data = aac_user_data(config.codec_config);
    const bool set =
        SUCCEEDED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)) &&
        SUCCEEDED(type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC)) &&
        SUCCEEDED(type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, config.channels)) &&
        SUCCEEDED(type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, config.sample_rate)) &&
        SUCCEEDED(type->SetUINT32(MF_MT_AAC_PAYLOAD_TYPE, 0)) &&
        SUCCEEDED(type->SetBlob(MF_MT_USER_DATA, user_data.data(),
                                static_cast<UINT32>(user_data.size()))) &&
        SUCCEEDED(transform.SetInputType(0, type.get(), 0));
    if (!set) return Err(failure());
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
        if (FAILED(transform.SetOutputType(0, type.get(), 0))) return Err(failure());
        UINT32 rate = 0;
        UINT32 channels = 0;
        if (FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) || rate == 0 ||
            channels == 0 || channels > std::numeric_limits<std::uint16_t>::max()) {
            return Err(failure());
        }
        auto size = output_sample_size(transform);
        if (!size.ok()) return Err(size.error());
        AacDecoder::OutputFormat format;
        format.sample_rate = rate;
        format.channels = static_cast<std::uint16_t>(channels);
        format.buffer_size = *size;
        return format;
    }
    return Err(offered ? DecodeError::unsupported() : failure());
}

Result<ComPtr<IMFSample>, DecodeError> input_sample(const MediaPacket& packet, TimeBase time_base) {
    const std::size_t length = packet.payload.size();
    if (length == 0 || length > std::numeric_limits<DWORD>::max()) {
        return Err(DecodeError::invalid_input());
    }
    ComPtr<IMFSample> sample = platform::memory_sample_holding(packet.payload.span());
    if (!sample || FAILED(sample->SetSampleTime(to_mf_time(packet.pts, time_base).value_or(0)))) {
        return Err(failure());
    }
    return sample;
}

// The bytes of an output sample, copied out of the transform's buffer.
Result<Bytes, DecodeError> sample_bytes(IMFSample& sample) {
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(sample.ConvertToContiguousBuffer(buffer.put())) || !buffer) return Err(failure());
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length))) return Err(failure());
    if (data == nullptr && length != 0) {
        buffer->Unlock();
        return Err(failure());
    }
    Bytes bytes = Bytes::copy_of({data, length});
    if (FAILED(buffer->Unlock())) return Err(failure());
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
    if (FAILED(CoCreateInstance(kAacDecoderClass, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                                decoder.transform_.put_void())) ||
        !decoder.transform_) {
        return Err(failure());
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
    if (FAILED(transform_->ProcessInput(0, sample->get(), 0))) return Err(failure());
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
    if (FAILED(transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0)) ||
        FAILED(transform_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0))) {
        return Err(failure());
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
        if (output.kind == platform::mf::TransformOutput::Kind::Failed) {
            return Err(failure().with_cause(output.result, output.step));
        }
        // A transform with nothing to give answers as if it had given an empty block.
        if (output.kind == platform::mf::TransformOutput::Kind::NeedMoreInput) return {};
        if (output.kind == platform::mf::TransformOutput::Kind::StreamChange) {
            if (++stream_changes > kStreamChangesInARow) return Err(failure());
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
