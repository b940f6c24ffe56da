#include "fakes/fake_aac_transform.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_mf_buffers.hpp"
#include "platform/com_ptr.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

const CLSID FakeAacDecoderSystem::kClass = {
    0x32d186a7, 0x218f, 0x4c75, {0x88, 0x76, 0xdd, 0x77, 0x27, 0x3a, 0x89, 0x99}};

struct FakeAacDecoderSystem::State : MfObjectLog {
    explicit State(FakeAacDecoderScript s) : script(std::move(s)) {}

    const FakeAacDecoderScript script;
    mutable std::mutex mutex;  // over what follows
    FakeAacInput input;
    std::vector<LONGLONG> input_times;
};

namespace {

using State = FakeAacDecoderSystem::State;
using platform::ComPtr;

constexpr std::uint32_t kFramesPerAccessUnit = 1024;
constexpr LONGLONG kHundredNsPerSecond = 10'000'000;
constexpr std::size_t kHeAacInfoSize = 12;

// The format the stream decodes to.
struct Format {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
};

// One decoded access unit waiting to go out.
struct Unit {
    std::uint8_t first_byte = 0;
    LONGLONG time = 0;
};

class FakeAacTransform final : public FakeMfTransformBase {
public:
    explicit FakeAacTransform(std::shared_ptr<State> state) : state_(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) override {
        if (auto hr = enter("GetInputStreamInfo")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (info == nullptr) return E_POINTER;
        *info = MFT_INPUT_STREAM_INFO{};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) override {
        if (auto hr = enter("GetOutputStreamInfo")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (info == nullptr) return E_POINTER;
        if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
        *info = MFT_OUTPUT_STREAM_INFO{};
        info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                        MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE;
        info->cbSize = block_bytes();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD, DWORD, IMFMediaType**) override {
        return MF_E_NO_MORE_TYPES;
    }
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override {
        if (auto hr = enter("GetOutputAvailableType")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (!input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
        const auto& offered = state_->script.offered;
        if (index >= offered.size()) return MF_E_NO_MORE_TYPES;
        *type = make_output_type(offered[index], format_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) override {
        if (auto hr = enter("SetInputType")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) return E_INVALIDARG;
        auto read = read_input_type(*type);
        if (!read) return MF_E_INVALIDMEDIATYPE;
        if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) return S_OK;
        {
            std::lock_guard lock(state_->mutex);
            state_->input = *read;
        }
        input_ = *read;
        format_.rate = read->rate * (state_->script.sbr ? 2 : 1);
        format_.channels = static_cast<std::uint16_t>(state_->script.parametric_stereo ? 2 : read->channels);
        output_.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) override {
        if (auto hr = enter("SetOutputType")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (!input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (type == nullptr) return E_INVALIDARG;
        auto kind = offered_kind(*type);
        if (!kind) return MF_E_INVALIDMEDIATYPE;
        if ((flags & MFT_SET_TYPE_TEST_ONLY) == 0) output_ = *kind;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD stream, IMFMediaType** type) override {
        if (auto hr = enter("GetOutputCurrentType")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) return E_POINTER;
        if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
        *type = make_output_type(*output_, format_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD, DWORD* flags) override {
        if (flags == nullptr) return E_POINTER;
        *flags = ready() == 0 ? MFT_INPUT_STATUS_ACCEPT_DATA : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) override {
        if (auto hr = enter("ProcessMessage " + message_name(message))) return *hr;
        switch (message) {
            case MFT_MESSAGE_COMMAND_FLUSH: units_.clear(); draining_ = false; return S_OK;
            case MFT_MESSAGE_COMMAND_DRAIN: draining_ = true; return S_OK;
            case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
            case MFT_MESSAGE_NOTIFY_END_STREAMING:
            case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
            case MFT_MESSAGE_NOTIFY_END_OF_STREAM: return S_OK;
            default: return E_NOTIMPL;
        }
    }
    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) override {
        if (auto hr = enter("ProcessInput")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (sample == nullptr || flags != 0) return E_INVALIDARG;
        if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (ready() != 0) return MF_E_NOTACCEPTING;
        ComPtr<IMFMediaBuffer> buffer;
        if (FAILED(sample->ConvertToContiguousBuffer(buffer.put()))) return E_INVALIDARG;
        BYTE* data = nullptr;
        DWORD length = 0;
        if (FAILED(buffer->Lock(&data, nullptr, &length))) return E_FAIL;
        Unit unit;
        unit.first_byte = length == 0 ? 0 : data[0];
        buffer->Unlock();
        if (length == 0) return E_INVALIDARG;
        if (FAILED(sample->GetSampleTime(&unit.time))) unit.time = 0;
        {
            std::lock_guard lock(state_->mutex);
            state_->input_times.push_back(unit.time);
        }
        units_.push_back(unit);
        draining_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers,
                                            DWORD* status) override {
        if (auto hr = enter("ProcessOutput")) return *hr;
        if (count != 1 || buffers == nullptr || status == nullptr || flags != 0) return E_INVALIDARG;
        *status = 0;
        buffers[0].dwStatus = 0;
        buffers[0].pEvents = nullptr;
        if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (ready() == 0) return MF_E_TRANSFORM_NEED_MORE_INPUT;
        if (change_due()) {
            changed_ = true;
            format_.rate = state_->script.changed_rate;
            format_.channels = state_->script.changed_channels;
            output_.reset();
            buffers[0].dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
            return MF_E_TRANSFORM_STREAM_CHANGE;
        }
        // The decoder does not provide samples: the client's sample and its buffer take the block.
        IMFSample* sample = buffers[0].pSample;
        if (sample == nullptr) return E_INVALIDARG;
        const Unit unit = units_.front();
        if (HRESULT hr = fill_sample(*sample, block(unit.first_byte)); FAILED(hr)) return hr;
        units_.pop_front();
        sample->SetSampleTime(unit.time);
        sample->SetSampleDuration(static_cast<LONGLONG>(frames_per_block()) * kHundredNsPerSecond / format_.rate);
        ++blocks_out_;
        return S_OK;
    }

private:
    std::optional<HRESULT> enter(const std::string& method) { return state_->enter("IMFTransform::" + method); }

    static std::string message_name(MFT_MESSAGE_TYPE message) {
        switch (message) {
            case MFT_MESSAGE_COMMAND_FLUSH: return "FLUSH";
            case MFT_MESSAGE_COMMAND_DRAIN: return "DRAIN";
            case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING: return "BEGIN_STREAMING";
            case MFT_MESSAGE_NOTIFY_END_STREAMING: return "END_STREAMING";
            case MFT_MESSAGE_NOTIFY_START_OF_STREAM: return "START_OF_STREAM";
            case MFT_MESSAGE_NOTIFY_END_OF_STREAM: return "END_OF_STREAM";
            default: return std::to_string(static_cast<std::int32_t>(message));
        }
    }

    // Output trails input by one access unit until a drain.
    std::size_t ready() const {
        if (draining_) return units_.size();
        return units_.empty() ? 0 : units_.size() - 1;
    }
    bool change_due() const {
        const auto& script = state_->script;
        return !changed_ && script.change_after_blocks != 0 && blocks_out_ == script.change_after_blocks;
    }
    // SBR's doubled rate doubles the sample frames of an access unit.
    std::uint32_t frames_per_block() const {
        return input_ && format_.rate >= 2 * input_->rate ? 2 * kFramesPerAccessUnit : kFramesPerAccessUnit;
    }
    static std::uint32_t bytes_per_sample(FakePcmType type) { return type == FakePcmType::Float32 ? 4 : 2; }
    DWORD block_bytes() const {
        return frames_per_block() * format_.channels * bytes_per_sample(*output_);
    }
    std::vector<std::uint8_t> block(std::uint8_t first_byte) const {
        std::vector<std::uint8_t> out(block_bytes());
        const std::size_t samples = std::size_t{frames_per_block()} * format_.channels;
        const float value = static_cast<float>(first_byte) / 256.0F;
        for (std::size_t i = 0; i < samples; ++i) {
            if (*output_ == FakePcmType::Float32) {
                std::memcpy(out.data() + i * 4, &value, 4);
            } else {
                const auto pcm = static_cast<std::int16_t>(value * 32768.0F);
                std::memcpy(out.data() + i * 2, &pcm, 2);
            }
        }
        return out;
    }

    ComPtr<IMFMediaType> make_output_type(FakePcmType kind, Format format) const {
        auto* type = new FakeMfMediaType(state_);
        const std::uint32_t bits = bytes_per_sample(kind) * 8;
        type->put(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        type->put(MF_MT_SUBTYPE, kind == FakePcmType::Float32 ? MFAudioFormat_Float : MFAudioFormat_PCM);
        type->put(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32{format.rate});
        type->put(MF_MT_AUDIO_NUM_CHANNELS, UINT32{format.channels});
        type->put(MF_MT_AUDIO_BITS_PER_SAMPLE, bits);
        type->put(MF_MT_AUDIO_BLOCK_ALIGNMENT, UINT32{format.channels * bits / 8});
        type->put(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, UINT32{format.rate * format.channels * bits / 8});
        return ComPtr<IMFMediaType>::adopt(type);
    }

    // The offered output type the given one is, compared on subtype, rate, channels and size.
    std::optional<FakePcmType> offered_kind(IMFMediaType& type) const {
        GUID major{};
        GUID subtype{};
        UINT32 rate = 0;
        UINT32 channels = 0;
        UINT32 bits = 0;
        if (FAILED(type.GetGUID(MF_MT_MAJOR_TYPE, &major)) || !(major == MFMediaType_Audio) ||
            FAILED(type.GetGUID(MF_MT_SUBTYPE, &subtype)) ||
            FAILED(type.GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) ||
            FAILED(type.GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) ||
            FAILED(type.GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits))) {
            return std::nullopt;
        }
        for (FakePcmType kind : state_->script.offered) {
            const GUID wanted = kind == FakePcmType::Float32 ? MFAudioFormat_Float : MFAudioFormat_PCM;
            if (subtype == wanted && rate == format_.rate && channels == format_.channels &&
                bits == bytes_per_sample(kind) * 8) {
                return kind;
            }
        }
        return std::nullopt;
    }

    // A raw AAC input type: audio, AAC, a rate and channel count, payload type 0 and user data
    // holding the HEAACWAVEINFO fields and at least two bytes of AudioSpecificConfig.
    static std::optional<FakeAacInput> read_input_type(IMFMediaType& type) {
        FakeAacInput input;
        GUID major{};
        UINT32 size = 0;
        if (FAILED(type.GetGUID(MF_MT_MAJOR_TYPE, &major)) || !(major == MFMediaType_Audio) ||
            FAILED(type.GetGUID(MF_MT_SUBTYPE, &input.subtype)) || !(input.subtype == MFAudioFormat_AAC) ||
            FAILED(type.GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &input.rate)) || input.rate == 0 ||
            FAILED(type.GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &input.channels)) || input.channels == 0 ||
            FAILED(type.GetBlobSize(MF_MT_USER_DATA, &size)) || size < kHeAacInfoSize + 2) {
            return std::nullopt;
        }
        if (FAILED(type.GetUINT32(MF_MT_AAC_PAYLOAD_TYPE, &input.payload_type))) input.payload_type = 0;
        if (input.payload_type != 0) return std::nullopt;
        input.user_data.resize(size);
        if (FAILED(type.GetBlob(MF_MT_USER_DATA, input.user_data.data(), size, &size))) return std::nullopt;
        return input;
    }

    std::shared_ptr<State> state_;
    std::optional<FakeAacInput> input_;
    std::optional<FakePcmType> output_;
    Format format_;
    std::deque<Unit> units_;
    bool draining_ = false;
    bool changed_ = false;
    std::size_t blocks_out_ = 0;
};

}  // namespace

FakeAacDecoderSystem::FakeAacDecoderSystem(FakeAacDecoderScript script)
    : state_(std::make_shared<State>(std::move(script))) {
    using platform::win32::Registry;
    std::shared_ptr<State> state = state_;
    install_mf_objects(hooks_, state);
    install_transform_class(hooks_, state, kClass, "CoCreateInstance AAC decoder",
                            [state] { return new FakeAacTransform(state); });
}

FakeAacDecoderSystem::~FakeAacDecoderSystem() = default;

void FakeAacDecoderSystem::fail(const std::string& call, HRESULT hr) { script_failure(*state_, call, hr); }

std::vector<std::string> FakeAacDecoderSystem::calls() const { return state_->CallLog::calls(); }

FakeAacInput FakeAacDecoderSystem::input() const {
    std::lock_guard lock(state_->mutex);
    return state_->input;
}

std::vector<LONGLONG> FakeAacDecoderSystem::input_times() const {
    std::lock_guard lock(state_->mutex);
    return state_->input_times;
}

}  // namespace tavrinel::fakes
