#include "decoder/mf/opus_decoder_probe.hpp"

#include <utility>

#include "decoder/mf/decoder_transform.hpp"

namespace tavrinel::decoder::mf {

namespace {

using platform::ComPtr;

// The Media Foundation Opus decoder transform (CLSID_MSOpusDecoder).
constexpr CLSID kOpusDecoderClass = {
    0x63e17c10, 0x2d43, 0x4c42, {0x8f, 0xe3, 0x8d, 0x8b, 0x63, 0xe4, 0x6a, 0x6a}};

Status<DecodeError> set_opus_input_type(IMFTransform& transform, const AudioDecodeConfig& config) {
    ComPtr<IMFMediaType> type;
    if (HRESULT hr = MFCreateMediaType(type.put()); FAILED(hr) || !type) return Err(call_failed(hr, "MFCreateMediaType"));
    HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Opus);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, config.channels);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, config.sample_rate);
    if (FAILED(hr)) return Err(call_failed(hr, "IMFMediaType::Set (Opus input type)"));
    if (hr = transform.SetInputType(0, type.get(), 0); FAILED(hr)) return Err(call_failed(hr, "IMFTransform::SetInputType"));
    return {};
}

// The first output type the transform offers, whatever its format: the probe decodes nothing.
Status<DecodeError> set_first_output_type(IMFTransform& transform) {
    ComPtr<IMFMediaType> type;
    if (HRESULT hr = transform.GetOutputAvailableType(0, 0, type.put()); FAILED(hr) || !type) {
        return Err(call_failed(hr, "IMFTransform::GetOutputAvailableType"));
    }
    if (HRESULT hr = transform.SetOutputType(0, type.get(), 0); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::SetOutputType"));
    }
    return {};
}

}  // namespace

Result<MfOpusDecoder, DecodeError> probe_opus_decoder_mft(const AudioDecodeConfig& config) {
    if (config.sample_rate == 0 || config.channels == 0 || config.time_base.den == 0) {
        return Err(DecodeError::invalid_input());
    }
    auto media_foundation = platform::mf::open_media_foundation();
    if (!media_foundation.ok()) return Err(media_foundation.error().as<DecodeError>());

    MfOpusDecoder decoder;
    decoder.media_foundation = std::move(media_foundation->started);
    if (HRESULT hr = CoCreateInstance(kOpusDecoderClass, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                                      decoder.transform.put_void());
        FAILED(hr) || !decoder.transform) {
        return Err(call_failed(hr, "CoCreateInstance(Opus decoder)"));
    }
    IMFTransform& transform = *decoder.transform.get();
    if (auto input = set_opus_input_type(transform, config); !input.ok()) return Err(input.error());
    if (auto output = set_first_output_type(transform); !output.ok()) return Err(output.error());
    if (auto streaming = begin_streaming(transform); !streaming.ok()) return Err(streaming.error());
    auto size = output_sample_size(transform);
    if (!size.ok()) return Err(size.error());

    decoder.output_size = *size;
    decoder.time_base = config.time_base;
    decoder.channels = config.channels;
    decoder.stream_info.kind = StreamKind::Audio;
    decoder.stream_info.codec = Codec::Opus;
    decoder.stream_info.stream_id = 0;
    decoder.stream_info.time_base = config.time_base;
    decoder.stream_info.sample_rate = config.sample_rate;
    decoder.stream_info.channels = config.channels;
    return decoder;
}

}  // namespace tavrinel::decoder::mf
