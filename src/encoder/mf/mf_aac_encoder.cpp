/*
 * Turns interleaved PCM frames into AAC packets with a Media Foundation transform that is driven
 * synchronously. Opening sets the input type, then the output type, starts streaming and reads the
 * codec configuration. Each push converts the samples where needed, hands them over as one timed
 * sample and at once drains the ready output into a queue, which polling empties. All of this
 * works on one heap-allocated State, whose closed flag turns pushes away once a flush has begun.
 * The transform may hold samples back, so the last packets can appear only after the flush and
 * still have to be polled.
 */
#include "encoder/mf/mf_aac_encoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "encoder/encoded_packet_queue.hpp"
#include "encoder/mf/output_packet.hpp"
#include "encoder/mf/video_transform_setup.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mf/media_foundation_start.hpp"
#include "platform/mf/mf_time.hpp"
#include "platform/mf/transform_output.hpp"
#include "platform/mf_transform.hpp"
#include "platform/mf_transform_io.hpp"
#include "platform/transform_messages.hpp"

namespace tavrinel::encoder::mf {

using platform::ComPtr;

namespace {

// The Microsoft AAC encoder transform.
constexpr CLSID kAacEncoderTransform = {0x93af0c51, 0x2275, 0x45d2, {0xa3, 0x5b, 0xf2, 0xba, 0x21, 0xca, 0xed, 0x00}};
constexpr std::uint32_t kDefaultAacBitrate = 128000;
// Bounds the search through the offered types; a match beyond this index is not found.
constexpr DWORD kOutputTypesLooked = 64;

Status<EncodeError> set_input_type(IMFTransform& transform, const AudioEncodeConfig& c, std::uint32_t bytes_per_sample) {
    ComPtr<IMFMediaType> type;
    if (HRESULT hr = MFCreateMediaType(type.put()); FAILED(hr) || !type) return Err(call_failed(hr, "MFCreateMediaType"));
    // The attributes in order; the first that fails is the cause.
    HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, c.channels);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, c.sample_rate);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, bytes_per_sample * 8);
    // The size of one sample frame over all channels, for example 2 x 2 = 4 bytes for 16-bit
    // stereo. State::block_align holds the same product.
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, c.channels * bytes_per_sample);
    if (FAILED(hr)) return Err(call_failed(hr, "IMFMediaType::Set (PCM input type)"));
    if (hr = transform.SetInputType(0, type.get(), 0); FAILED(hr)) return Err(call_failed(hr, "IMFTransform::SetInputType"));
    return {};
}

// A missing attribute reads as 0. As open refuses a zero rate or channel count, a type without
// these attributes never matches the configuration.
UINT32 read_u32(IMFMediaType& type, REFGUID key) {
    UINT32 value = 0;
    return SUCCEEDED(type.GetUINT32(key, &value)) ? value : 0;
}

// Among the offered types of the configured rate and channels, the one whose byte rate
// (MF_MT_AUDIO_AVG_BYTES_PER_SECOND, which is what sets the encoder's bitrate: "AAC Encoder") is
// nearest to the bitrate asked for, the lower one on a tie; that type is set unchanged.
Status<EncodeError> set_output_type(IMFTransform& transform, const AudioEncodeConfig& c) {
    // The configuration counts bits and the media type bytes: the default 128000 becomes 16000.
    // Signed 64-bit values keep the subtractions below from wrapping.
    const std::int64_t wanted = (c.bitrate != 0 ? c.bitrate : kDefaultAacBitrate) / 8;
    ComPtr<IMFMediaType> best;
    std::int64_t best_distance = 0;
    std::int64_t best_rate = 0;
    for (DWORD index = 0; index < kOutputTypesLooked; ++index) {
        ComPtr<IMFMediaType> type;
        const HRESULT hr = transform.GetOutputAvailableType(0, index, type.put());
        // The end of the list is a normal end only once a candidate exists; before that it falls
        // through to the next line and is returned as the cause.
        if (hr == MF_E_NO_MORE_TYPES && best) break;
        if (FAILED(hr) || !type) return Err(call_failed(FAILED(hr) ? hr : E_POINTER, "IMFTransform::GetOutputAvailableType"));
        if (read_u32(*type.get(), MF_MT_AUDIO_SAMPLES_PER_SECOND) != c.sample_rate ||
            read_u32(*type.get(), MF_MT_AUDIO_NUM_CHANNELS) != c.channels) {
            continue;
        }
        const std::int64_t rate = read_u32(*type.get(), MF_MT_AUDIO_AVG_BYTES_PER_SECOND);
        const std::int64_t distance = rate > wanted ? rate - wanted : wanted - rate;
        // With 14000 wanted, offers of 12000 and 16000 are both 2000 away, and 12000 wins
        // whichever comes first.
        if (!best || distance < best_distance || (distance == best_distance && rate < best_rate)) {
            best = std::move(type);
            best_distance = distance;
            best_rate = rate;
        }
    }
    // Reached only when the index limit ran out without a single match.
    if (!best) return Err(EncodeError::backend_failure().at("IMFTransform::GetOutputAvailableType"));
    if (HRESULT hr = transform.SetOutputType(0, best.get(), 0); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::SetOutputType"));
    }
    return {};
}

}  // namespace

std::int16_t f32_to_s16(float sample) {
    if (std::isnan(sample)) return 0;  // no value to scale: silence, not undefined behaviour
    const float clamped = std::clamp(sample, -1.0f, 1.0f);
    // Scaling by 32767 on both sides keeps the range symmetric: 1.0 gives 32767, -1.0 gives
    // -32767, and 0.5 gives 16383.5, rounded to 16384.
    const double scaled = std::round(static_cast<double>(clamped) * 32767.0);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

struct MfAacEncoder::State {
    State() = default;
    State(const State&) = delete;
    // The body runs before any member is destroyed, so the transform goes first, then the
    // configuration and the packets, all while media_foundation is still alive.
    ~State() {
        transform.reset();
        stream.codec_config = Bytes();
        packets = EncodedPacketQueue();
    }

    // First, so that it goes last: Media Foundation runs until everything of it is released.
    platform::mf::MediaFoundationStart media_foundation;
    EncodedPacketQueue packets;
    StreamInfo stream;
    ComPtr<IMFTransform> transform;
    std::uint32_t block_align = 0;
    std::uint32_t output_size = 1;
    // Sample size of the PCM given to the transform, not of the caller's frame: F32 arrives with 4
    // bytes per sample and is passed on with 2.
    std::uint8_t bytes_per_sample = 2;
    bool closed = false;

    void read_codec_config();
    Status<EncodeError> drain_outputs();
    Result<std::vector<std::uint8_t>, EncodeError> pcm_of(const AudioFrame& frame) const;
};

// The AudioSpecificConfig: after the WAVEFORMATEX that starts the user data when its cbSize says
// so, else the blob's last two bytes when they name an AAC object type (2, 5 or 29).
void MfAacEncoder::State::read_codec_config() {
    ComPtr<IMFMediaType> type;
    UINT32 size = 0;
    // Finding no user data is not an error: codec_config stays as it was, and push_pcm tries again
    // while it is empty.
    if (FAILED(transform->GetOutputCurrentType(0, type.put())) || !type ||
        FAILED(type->GetBlobSize(MF_MT_USER_DATA, &size)) || size == 0) {
        return;
    }
    std::vector<std::uint8_t> blob(size);
    UINT32 written = 0;
    if (FAILED(type->GetBlob(MF_MT_USER_DATA, blob.data(), size, &written))) return;
    const std::size_t m = std::min(written, size);
    if (m >= 20) {
        // cbSize is the little-endian 16-bit field at offset 16, and the header ends at byte 18.
        // With cbSize 2 the blob must hold at least 20 bytes; a larger claim than the blob can
        // back falls through to the second attempt.
        const std::size_t length = blob[16] | (std::size_t{blob[17]} << 8);
        if (length >= 2 && length + 18 <= m) {
            stream.codec_config = Bytes::copy_of(std::span(blob).subspan(18, length));
            return;
        }
    }
    if (m >= 2) {
        // The object type is the top five bits of the first byte: 0x12 >> 3 = 2, which is
        // accepted.
        const std::uint8_t object_type = blob[m - 2] >> 3;
        if (object_type == 2 || object_type == 5 || object_type == 29) {
            stream.codec_config = Bytes::copy_of(std::span(blob).subspan(m - 2, 2));
        }
    }
}

// Outputs until the transform needs input; a stream change sets the type the transform offers
// and reads its configuration, and a transform that changes again and again without an output in
// between is given up on.
Status<EncodeError> MfAacEncoder::State::drain_outputs() {
    using platform::mf::TransformOutput;
    // The loop has no count of its own; it ends when the transform asks for input or a step fails.
    // The counter is handed to follow_stream_change and starts again at 0 after any other output.
    for (int changes_in_a_row = 0;;) {
        TransformOutput output = platform::mf::take_transform_output(*transform.get(), false, output_size);
        if (auto queued = queue_output_packet(output, stream, packets); !queued.ok()) return queued;
        switch (output.kind) {
            case TransformOutput::Kind::NeedMoreInput: return {};
            case TransformOutput::Kind::StreamChange:
                if (auto set = follow_stream_change(*transform.get(), changes_in_a_row); !set.ok()) return set;
                read_codec_config();
                break;
            default: changes_in_a_row = 0; break;
        }
    }
}

Result<std::vector<std::uint8_t>, EncodeError> MfAacEncoder::State::pcm_of(const AudioFrame& frame) const {
    const auto bytes = frame.payload.span();
    switch (frame.format) {
        case SampleFormat::S16:
        case SampleFormat::S32:
            // Integer samples are never widened or narrowed, so their size has to be the one the
            // input type was set with.
            if (sample_bytes(frame.format) != bytes_per_sample) return Err(EncodeError::unsupported());
            return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        case SampleFormat::F32: {
            if (bytes.size() % 4 != 0) return Err(EncodeError::invalid_input());
            std::vector<std::uint8_t> out(bytes.size() / 2);
            for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
                float sample = 0;
                // Copied bytewise because the payload need not be aligned for a float.
                std::memcpy(&sample, bytes.data() + i * 4, 4);
                // The unsigned type makes the split into low and high byte well defined: -2
                // becomes 0xFFFE and is stored as FE FF.
                const auto value = static_cast<std::uint16_t>(f32_to_s16(sample));
                out[i * 2] = static_cast<std::uint8_t>(value & 0xFF);
                out[i * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
            }
            return out;
        }
    }
    return Err(EncodeError::unsupported());
}

Result<MfAacEncoder, EncodeError> MfAacEncoder::open(const AudioEncodeConfig& config) {
    // The rate is a divisor in push_pcm, and the channel count is a factor of block_align, by
    // which push_pcm also divides.
    if (config.time_base_den == 0 || config.sample_rate == 0 || config.channels == 0) {
        return Err(EncodeError::invalid_input());
    }
    auto media_foundation = platform::mf::open_media_foundation();
    if (!media_foundation.ok()) return Err(media_foundation.error().as<EncodeError>());
    auto state = std::make_unique<State>();
    // The state takes over the running Media Foundation, so an early return below still releases
    // the transform before it.
    state->media_foundation = std::move(media_foundation->started);
    if (HRESULT hr = CoCreateInstance(kAacEncoderTransform, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                                      state->transform.put_void());
        FAILED(hr) || !state->transform) {
        return Err(call_failed(hr, "CoCreateInstance(AAC encoder)"));
    }
    state->bytes_per_sample = config.sample_format == SampleFormat::S32 ? 4 : 2;
    IMFTransform& transform = *state->transform.get();
    if (auto input = set_input_type(transform, config, state->bytes_per_sample); !input.ok()) return Err(input.error());
    if (auto output = set_output_type(transform, config); !output.ok()) return Err(output.error());
    if (auto started = start_streaming(transform); !started.ok()) return Err(started.error());
    MFT_OUTPUT_STREAM_INFO info{};
    if (HRESULT hr = transform.GetOutputStreamInfo(0, &info); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::GetOutputStreamInfo"));
    }
    // Kept at 1 or more even when the transform reports a size of 0.
    state->output_size = std::max<std::uint32_t>(info.cbSize, 1);
    state->block_align = std::uint32_t{config.channels} * state->bytes_per_sample;
    state->stream.kind = StreamKind::Audio;
    state->stream.codec = Codec::Aac;
    state->stream.channels = config.channels;
    state->stream.sample_rate = config.sample_rate;
    state->stream.time_base = TimeBase{config.time_base_num, config.time_base_den};
    // The transform may not offer the configuration yet; opening succeeds all the same.
    state->read_codec_config();
    return MfAacEncoder(std::move(state));
}

MfAacEncoder::MfAacEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here because State is incomplete in the header. Moving leaves state_ null, so a
// moved-from encoder may only be destroyed or assigned to.
MfAacEncoder::MfAacEncoder(MfAacEncoder&&) noexcept = default;
MfAacEncoder& MfAacEncoder::operator=(MfAacEncoder&&) noexcept = default;
MfAacEncoder::~MfAacEncoder() = default;

Status<EncodeError> MfAacEncoder::push_pcm(const AudioFrame& frame) {
    State& s = *state_;
    if (s.closed) return Err(EncodeError::closed());
    if (frame.sample_rate != s.stream.sample_rate || frame.channels != s.stream.channels) {
        return Err(EncodeError::invalid_input());
    }
    auto pcm = s.pcm_of(frame);
    if (!pcm.ok()) return Err(pcm.error());
    const std::vector<std::uint8_t>& data = pcm.value();
    // The length must fit a DWORD and hold whole sample frames: with 4-byte frames, 4094 bytes are
    // refused because 2 are left over.
    if (data.empty() || data.size() > std::numeric_limits<std::uint32_t>::max() || data.size() % s.block_align != 0) {
        return Err(EncodeError::invalid_input());
    }
    const auto length = static_cast<DWORD>(data.size());
    auto made = platform::memory_sample_holding(data);
    if (!made.ok()) return Err(platform::to_family_error<EncodeError>(made.error()));
    ComPtr<IMFSample> sample = std::move(made).value();
    const std::uint64_t sample_frames = length / s.block_align;
    // In 100 ns units, truncated: 1024 sample frames at 48000 Hz give 213333. The product fits 64
    // bits because the length is below 2^32. Very short input is raised to 1 below.
    const auto duration = static_cast<std::int64_t>(sample_frames * 10'000'000ull / s.stream.sample_rate);
    // A timestamp that cannot be converted becomes 0 instead of failing the push.
    if (HRESULT hr = sample->SetSampleTime(platform::mf::to_mf_time(frame.pts, s.stream.time_base).value_or(0)); FAILED(hr)) {
        return Err(call_failed(hr, "IMFSample::SetSampleTime"));
    }
    if (HRESULT hr = sample->SetSampleDuration(std::max<std::int64_t>(duration, 1)); FAILED(hr)) {
        return Err(call_failed(hr, "IMFSample::SetSampleDuration"));
    }
    if (HRESULT hr = s.transform->ProcessInput(0, sample.get(), 0); FAILED(hr)) {
        return Err(call_failed(hr, "IMFTransform::ProcessInput"));
    }
    // Draining after every input leaves the transform ready for the next one. An error from here
    // on comes after the samples were accepted, so pushing the same frame again would encode it
    // twice.
    if (auto drained = s.drain_outputs(); !drained.ok()) return drained;
    if (s.stream.codec_config.empty()) s.read_codec_config();
    return {};
}

// An empty result means that no packet is queued now, not that the stream has ended.
std::optional<MediaPacket> MfAacEncoder::poll_packet() { return state_->packets.pop(); }

// Refers into the state, so codec_config can still be filled in by a later push or flush.
const StreamInfo& MfAacEncoder::stream_info() const { return state_->stream; }

Status<EncodeError> MfAacEncoder::flush() {
    State& s = *state_;
    if (s.closed) return {};
    // Set before anything can fail: after a failed flush, pushes are refused and another flush
    // returns success without trying again.
    s.closed = true;
    // The drain command makes the transform give out what it has buffered; drain_outputs then
    // collects until it asks for input again.
    if (auto refused = platform::send_messages(*s.transform.get(), {MFT_MESSAGE_NOTIFY_END_OF_STREAM, MFT_MESSAGE_COMMAND_DRAIN})) {
        return Err(call_failed(refused->hr, refused->step));
    }
    if (auto drained = s.drain_outputs(); !drained.ok()) return drained;
    // The result is ignored, since all packets are already queued by now.
    s.transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
    return {};
}

}  // namespace tavrinel::encoder::mf
