/*
 * Answers the format negotiation of Media Foundation's Opus decoder and records what was
 * negotiated. The constructor hooks in a class factory, and the transforms it creates share one
 * State with the system object: the call log with its scripted failures, the last accepted input
 * type and a count of live transforms. Negotiation has a fixed order: SetInputType first, then
 * GetOutputAvailableType and SetOutputType, and GetOutputStreamInfo once an output type is agreed.
 * Each transform also keeps its own copy of the input type, so its answers do not depend on what
 * another transform was given.
 */
#include "fakes/fake_opus_transform.hpp"

#include <atomic>
#include <mutex>
#include <optional>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_mf_buffers.hpp"
#include "platform/com_ptr.hpp"

namespace tavrinel::fakes {

const CLSID FakeOpusDecoderSystem::kClass = {
    0x63e17c10, 0x2d43, 0x4c42, {0x8f, 0xe3, 0x8d, 0x8b, 0x63, 0xe4, 0x6a, 0x6a}};

struct FakeOpusDecoderSystem::State : MfObjectLog {
    mutable std::mutex mutex;  // over input
    FakeOpusInput input;
    // Atomic, so a transform can be made or released without taking the mutex.
    std::atomic<int> live{0};
};

namespace {

using State = FakeOpusDecoderSystem::State;
using platform::ComPtr;

// Opus's longest frame: 120 ms at 48 kHz.
constexpr std::uint32_t kLongestFrameSamples = 5760;
constexpr std::uint32_t kFloatBytes = 4;

class FakeOpusTransform final : public FakeMfTransformBase {
public:
    explicit FakeOpusTransform(std::shared_ptr<State> state) : state_(std::move(state)) { ++state_->live; }
    ~FakeOpusTransform() override { --state_->live; }

    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) override {
        // The log entry and any scripted failure come before the argument checks, so a call with
        // bad arguments is still logged and a scripted code wins over the codes below.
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
        // This one check also covers input_, which is dereferenced below: output_set_ becomes true
        // only in SetOutputType, which requires an input type.
        if (!output_set_) return MF_E_TRANSFORM_TYPE_NOT_SET;
        *info = MFT_OUTPUT_STREAM_INFO{};
        info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER;
        // Stereo gives 5760 * 2 * 4 = 46080 bytes and mono 23040; the sample rate plays no part.
        info->cbSize = kLongestFrameSamples * input_->channels * kFloatBytes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD, DWORD, IMFMediaType**) override { return MF_E_NO_MORE_TYPES; }
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override {
        if (auto hr = enter("GetOutputAvailableType")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (!input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (index != 0) return MF_E_NO_MORE_TYPES;
        *type = float_type().detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) override {
        if (auto hr = enter("SetInputType")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) return E_INVALIDARG;
        // Read and judged before the test-only flag is looked at, so a trial call gets the same
        // verdict as a real one but stores nothing.
        const auto read = read_input_type(*type);
        if (!read) return MF_E_INVALIDMEDIATYPE;
        if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) return S_OK;
        {
            std::lock_guard lock(state_->mutex);
            state_->input = *read;
        }
        input_ = *read;
        // The offer copies the input's rate and channel count, so a new input type voids the
        // agreed output. After a change from 2 channels to 1, GetOutputStreamInfo answers
        // MF_E_TRANSFORM_TYPE_NOT_SET until SetOutputType succeeds again.
        output_set_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) override {
        if (auto hr = enter("SetOutputType")) return *hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        // Must come before is_offered, which dereferences input_.
        if (!input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (type == nullptr) return E_INVALIDARG;
        if (!is_offered(*type)) return MF_E_INVALIDMEDIATYPE;
        if ((flags & MFT_SET_TYPE_TEST_ONLY) == 0) output_set_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) override {
        switch (message) {
            case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
                if (auto hr = enter("ProcessMessage BEGIN_STREAMING")) return *hr;
                return S_OK;
            case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
                if (auto hr = enter("ProcessMessage START_OF_STREAM")) return *hr;
                return S_OK;
            default:
                // Other messages are logged by number: value 0 appears as
                // "IMFTransform::ProcessMessage 0", and that is also the name under which it can
                // be made to fail.
                if (auto hr = enter("ProcessMessage " + std::to_string(static_cast<std::int32_t>(message)))) return *hr;
                return S_OK;
        }
    }
    // Not modelled: the stand-in decodes nothing.
    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD, IMFSample*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER*, DWORD*) override { return E_NOTIMPL; }

private:
    std::optional<HRESULT> enter(const std::string& method) { return state_->enter("IMFTransform::" + method); }

    // Needs input_ to be set. An input of 48000 Hz and 2 channels gives 32 bits per sample and a
    // block alignment of 2 * 4 = 8 bytes.
    ComPtr<IMFMediaType> float_type() const {
        auto* type = new FakeMfMediaType(state_);
        const std::uint32_t bits = kFloatBytes * 8;
        type->put(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        type->put(MF_MT_SUBTYPE, MFAudioFormat_Float);
        type->put(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32{input_->rate});
        type->put(MF_MT_AUDIO_NUM_CHANNELS, UINT32{input_->channels});
        type->put(MF_MT_AUDIO_BITS_PER_SAMPLE, bits);
        type->put(MF_MT_AUDIO_BLOCK_ALIGNMENT, UINT32{input_->channels * kFloatBytes});
        return ComPtr<IMFMediaType>::adopt(type);
    }

    // A missing attribute counts as a mismatch. Bit depth and block alignment are not compared, so
    // a type without them is accepted.
    bool is_offered(IMFMediaType& type) const {
        GUID major{};
        GUID subtype{};
        UINT32 rate = 0;
        UINT32 channels = 0;
        return SUCCEEDED(type.GetGUID(MF_MT_MAJOR_TYPE, &major)) && major == MFMediaType_Audio &&
               SUCCEEDED(type.GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFAudioFormat_Float &&
               SUCCEEDED(type.GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) && rate == input_->rate &&
               SUCCEEDED(type.GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) && channels == input_->channels;
    }

    // The checks run left to right and stop at the first failure; the partly filled input is then
    // discarded, so callers see a complete type or none.
    static std::optional<FakeOpusInput> read_input_type(IMFMediaType& type) {
        FakeOpusInput input;
        GUID major{};
        GUID subtype{};
        if (FAILED(type.GetGUID(MF_MT_MAJOR_TYPE, &major)) || !(major == MFMediaType_Audio) ||
            FAILED(type.GetGUID(MF_MT_SUBTYPE, &subtype)) || !(subtype == MFAudioFormat_Opus) ||
            FAILED(type.GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &input.rate)) || input.rate == 0 ||
            FAILED(type.GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &input.channels)) || input.channels == 0) {
            return std::nullopt;
        }
        return input;
    }

    std::shared_ptr<State> state_;
    std::optional<FakeOpusInput> input_;
    bool output_set_ = false;
};

}  // namespace

FakeOpusDecoderSystem::FakeOpusDecoderSystem() : state_(std::make_shared<State>()) {
    std::shared_ptr<State> state = state_;
    install_mf_objects(hooks_, state);
    // The factory captures the shared state rather than this, so a transform that outlives the
    // system object still has a valid log and counter.
    install_transform_class(hooks_, state, kClass, "CoCreateInstance Opus decoder",
                            [state] { return new FakeOpusTransform(state); });
}

FakeOpusDecoderSystem::~FakeOpusDecoderSystem() = default;

void FakeOpusDecoderSystem::fail(const std::string& call, HRESULT hr) { script_failure(*state_, call, hr); }

std::vector<std::string> FakeOpusDecoderSystem::calls() const { return state_->CallLog::calls(); }

// Returns a copy. It is zero until a type is accepted; with several transforms the latest accepted
// type wins, and it stays readable after the transform is released.
FakeOpusInput FakeOpusDecoderSystem::input() const {
    std::lock_guard lock(state_->mutex);
    return state_->input;
}

int FakeOpusDecoderSystem::live_transforms() const { return state_->live.load(); }

}  // namespace tavrinel::fakes
