/*
 * Imitates Media Foundation video and AAC encoders by playing back scripts: output bytes come
 * ready-made from the script, while the types and samples a client gives are recorded for
 * inspection. Registry hooks answer enumeration, class creation and the DXGI helpers, and share
 * one State with the objects they create, so records outlive the transforms. A client sets the
 * types (output first for video, input first for AAC), feeds samples and takes output, which
 * becomes ready by counting input. Asynchronous transforms also need an unlock attribute and hand
 * out credits through events. The loaders at the end cut stream files into units and frames.
 */
#include "fakes/fake_mf_encoder.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_gpu.hpp"
#include "platform/com_ptr.hpp"
#include "fakes/fake_mf_buffers.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

using platform::win32::Registry;

// Shared by the hooks, the activation objects and the transforms through shared_ptr, so it lives
// as long as the last of them. The mutex is not recursive: code that holds it must let go before
// calling make_transform, which locks it again.
struct FakeMfEncoders::State : MfObjectLog {
    mutable std::mutex mutex;
    struct Listed {
        GUID subtype;
        bool hardware;
        FakeEncoderScript script;
        bool activation_fails;
    };
    std::vector<Listed> listed;
    // An empty optional means the class is not registered, and creating it answers
    // REGDB_E_CLASSNOTREG.
    std::optional<FakeEncoderScript> h264_class;
    std::optional<FakeAacScript> aac_class;
    // One record per created object, in order of creation. The transform holds the same shared_ptr
    // and keeps writing to it, and the record stays here after the transform is destroyed.
    std::vector<std::shared_ptr<SeenAac>> aac_transforms;
    std::vector<std::shared_ptr<SeenTransform>> transforms;
    std::vector<EnumCall> enum_calls;
    IUnknown* manager_device = nullptr;  // not owned: only compared
};

namespace {

using State = FakeMfEncoders::State;

constexpr CLSID kH264EncoderClass = {0x6ca50344, 0x051a, 0x4ded, {0x97, 0x79, 0xa4, 0x33, 0x05, 0x16, 0x5e, 0x35}};

// Turns a frame number of the script into a time on the client's clock. A number with a recorded
// input gives that input's own time; one outside the range, such as a decode time before the first
// picture, is extrapolated from the first input. With a first time of 0 and a duration of 333333,
// frame -1 gives -333333.
std::int64_t frame_time(const std::vector<SeenInput>& inputs, std::int64_t frame) {
    if (inputs.empty()) return 0;
    const std::int64_t step = inputs[0].duration;
    // The sign is tested before the cast, because a negative number turned into size_t would
    // become a huge index.
    if (frame >= 0 && static_cast<std::size_t>(frame) < inputs.size()) return inputs[frame].time;
    return inputs[0].time + frame * step;
}

// What no encoder here implements: input types offered, input stream information and status.
class FakeTransformBase : public FakeMfEventTransformBase {
public:
    explicit FakeTransformBase(bool asynchronous) : FakeMfEventTransformBase(asynchronous) {}

    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD, DWORD, IMFMediaType**) override { return MF_E_NO_MORE_TYPES; }
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD*) override { return E_NOTIMPL; }

protected:
    // The current output type: a new reference, or MF_E_TRANSFORM_TYPE_NOT_SET before one is set.
    static HRESULT hand_out_type(IMFMediaType* current, DWORD id, IMFMediaType** type) {
        if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (current == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        current->AddRef();
        *type = current;
        return S_OK;
    }
};

// Video encoder whose state is mostly counters: inputs received decide how many scripted units are
// ready, taken_ is the next unit to hand out, and announced_ is how many were told to the client
// by events. Synchronous scripts rely on the first two; asynchronous ones add a credit for each
// event the client has read.
class FakeEncoderTransform final : public FakeTransformBase {
public:
    // The base class is initialised first, so it reads script.asynchronous before the script is
    // moved into script_. The constructor body must use the members, since the parameters state
    // and script are moved from by then.
    FakeEncoderTransform(std::shared_ptr<State> state, FakeEncoderScript script, GUID subtype, bool hardware,
                         std::shared_ptr<SeenTransform> seen)
        : FakeTransformBase(script.asynchronous),
          state_(std::move(state)),
          script_(std::move(script)),
          subtype_(subtype),
          seen_(std::move(seen)) {
        // This one attribute object is kept for the transform's whole life, because the client's
        // unlock is written into it and enter() reads it back.
        attributes_ = new FakeMfAttributes(state_);
        if (script_.asynchronous) attributes_->put(MF_TRANSFORM_ASYNC, UINT32{1});
        if (script_.d3d11_aware) attributes_->put(MF_SA_D3D11_AWARE, UINT32{1});
        (void)hardware;
    }
    ~FakeEncoderTransform() override {
        attributes_->Release();
        if (output_type_ != nullptr) output_type_->Release();
        if (offered_type_ != nullptr) offered_type_->Release();
        // Textures whose unit never came out, for instance when the client stopped without
        // draining, are still held here and give up their reference now.
        for (auto& held : held_) held.second->Release();
        if (manager_ != nullptr) manager_->Release();
        // The record is shared with State, so a test can still read this flag once the transform
        // is gone and so detect a leaked reference.
        seen_->released = true;
    }

    // ---- Stream shape ----
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD id, MFT_OUTPUT_STREAM_INFO* info) override {
        if (auto hr = enter("IMFTransform::GetOutputStreamInfo")) return *hr;
        if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
        info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                        (script_.provides_samples ? DWORD{MFT_OUTPUT_STREAM_PROVIDES_SAMPLES} : DWORD{0});
        // A size of 0 goes with samples the transform allocates itself; otherwise the client has
        // to allocate a buffer of the scripted size.
        info->cbSize = script_.provides_samples ? 0 : script_.output_buffer_size;
        info->cbAlignment = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** attributes) override {
        // Logs through state_ directly and not through enter(), which would refuse a locked
        // asynchronous transform: the client needs these attributes to unlock it.
        if (auto hr = state_->enter("IMFTransform::GetAttributes")) return *hr;
        // The counter moves only when attributes_once is set. The first read then succeeds and
        // later ones fail, so a client must keep the pointer from its first call.
        if (script_.attributes_once && attributes_read_++ > 0) return E_NOTIMPL;
        attributes_->AddRef();
        *attributes = attributes_;
        return S_OK;
    }
    // After a stream change, the one type the transform now offers (its new sequence header in it);
    // before, the current type. "Handling Stream Changes" (Media Foundation): the client reads the
    // new type here and sets it.
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD id, DWORD index, IMFMediaType** type) override {
        if (auto hr = enter("IMFTransform::GetOutputAvailableType")) return *hr;
        if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr) return E_POINTER;
        // At most one type is on offer at a time, so index 1 already ends the enumeration.
        if (index > 0) return MF_E_NO_MORE_TYPES;
        return hand_out_type(offered_type_ != nullptr ? offered_type_ : output_type_, id, type);
    }

    // ---- Media types: output first ----
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD id, IMFMediaType* type, DWORD flags) override {
        if (auto hr = enter("IMFTransform::SetOutputType")) return *hr;
        if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
        GUID major{};
        GUID subtype{};
        UINT64 size = 0;
        // The major type must be video, the subtype the one this transform was made for, and the
        // frame size present and not zero. The size packs width into the high 32 bits and height
        // into the low 32 bits: 1920x1080 is (1920 << 32) | 1080.
        if (type == nullptr || FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || !(major == MFMediaType_Video) ||
            FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || !(subtype == subtype_) ||
            FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)) || size == 0) {
            return MF_E_INVALIDMEDIATYPE;
        }
        // A test-only call ends before anything is recorded or replaced, so probing a type leaves
        // the current one and the seen values as they were.
        if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) return S_OK;
        seen_->output_subtype = subtype;
        seen_->frame_size = size;
        UINT64 rate = 0;
        // Rate, bitrate and interlace mode are optional: a missing attribute leaves the earlier
        // recorded value and does not refuse the type.
        if (SUCCEEDED(type->GetUINT64(MF_MT_FRAME_RATE, &rate))) seen_->frame_rate = rate;
        UINT32 value = 0;
        if (SUCCEEDED(type->GetUINT32(MF_MT_AVG_BITRATE, &value))) seen_->bitrate = value;
        if (SUCCEEDED(type->GetUINT32(MF_MT_INTERLACE_MODE, &value))) seen_->interlace = value;
        // The transform's own current type, which later carries the sequence header.
        if (output_type_ != nullptr) output_type_->Release();
        output_type_ = new_output_type(subtype, size);
        // After a stream change the type carries the changed header. Before one it carries the
        // first header if the script shows it from the start; otherwise the type has none until
        // ProcessOutput has handed out the first unit.
        if (changed_) {
            set_header(script_.changed_header);
        } else if (script_.header_from_start) {
            set_header(script_.sequence_header);
        }
        // Setting a type ends a pending stream change.
        if (offered_type_ != nullptr) offered_type_->Release();
        // ProcessOutput answers a stream change for as long as this pointer is set, so clearing it
        // is what lets units flow again.
        offered_type_ = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD id, IMFMediaType* type, DWORD flags) override {
        if (auto hr = enter("IMFTransform::SetInputType")) return *hr;
        if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
        // The output type has to come first, because the input's frame size is compared with the
        // one recorded there.
        if (output_type_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        GUID subtype{};
        UINT64 size = 0;
        if (type == nullptr || FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) return MF_E_INVALIDMEDIATYPE;
        // Recorded before the checks, so refused and test-only subtypes show up too and a test can
        // follow the order in which a client tries formats.
        seen_->input_subtypes_offered.push_back(subtype);
        const bool known = subtype == MFVideoFormat_NV12 || (script_.accepts_argb && subtype == MFVideoFormat_ARGB32);
        if (!known || FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)) || size != seen_->frame_size) {
            return MF_E_INVALIDMEDIATYPE;
        }
        // This optional also marks the input type as set: ProcessInput and ProcessOutput refuse to
        // work while it is empty.
        if ((flags & MFT_SET_TYPE_TEST_ONLY) == 0) seen_->input_subtype = subtype;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD id, IMFMediaType** type) override {
        if (auto hr = enter("IMFTransform::GetOutputCurrentType")) return *hr;
        return hand_out_type(output_type_, id, type);
    }

    // ---- Messages ----
    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override {
        if (auto hr = enter("IMFTransform::ProcessMessage")) return *hr;
        // Messages are recorded before they are handled, so one that is then refused, such as a
        // device manager sent to a transform without D3D11 support, still appears in the list.
        seen_->messages.push_back(message);
        switch (message) {
            case MFT_MESSAGE_SET_D3D_MANAGER: {
                if (!script_.d3d11_aware) return E_NOTIMPL;
                auto* unknown = reinterpret_cast<IUnknown*>(param);
                IMFDXGIDeviceManager* manager = nullptr;
                // QueryInterface adds the reference that manager_ will own. It is obtained before
                // the old manager is released, so a bad parameter leaves the earlier manager in
                // place.
                if (unknown == nullptr || FAILED(unknown->QueryInterface(IID_IMFDXGIDeviceManager,
                                                                         reinterpret_cast<void**>(&manager)))) {
                    return E_INVALIDARG;
                }
                if (manager_ != nullptr) manager_->Release();
                manager_ = manager;
                return S_OK;
            }
            case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
                // This event is the first input credit. Without it an asynchronous client never
                // gets permission to call ProcessInput, which is what never_requests_input
                // imitates.
                if (script_.asynchronous && !script_.never_requests_input) queue(METransformNeedInput);
                return S_OK;
            case MFT_MESSAGE_COMMAND_DRAIN:
                // From here ready_count() stops holding back the lookahead, so the last inputs
                // turn into ready units.
                draining_ = true;
                if (script_.asynchronous) {
                    delay_ = script_.drain_event_delay;
                    // Announces the units the drain has just released. With a lookahead of 2, five
                    // inputs and at least five units, three were announced before; ready_count()
                    // is now 5, so two more METransformHaveOutput events are queued.
                    for (std::size_t i = ready_count(); i > announced_; --i) queue(METransformHaveOutput);
                    announced_ = ready_count();
                    // Queued after the output events, because a client may stop reading output
                    // once it sees the drain complete.
                    queue(METransformDrainComplete);
                }
                return S_OK;
            default: return S_OK;
        }
    }

    // ---- Data ----
    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD id, IMFSample* sample, DWORD) override {
        if (auto hr = enter("IMFTransform::ProcessInput")) return *hr;
        if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (output_type_ == nullptr || !seen_->input_subtype) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (sample == nullptr) return E_POINTER;
        if (script_.asynchronous) {
            // An asynchronous transform takes one input per METransformNeedInput event the client
            // has read. The credit is spent before the sample is examined, so a sample refused
            // further down costs it as well.
            if (pending_input_requests_ == 0) return MF_E_NOTACCEPTING;
            --pending_input_requests_;
        } else if (ready_count() > taken_) {
            // A synchronous transform takes no input while a unit waits. With a lookahead of 0,
            // the second input is refused until ProcessOutput has taken the first unit.
            return MF_E_NOTACCEPTING;
        }
        SeenInput input;
        // A timestamp is required, as output times are computed from it. A missing duration is
        // accepted and counts as 0.
        if (FAILED(sample->GetSampleTime(&input.time))) return MF_E_NO_SAMPLE_TIMESTAMP;
        if (FAILED(sample->GetSampleDuration(&input.duration))) input.duration = 0;
        IMFMediaBuffer* buffer = nullptr;
        if (FAILED(sample->GetBufferByIndex(0, &buffer))) return E_INVALIDARG;
        // Must run before the input is appended: read_input uses the current number of inputs as
        // the index of this one when it holds a texture. A failure leaves no record of the input.
        if (HRESULT hr = read_input(*buffer, input); FAILED(hr)) {
            buffer->Release();
            return hr;
        }
        buffer->Release();
        seen_->inputs.push_back(std::move(input));
        if (script_.asynchronous) {
            // Queues one event for each unit that became ready and has not been announced;
            // announced_ then catches up, so no unit is announced twice. While the lookahead is
            // still filling, nothing is queued.
            for (std::size_t i = ready_count(); i > announced_; --i) queue(METransformHaveOutput);
            announced_ = ready_count();
            // Each accepted input earns the next request, so one input at a time is invited.
            if (!script_.never_requests_input) queue(METransformNeedInput);
        }
        return S_OK;
    }

    // Hands out the next scripted unit in stream order. Checks come first, then a pending stream
    // change, then the unit; taken_ and the output credit move only after the sample was filled,
    // so a failure or a format change loses no unit.
    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) override {
        if (auto hr = enter("IMFTransform::ProcessOutput")) return *hr;
        if (count != 1 || buffers == nullptr || status == nullptr) return E_INVALIDARG;
        *status = 0;
        if (output_type_ == nullptr || !seen_->input_subtype) return MF_E_TRANSFORM_TYPE_NOT_SET;
        // Exactly one side supplies the sample: the pointer must be null when the transform
        // provides samples and set when it does not.
        if (script_.provides_samples != (buffers[0].pSample == nullptr)) return E_INVALIDARG;
        if (script_.asynchronous) {
            // Output may be asked for only after reading a METransformHaveOutput event, even if a
            // unit is already ready.
            if (pending_outputs_ == 0) return hresult_of(0x8000FFFFu);  // E_UNEXPECTED
        }
        if (taken_ >= ready_count()) {
            // Ending a synchronous drain puts the lookahead back in force. After five inputs
            // drained with a lookahead of 2, taken_ is 5 and ready_count() falls to 3, so three
            // more inputs are needed before a sixth unit can come out.
            if (draining_ && !script_.asynchronous) draining_ = false;  // the drain is over
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        }
        // A stream change keeps the stale current type and offers the new one through
        // GetOutputAvailableType; until the client sets it, no output comes and every ProcessOutput
        // answers the change again ("Handling Stream Changes", IMFTransform::ProcessOutput:
        // MF_E_TRANSFORM_STREAM_CHANGE "the format has changed on an output stream"; the client
        // must set a new output type).
        const bool changes_again = script_.changes_forever && changed_ && offered_type_ == nullptr;
        // The scripted change fires once, when taken_ reaches its position: at 3, units 0 to 2
        // come out and the next call reports the change. With changes_forever, a new change
        // follows as soon as the client has set the type, so no further unit ever comes out.
        if ((script_.stream_change_before == taken_ && !changed_) || changes_again) {
            changed_ = true;
            offered_type_ = new_output_type(seen_->output_subtype, seen_->frame_size);
            put_header(*offered_type_, script_.changed_header);
        }
        if (offered_type_ != nullptr) {
            buffers[0].dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
            return MF_E_TRANSFORM_STREAM_CHANGE;
        }
        // The index is in range, because taken_ is below ready_count(), which never exceeds the
        // number of units.
        const EncodedUnit& unit = script_.units[taken_];
        // Uses the presentation frame and not the unit's index: with reordered pictures, the
        // second unit may show frame 3.
        encode_held_picture(unit.pts_frame);
        const std::vector<std::uint8_t> payload = script_.empty_outputs
                                                      ? std::vector<std::uint8_t>{}
                                                      : std::vector<std::uint8_t>(unit.payload.span().begin(),
                                                                                  unit.payload.span().end());
        IMFSample* sample = buffers[0].pSample;
        if (script_.provides_samples) {
            auto* made = new FakeMfSample(state_);
            // The buffer gets at least one byte of room, so an empty output still has a real
            // buffer behind it.
            auto* buffer = new FakeMfBuffer(state_, std::vector<std::uint8_t>(std::max<std::size_t>(payload.size(), 1)));
            made->AddBuffer(buffer);
            // The sample holds its own reference to the buffer after AddBuffer, so the creating
            // reference is dropped here.
            buffer->Release();
            sample = made;
            buffers[0].pSample = made;  // the client's reference
        }
        // If this fails, taken_ has not moved and the next call tries the same unit again. Its
        // texture was already read and released, which encode_held_picture accepts.
        if (HRESULT hr = fill_sample(*sample, payload); FAILED(hr)) return hr;
        const auto& inputs = seen_->inputs;
        sample->SetSampleTime(frame_time(inputs, unit.pts_frame));
        sample->SetSampleDuration(inputs.empty() ? 0 : inputs[0].duration);
        // The attribute is unsigned, so a decode time before zero is stored as its two's
        // complement bits; a reader has to cast it back to a signed value.
        sample->SetUINT64(MFSampleExtension_DecodeTimestamp, static_cast<UINT64>(frame_time(inputs, unit.dts_frame)));
        if (unit.keyframe) sample->SetUINT32(MFSampleExtension_CleanPoint, 1);
        ++taken_;
        if (script_.asynchronous) --pending_outputs_;
        // For a script without an early header, the current type gains it only now. A client must
        // read the current output type again after its first output to find it.
        if (!script_.header_from_start && taken_ == 1) set_header(script_.sequence_header);
        return S_OK;
    }

    // ---- Events (asynchronous transforms) ----
    HRESULT STDMETHODCALLTYPE GetEvent(DWORD flags, IMFMediaEvent** event) override {
        if (auto hr = state_->enter("IMFMediaEventGenerator::GetEvent")) return *hr;
        if (event == nullptr) return E_POINTER;
        if ((flags & MF_EVENT_FLAG_NO_WAIT) == 0) return E_NOTIMPL;  // a blocking wait would hang here
        // While draining, the scripted number of polls answer that no event is available although
        // events are queued. This makes a client keep polling instead of taking one empty answer
        // for the end.
        if (delay_ > 0 && draining_) {
            --delay_;
            return MF_E_NO_EVENTS_AVAILABLE;
        }
        if (events_.empty()) return MF_E_NO_EVENTS_AVAILABLE;
        const MediaEventType type = events_.front();
        events_.pop_front();
        // Credits are granted when the client reads the event, not when it is queued. Calling
        // ProcessInput or ProcessOutput without reading the events first is therefore refused.
        if (type == METransformNeedInput) ++pending_input_requests_;
        if (type == METransformHaveOutput) ++pending_outputs_;
        *event = new FakeMfEvent(state_, type);
        return S_OK;
    }

private:
    // Logs the call; an asynchronous transform answers nothing but its attributes until unlocked.
    std::optional<HRESULT> enter(const std::string& call) {
        // A filled optional is the answer the caller must return at once; nullopt means carry on.
        // A failure scripted for this call name wins over the lock check.
        if (auto hr = state_->enter(call)) return hr;
        if (script_.asynchronous) {
            // Read afresh on each call from the object GetAttributes handed out, so the client's
            // write takes effect immediately. A missing attribute counts as locked.
            if (attributes_->find<UINT32>(MF_TRANSFORM_ASYNC_UNLOCK).value_or(0) == 0) return MF_E_TRANSFORM_ASYNC_LOCKED;
        }
        return std::nullopt;
    }

    // Reads a sample's buffer by one of two paths: a DXGI buffer gives a texture, which is checked
    // and held until its unit comes out, and other buffers are locked and checked for length. On
    // success with a texture, the reference from GetResource moves into held_; on a mismatch it is
    // released here.
    HRESULT read_input(IMFMediaBuffer& buffer, SeenInput& input) {
        IMFDXGIBuffer* dxgi = nullptr;
        if (SUCCEEDED(buffer.QueryInterface(IID_IMFDXGIBuffer, reinterpret_cast<void**>(&dxgi)))) {
            ID3D11Texture2D* texture = nullptr;
            const HRESULT hr = dxgi->GetResource(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture));
            dxgi->GetSubresourceIndex(&input.subresource);
            dxgi->Release();
            if (FAILED(hr)) return hr;
            // A hardware transform reads textures of its manager's device only.
            ID3D11Device* device = nullptr;
            texture->GetDevice(&device);
            // The cast requires that the manager came from the MFCreateDXGIDeviceManager hook.
            // Both devices are compared as IUnknown pointers, so identity decides and not equal
            // properties.
            const bool ours = manager_ != nullptr && static_cast<FakeMfDeviceManager*>(manager_)->device() ==
                                                         static_cast<IUnknown*>(device);
            // GetDevice added a reference; the pointer was needed for the comparison alone.
            device->Release();
            input.texture = texture;
            D3D11_TEXTURE2D_DESC desc{};
            texture->GetDesc(&desc);
            input.texture_desc = desc;
            // A texture must be what the input type says: its format and frame size
            // (MF_E_UNSUPPORTED_D3D_TYPE, IMFTransform::ProcessInput: "the media type is not
            // supported for DirectX Video Acceleration").
            if (!ours || !matches_input_type(desc)) {
                texture->Release();
                return MF_E_UNSUPPORTED_D3D_TYPE;
            }
            buffer.GetCurrentLength(reinterpret_cast<DWORD*>(&input.length));
            // A hardware encoder keeps the input and reads its texture when it encodes the picture,
            // after ProcessInput returned ("Basic MFT Processing Model": an MFT may hold input
            // samples; MFT_INPUT_STREAM_HOLDS_BUFFERS), here when its unit comes out.
            held_.emplace_back(seen_->inputs.size(), texture);
            return S_OK;
        }
        BYTE* data = nullptr;
        DWORD current = 0;
        if (FAILED(buffer.Lock(&data, nullptr, &current))) return E_INVALIDARG;
        input.length = current;
        // Keeps up to eight bytes, enough to recognise a picture without copying it. A shorter
        // buffer gives what it has.
        input.first_bytes.assign(data, data + std::min<DWORD>(current, 8));
        buffer.Unlock();
        const std::uint64_t size = seen_->frame_size;
        // NV12 has one luma byte per pixel and half as many chroma bytes. At 1920x1080 that is
        // 2073600 + 1036800 = 3110400 bytes, the least that is accepted; longer buffers pass.
        const std::uint64_t pixels = (size >> 32) * (size & 0xFFFFFFFFu);
        if (current < pixels + pixels / 2) return E_INVALIDARG;  // not a whole NV12 picture
        return S_OK;
    }

    // Units ready now: each once `lookahead` later inputs arrived; every held one after a drain.
    std::size_t ready_count() const {
        const std::size_t inputs = seen_->inputs.size();
        // With a lookahead of 2, two inputs give 0 ready units, five give 3, and five while
        // draining give 5. The comparison before the subtraction keeps the unsigned value from
        // wrapping.
        const std::size_t held = draining_ ? inputs : (inputs > script_.lookahead ? inputs - script_.lookahead : 0);
        // A script with fewer units than inputs simply runs dry, and the surplus inputs produce no
        // output.
        return std::min(held, script_.units.size());
    }
    void queue(MediaEventType type) { events_.push_back(type); }
    // Returns a new object whose reference belongs to the caller. It has no sequence header; that
    // is added through put_header.
    FakeMfMediaType* new_output_type(const GUID& subtype, std::uint64_t size) const {
        auto* type = new FakeMfMediaType(state_);
        type->put(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->put(MF_MT_SUBTYPE, subtype);
        type->put(MF_MT_FRAME_SIZE, size);
        return type;
    }
    static void put_header(FakeMfMediaType& type, const Bytes& header) {
        if (header.empty()) {
            // An empty header removes the attribute, so the client finds none at all and not a
            // blob of length zero.
            type.erase(MF_MT_MPEG_SEQUENCE_HEADER);
        } else {
            type.put(MF_MT_MPEG_SEQUENCE_HEADER, std::vector<std::uint8_t>(header.span().begin(), header.span().end()));
        }
    }
    // Needs output_type_ to be set; its callers run after SetOutputType has created it.
    void set_header(const Bytes& header) { put_header(*output_type_, header); }

    bool matches_input_type(const D3D11_TEXTURE2D_DESC& desc) const {
        const DXGI_FORMAT wanted =
            seen_->input_subtype == MFVideoFormat_ARGB32 ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_NV12;
        const std::uint64_t size = seen_->frame_size;
        return desc.Format == wanted && desc.Width == (size >> 32) && desc.Height == (size & 0xFFFFFFFFu);
    }
    // Reads the held texture of the input frame the unit shows, as the encoder would now.
    void encode_held_picture(std::int64_t frame) {
        // Looks the picture up by input index, since units may come out in another order than the
        // inputs went in.
        const auto held = std::find_if(held_.begin(), held_.end(), [&](const auto& h) {
            return static_cast<std::int64_t>(h.first) == frame;
        });
        // Finding nothing is normal: inputs from system memory hold no texture, and a unit retried
        // after a failure has already released its own.
        if (held == held_.end()) return;
        // The pixels are read when the unit comes out, not when ProcessInput ran. A client that
        // draws into the texture again too early is therefore visible as wrong pixels in the
        // record.
        seen_->inputs.at(held->first).encoded_pixels = FakeGpu::bytes_of(held->second);
        held->second->Release();
        held_.erase(held);
    }

    std::shared_ptr<State> state_;
    FakeEncoderScript script_;
    GUID subtype_;
    std::shared_ptr<SeenTransform> seen_;
    // This pointer and the type and manager pointers below each own one reference, given up in the
    // destructor or when replaced.
    FakeMfAttributes* attributes_ = nullptr;
    FakeMfMediaType* output_type_ = nullptr;
    FakeMfMediaType* offered_type_ = nullptr;  // the new type of a stream change not yet set
    IMFDXGIDeviceManager* manager_ = nullptr;
    std::vector<std::pair<std::size_t, ID3D11Texture2D*>> held_;  // input index, texture held
    std::deque<MediaEventType> events_;
    // Units handed out so far, which is also the index of the next one. It counts over the
    // transform's whole life and is not reset by a drain or a stream change.
    std::size_t taken_ = 0;
    std::size_t announced_ = 0;
    // Events of each kind that were read by the client and not yet used up by a ProcessInput or a
    // successful ProcessOutput.
    std::uint32_t pending_input_requests_ = 0;
    std::uint32_t pending_outputs_ = 0;
    std::uint32_t delay_ = 0;
    int attributes_read_ = 0;
    bool draining_ = false;
    bool changed_ = false;
};

// What MFCreateDXGISurfaceBuffer makes of a texture: a buffer as long as one picture of its
// description, rows as wide as its first plane.
FakeMfBufferShape surface_shape(const D3D11_TEXTURE2D_DESC& desc, UINT subresource) {
    const bool nv12 = desc.Format == DXGI_FORMAT_NV12;
    // The first plane has one byte per pixel in NV12; other formats are taken as four bytes per
    // pixel.
    const std::size_t row = std::size_t{desc.Width} * (nv12 ? 1 : 4);
    FakeMfBufferShape shape;
    shape.kind = FakeMfBufferShape::Kind::Dxgi;
    shape.pitch = static_cast<std::int32_t>(row);
    // The factor is 3/2 for NV12 and 2/2 otherwise. At 1920x1080, NV12 gives 1920 * 1080 * 3 / 2 =
    // 3110400 bytes, and a four-byte format gives 7680 * 1080 = 8294400.
    shape.contiguous_length = static_cast<DWORD>(row * desc.Height * (nv12 ? 3 : 2) / 2);
    shape.subresource = subresource;
    return shape;
}

// Registers the record and builds a transform that writes to it; the caller owns the returned
// reference. It locks the state's mutex, so it must not be called with that lock held.
IMFTransform* make_transform(const std::shared_ptr<State>& state, const FakeEncoderScript& script, GUID subtype,
                             bool hardware) {
    auto seen = std::make_shared<SeenTransform>();
    {
        std::lock_guard lock(state->mutex);
        state->transforms.push_back(seen);
    }
    return new FakeEncoderTransform(state, script, subtype, hardware, seen);
}


// ---- The AAC encoder ----

constexpr CLSID kAacEncoderClass = {0x93af0c51, 0x2275, 0x45d2, {0xa3, 0x5b, 0xf2, 0xba, 0x21, 0xca, 0xed, 0x00}};
// PCM frames (one sample for each channel) that make up one AAC frame.
constexpr std::uint32_t kAacFrame = 1024;
// MF_MT_AUDIO_AVG_BYTES_PER_SECOND values the encoder supports ("AAC Encoder"; 12000 is its default).
constexpr std::array<UINT32, 4> kAacByteRates = {12000, 16000, 20000, 24000};

// AAC encoder that counts PCM frames and ignores their content beyond the first few samples.
// pending_frames_ holds what does not yet fill an AAC frame and ready_ the AAC frames waiting; the
// bytes handed out come from the script in turn.
class FakeAacTransform final : public FakeTransformBase {
public:
    FakeAacTransform(std::shared_ptr<State> state, FakeAacScript script, std::shared_ptr<SeenAac> seen)
        : FakeTransformBase(false), state_(std::move(state)), script_(std::move(script)), seen_(std::move(seen)) {}
    ~FakeAacTransform() override {
        if (output_type_ != nullptr) output_type_->Release();
    }

    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD id, MFT_OUTPUT_STREAM_INFO* info) override {
        if (auto hr = state_->enter("IMFTransform::GetOutputStreamInfo")) return *hr;
        if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (output_type_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                        MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE;
        info->cbSize = 1536 * 8;
        info->cbAlignment = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes**) override { return E_NOTIMPL; }
    // Each scripted (rate, channels) pair in each of the four documented bitrates.
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD id, DWORD index, IMFMediaType** type) override {
        if (auto hr = state_->enter("IMFTransform::GetOutputAvailableType")) return *hr;
        if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
        // A bit depth of 0 in the record stands for "no input type yet". The same test guards
        // SetOutputType.
        if (seen_->input_bits == 0) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (index >= script_.offered.size() * kAacByteRates.size()) return MF_E_NO_MORE_TYPES;
        // The quotient picks the pair and the remainder the bitrate. With two pairs there are
        // eight types, and index 5 is the second pair at 16000 bytes per second, or 96000 if it
        // has 6 channels.
        const auto& [rate, channels] = script_.offered[index / kAacByteRates.size()];
        *type = offered_for(rate, channels, byte_rate(kAacByteRates[index % kAacByteRates.size()], channels));
        return S_OK;
    }
    // "AAC Encoder": 16-bit PCM at 44.1 or 48 kHz, 1, 2 or 6 channels.
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD id, IMFMediaType* type, DWORD) override {
        if (auto hr = state_->enter("IMFTransform::SetInputType")) return *hr;
        if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
        GUID major{};
        GUID subtype{};
        UINT32 bits = 0;
        UINT32 align = 0;
        UINT32 channels = 0;
        UINT32 rate = 0;
        // The block alignment must be two bytes per channel: 4 for stereo, 12 for 6 channels.
        // Values are stored only after all checks pass, so a refused type leaves the earlier one
        // in force.
        if (type == nullptr || FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || !(major == MFMediaType_Audio) ||
            FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || !(subtype == MFAudioFormat_PCM) ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)) || bits != 16 ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) ||
            (channels != 1 && channels != 2 && channels != 6) ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) || (rate != 44100 && rate != 48000) ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, &align)) || align != channels * 2) {
            return MF_E_INVALIDMEDIATYPE;
        }
        seen_->input_bits = bits;
        seen_->input_block_align = align;
        rate_ = rate;
        channels_ = channels;
        return S_OK;
    }
    // "AAC Encoder": the rate and channels must match the input type; the bitrate is
    // MF_MT_AUDIO_AVG_BYTES_PER_SECOND (required, one of the four values, times 6 for 6 channels);
    // MF_MT_AVG_BITRATE is not read (the current type reports the one the byte rate gives).
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD id, IMFMediaType* type, DWORD) override {
        if (auto hr = state_->enter("IMFTransform::SetOutputType")) return *hr;
        if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (seen_->input_bits == 0) return MF_E_TRANSFORM_TYPE_NOT_SET;
        UINT32 rate = 0;
        UINT32 channels = 0;
        UINT32 bytes = 0;
        if (type == nullptr || FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) || rate != rate_ || channels != channels_ ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &bytes))) {
            return MF_E_INVALIDMEDIATYPE;
        }
        // The allowed values depend on the channel count: 12000 is accepted for stereo but refused
        // for 6 channels, where the lowest is 72000.
        if (std::none_of(kAacByteRates.begin(), kAacByteRates.end(),
                         [&](UINT32 r) { return byte_rate(r, channels) == bytes; })) {
            return MF_E_INVALIDMEDIATYPE;
        }
        seen_->output_rate = rate;
        seen_->output_channels = channels;
        seen_->output_byte_rate = bytes;
        if (output_type_ != nullptr) output_type_->Release();
        // Builds a type of its own and does not keep the client's, so the current type carries the
        // scripted user data even though the client need not supply it.
        output_type_ = offered_for(rate, channels, bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD id, IMFMediaType** type) override {
        if (auto hr = state_->enter("IMFTransform::GetOutputCurrentType")) return *hr;
        return hand_out_type(output_type_, id, type);
    }
    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) override {
        if (auto hr = state_->enter("IMFTransform::ProcessMessage")) return *hr;
        // After 2500 PCM frames, two AAC frames were made ready and 452 PCM frames are left; the
        // drain turns these into a third. With nothing left over, it adds no frame.
        if (message == MFT_MESSAGE_COMMAND_DRAIN && pending_frames_ > 0) {
            ++ready_;  // the partial last frame
            pending_frames_ = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD id, IMFSample* sample, DWORD) override {
        if (auto hr = state_->enter("IMFTransform::ProcessInput")) return *hr;
        if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
        if (output_type_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        // No input is taken until all waiting AAC frames are fetched, so a client has to empty the
        // output after each input.
        if (ready_ > 0) return MF_E_NOTACCEPTING;
        SeenInput input;
        if (FAILED(sample->GetSampleTime(&input.time))) return MF_E_NO_SAMPLE_TIMESTAMP;
        // A sample without a positive duration is refused (IMFTransform::ProcessInput:
        // MF_E_NO_SAMPLE_DURATION, "some MFTs require that input samples have valid durations";
        // the AAC encoder is one, "AAC Encoder").
        if (FAILED(sample->GetSampleDuration(&input.duration)) || input.duration <= 0) return MF_E_NO_SAMPLE_DURATION;
        IMFMediaBuffer* buffer = nullptr;
        if (FAILED(sample->ConvertToContiguousBuffer(&buffer))) return E_INVALIDARG;
        BYTE* data = nullptr;
        DWORD length = 0;
        buffer->Lock(&data, nullptr, &length);
        input.length = length;
        if (seen_->inputs.empty()) {
            // Records at most eight 16-bit little-endian samples of the first input. The test on i
            // + 1 keeps an odd length from reading past the end.
            for (DWORD i = 0; i + 1 < length && i < 16; i += 2) {
                seen_->first_samples.push_back(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8)));
            }
            // Output times start from here; timestamps of later inputs are recorded but do not
            // affect the output.
            first_time_ = input.time;
        }
        buffer->Unlock();
        buffer->Release();
        // Tested after the buffer was unlocked and released, so that refusing a length with a
        // broken last PCM frame leaks nothing.
        if (length % seen_->input_block_align != 0) return E_INVALIDARG;
        pending_frames_ += length / seen_->input_block_align;
        // An input of 1500 PCM frames makes one AAC frame and leaves 476. The next 1500 bring the
        // total to 1976, which makes one more and leaves 952. One large input can make several
        // ready at once.
        ready_ += pending_frames_ / kAacFrame;
        pending_frames_ %= kAacFrame;
        seen_->inputs.push_back(std::move(input));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) override {
        if (auto hr = state_->enter("IMFTransform::ProcessOutput")) return *hr;
        if (count != 1 || buffers == nullptr || status == nullptr || buffers[0].pSample == nullptr) return E_INVALIDARG;
        *status = 0;
        if (ready_ == 0) return MF_E_TRANSFORM_NEED_MORE_INPUT;
        // The scripted frames repeat when they run out. The script must hold at least one, since
        // the count is used as a divisor.
        const Bytes& frame = script_.frames[taken_ % script_.frames.size()];
        if (HRESULT hr = fill_sample(*buffers[0].pSample, frame.span()); FAILED(hr)) return hr;
        // Length of an AAC frame in units of 100 ns, rounded down: 1024 * 10000000 / 48000 =
        // 213333, and 232199 at 44100 Hz. Because the rounded step is multiplied, the third frame
        // after the first starts at 639999 and not at 640000.
        const std::int64_t step = std::int64_t{kAacFrame} * 10'000'000 / rate_;
        buffers[0].pSample->SetSampleTime(first_time_ + static_cast<std::int64_t>(taken_) * step);
        buffers[0].pSample->SetSampleDuration(step);
        buffers[0].pSample->SetUINT32(MFSampleExtension_CleanPoint, 1);
        ++taken_;
        --ready_;
        return S_OK;
    }

private:
    static UINT32 byte_rate(UINT32 base, UINT32 channels) { return channels == 6 ? base * 6 : base; }
    // Returns a new type whose reference belongs to the caller. The bitrate follows from the byte
    // rate, so 24000 bytes per second are reported as 192000 bits.
    FakeMfMediaType* offered_for(UINT32 rate, UINT32 channels, UINT32 bytes) const {
        auto* type = new FakeMfMediaType(state_);
        type->put(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        type->put(MF_MT_SUBTYPE, MFAudioFormat_AAC);
        type->put(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
        type->put(MF_MT_AUDIO_NUM_CHANNELS, channels);
        type->put(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, bytes);
        type->put(MF_MT_AVG_BITRATE, bytes * 8);
        if (!script_.user_data.empty()) {
            type->put(MF_MT_USER_DATA, std::vector<std::uint8_t>(script_.user_data.span().begin(), script_.user_data.span().end()));
        }
        return type;
    }

    std::shared_ptr<State> state_;
    FakeAacScript script_;
    std::shared_ptr<SeenAac> seen_;
    FakeMfMediaType* output_type_ = nullptr;
    // These starting values are replaced by SetInputType, which has to succeed before
    // SetOutputType compares against them.
    UINT32 rate_ = 48000;
    UINT32 channels_ = 2;
    std::int64_t first_time_ = 0;
    std::uint64_t pending_frames_ = 0;
    std::size_t ready_ = 0;
    std::size_t taken_ = 0;
};

// Answers MFTEnumEx from the listed encoders. The call is recorded before any filtering, so
// enum_calls also shows queries that found nothing or were made to fail.
HRESULT enum_ex(const std::shared_ptr<State>& state, GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* input,
                const MFT_REGISTER_TYPE_INFO* output, IMFActivate*** activates, UINT32* count) {
    if (activates == nullptr || count == nullptr) return E_POINTER;
    // Hands out an empty list first, so the early return and a scripted failure below do not leave
    // the caller's pointers untouched.
    hand_out_activates({}, activates, count);
    FakeMfEncoders::EnumCall call;
    call.flags = flags;
    if (input != nullptr) call.input_subtype = input->guidSubtype;
    if (output != nullptr) call.output_subtype = output->guidSubtype;
    // Entries are copied, because they are used after the lock is released, and by the activation
    // later still, when the list may have grown and moved.
    std::vector<State::Listed> matches;
    {
        std::lock_guard lock(state->mutex);
        state->enum_calls.push_back(call);
        // Another category gets success with an empty list. This return comes before the call is
        // logged, so a failure scripted for MFTEnumEx does not reach it.
        if (!(category == MFT_CATEGORY_VIDEO_ENCODER)) return S_OK;
        const bool hardware = (flags & MFT_ENUM_FLAG_HARDWARE) != 0;
        for (const State::Listed& l : state->listed) {
            // A null type information matches all entries. A given input type must be NV12, even
            // for an encoder whose script also accepts ARGB.
            const bool output_ok = output == nullptr || output->guidSubtype == l.subtype;
            const bool input_ok = input == nullptr || input->guidSubtype == MFVideoFormat_NV12;
            // The hardware flag selects one group or the other: with it only hardware entries
            // match, without it only software ones.
            if (l.hardware == hardware && output_ok && input_ok) matches.push_back(l);
        }
    }
    if (auto hr = state->enter("MFTEnumEx")) return *hr;
    std::vector<IMFActivate*> made;
    for (const State::Listed& l : matches) {
        // Enumerating creates no transform; one is made when the activation object runs this
        // function, and only then does a record appear in transforms().
        made.push_back(new FakeMfTransformActivate(state, l.activation_fails, [state, l] {
            return make_transform(state, l.script, l.subtype, l.hardware);
        }));
    }
    hand_out_activates(made, activates, count);
    return S_OK;
}

}  // namespace

FakeMfEncoders::FakeMfEncoders() : state_(std::make_shared<State>()) {
    // A local copy lets the lambdas capture the shared state itself and not this object, so
    // objects made by the hooks can outlive the FakeMfEncoders.
    std::shared_ptr<State> state = state_;
    install_mf_objects(hooks_, state);
    hooks_.set<&Registry::mf_create_dxgi_device_manager>(
        [state](UINT* token, IMFDXGIDeviceManager** manager) -> HRESULT {
            if (auto hr = state->enter("MFCreateDXGIDeviceManager")) return *hr;
            if (token == nullptr || manager == nullptr) return E_POINTER;
            *token = state->next_token();
            *manager = new FakeMfDeviceManager(state, *token, [state](IUnknown* device) {
                // The callback may run long after the hook returned, so it takes the lock itself.
                // It stores the bare pointer and adds no reference.
                std::lock_guard lock(state->mutex);
                state->manager_device = device;
            });
            return S_OK;
        });
    hooks_.set<&Registry::mf_create_dxgi_surface_buffer>(
        [state](REFIID riid, IUnknown* surface, UINT subresource, BOOL, IMFMediaBuffer** buffer) -> HRESULT {
            if (auto hr = state->enter("MFCreateDXGISurfaceBuffer")) return *hr;
            platform::ComPtr<ID3D11Texture2D> texture;
            // Only textures are accepted as a surface. The ComPtr drops the queried reference on
            // return.
            if (surface == nullptr || !(riid == IID_ID3D11Texture2D) ||
                FAILED(surface->QueryInterface(IID_ID3D11Texture2D, texture.put_void()))) {
                return E_INVALIDARG;
            }
            D3D11_TEXTURE2D_DESC desc{};
            texture->GetDesc(&desc);
            const FakeMfBufferShape shape = surface_shape(desc, subresource);
            *buffer = new FakeMfBuffer(state, std::vector<std::uint8_t>(shape.contiguous_length), shape, surface);
            return S_OK;
        });
    hooks_.set<&Registry::mft_enum_ex>([state](GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* input,
                                              const MFT_REGISTER_TYPE_INFO* output, IMFActivate*** activates,
                                              UINT32* count) {
        return enum_ex(state, category, flags, input, output, activates, count);
    });
    hooks_.add_class(kH264EncoderClass, [state](REFIID riid, void** object) -> HRESULT {
        std::optional<FakeEncoderScript> script;
        {
            // The script is copied under the lock and the lock released at once, since
            // make_transform locks the same mutex and would otherwise deadlock.
            std::lock_guard lock(state->mutex);
            script = state->h264_class;
        }
        // Both encoder classes use this call name, so a failure scripted for CoCreateInstance hits
        // H.264 and AAC alike, and comes before the answer for a class that is not registered.
        if (auto hr = state->enter("CoCreateInstance")) return *hr;
        if (!script) return REGDB_E_CLASSNOTREG;
        IMFTransform* transform = make_transform(state, *script, MFVideoFormat_H264, false);
        const HRESULT hr = transform->QueryInterface(riid, object);
        // Drops the creating reference. After a successful query the client's reference keeps the
        // transform alive; after a failed one the transform is destroyed here, though its record
        // stays.
        transform->Release();
        return hr;
    });
    hooks_.add_class(kAacEncoderClass, [state](REFIID riid, void** object) -> HRESULT {
        std::optional<FakeAacScript> script;
        auto seen = std::make_shared<SeenAac>();
        {
            std::lock_guard lock(state->mutex);
            script = state->aac_class;
            // The record is added before the scripted failure is looked up. A creation that is
            // made to fail therefore still leaves an AAC record, whereas an H.264 one leaves none.
            if (script) state->aac_transforms.push_back(seen);
        }
        if (auto hr = state->enter("CoCreateInstance")) return *hr;
        if (!script) return REGDB_E_CLASSNOTREG;
        auto* transform = new FakeAacTransform(state, *script, seen);
        const HRESULT hr = transform->QueryInterface(riid, object);
        transform->Release();
        return hr;
    });
}

FakeMfEncoders::~FakeMfEncoders() = default;

// Takes effect for transforms created afterwards; those that exist keep the copy of the script
// they were made with.
void FakeMfEncoders::install_h264_class(FakeEncoderScript script) {
    std::lock_guard lock(state_->mutex);
    state_->h264_class = std::move(script);
}

void FakeMfEncoders::install_aac_class(FakeAacScript script) {
    std::lock_guard lock(state_->mutex);
    state_->aac_class = std::move(script);
}

// Returns copies as they are at this moment. They do not follow the transform's later work, so a
// test has to ask again after further calls.
std::vector<SeenAac> FakeMfEncoders::aac_transforms() const {
    std::lock_guard lock(state_->mutex);
    std::vector<SeenAac> out;
    for (const auto& t : state_->aac_transforms) out.push_back(*t);
    return out;
}

// Entries add up and are matched in the order they were installed; the same subtype may be listed
// more than once.
void FakeMfEncoders::install_listed(const GUID& subtype, bool hardware, FakeEncoderScript script, bool activation_fails) {
    std::lock_guard lock(state_->mutex);
    state_->listed.push_back({subtype, hardware, std::move(script), activation_fails});
}

// The name must be spelled as the calls are logged, for example "IMFTransform::ProcessInput". That
// name is shared by the video and the AAC transform, so the failure applies to both.
void FakeMfEncoders::fail(const std::string& call, HRESULT hr) { state_->CallLog::fail(call, hr); }

void FakeMfEncoders::clear_failure(const std::string& call) { state_->CallLog::clear_failure(call); }

std::vector<std::string> FakeMfEncoders::calls() const { return state_->CallLog::calls(); }

std::vector<SeenTransform> FakeMfEncoders::transforms() const {
    std::lock_guard lock(state_->mutex);
    std::vector<SeenTransform> out;
    for (const auto& t : state_->transforms) out.push_back(*t);
    return out;
}

IUnknown* FakeMfEncoders::manager_device() const {
    std::lock_guard lock(state_->mutex);
    return state_->manager_device;
}

std::vector<FakeMfEncoders::EnumCall> FakeMfEncoders::enum_calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->enum_calls;
}

namespace {

std::vector<std::uint8_t> read_file(const std::string& path) {
    // Binary mode matters on Windows, where text mode would alter line-end bytes and stop at a
    // 0x1A byte.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Positions of 00 00 01 start codes (a preceding 00 taken along as the 4-byte form).
std::vector<std::size_t> start_codes(const std::vector<std::uint8_t>& s) {
    std::vector<std::size_t> out;
    // The bound is written as a sum because size() - 3 would wrap for fewer than three bytes; such
    // input yields no positions.
    for (std::size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            // For 00 00 00 01 67 the match is at index 1, and the zero before it moves the
            // recorded position to 0. The extra zero thus belongs to the new unit and not to the
            // tail of the previous one.
            out.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    return out;
}

// The start must come from start_codes. The third byte tells the two forms apart: 1 means a 3-byte
// start code, 0 a 4-byte one. The type is the low five bits of the byte after it, so 0x67 gives 7;
// a start code at the very end gives 0.
std::uint8_t nal_type_at(const std::vector<std::uint8_t>& s, std::size_t start) {
    const std::size_t header = start + (s[start + 2] == 1 ? 3 : 4);
    return header < s.size() ? s[header] & 0x1F : 0;
}

}  // namespace

// Cuts an H.264 Annex B stream into access units and pairs each with a row of the sidecar. Units
// begin at a delimiter, so bytes before the first one are dropped and a stream without delimiters
// gives an empty list.
std::vector<EncodedUnit> load_units(const std::string& stream_path, const std::string& sidecar_path) {
    const std::vector<std::uint8_t> stream = read_file(stream_path);
    std::vector<std::size_t> unit_starts;
    for (std::size_t start : start_codes(stream)) {
        if (nal_type_at(stream, start) == 9) unit_starts.push_back(start);  // access unit delimiter
    }
    std::ifstream sidecar(sidecar_path);
    std::vector<EncodedUnit> units;
    for (std::size_t i = 0; i < unit_starts.size(); ++i) {
        // A unit runs up to the next delimiter's start code, and the last one to the end of the
        // stream.
        const std::size_t end = i + 1 < unit_starts.size() ? unit_starts[i + 1] : stream.size();
        EncodedUnit unit;
        unit.payload = Bytes::copy_of(std::span(stream).subspan(unit_starts[i], end - unit_starts[i]));
        int keyframe = 0;
        // Each unit needs three integers in stream order: presentation frame, decode frame and a
        // keyframe flag. A sidecar that cannot be opened fails here too, at the first unit;
        // surplus rows are ignored.
        if (!(sidecar >> unit.pts_frame >> unit.dts_frame >> keyframe)) throw std::runtime_error("short sidecar");
        unit.keyframe = keyframe != 0;
        units.push_back(std::move(unit));
    }
    return units;
}

// Splits an ADTS file into raw AAC frames without their headers. Fewer than seven bytes left at
// the end are ignored, as they cannot hold a header.
std::vector<Bytes> load_adts_frames(const std::string& path) {
    const std::vector<std::uint8_t> s = read_file(path);
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at + 7 <= s.size();) {
        // Each frame must start with twelve set bits. Checking this at every step catches a wrong
        // length in the frame before.
        if (s[at] != 0xFF || (s[at + 1] & 0xF0) != 0xF0) throw std::runtime_error("not ADTS: " + path);
        // A clear bit means a two-byte checksum follows the seven header bytes.
        const std::size_t header = (s[at + 1] & 1) != 0 ? 7 : 9;  // protection_absent
        // A 13-bit length spread over three bytes, header included. With low bits 0 in the first,
        // 0x20 in the second and 0xE0 in the third, it is 256 + 7 = 263, so a 7-byte header leaves
        // 256 bytes of AAC data.
        const std::size_t length = ((s[at + 3] & 3u) << 11) | (std::size_t{s[at + 4]} << 3) | (s[at + 5] >> 5);
        // A length of at least the header size keeps the subtraction below from wrapping and makes
        // sure the loop advances.
        if (length < header || at + length > s.size()) throw std::runtime_error("truncated ADTS: " + path);
        frames.push_back(Bytes::copy_of(std::span(s).subspan(at + header, length - header)));
        at += length;
    }
    return frames;
}

// Collects the sequence and picture parameter sets (NAL types 7 and 8) of a unit in their original
// order. A unit with neither gives empty bytes.
Bytes annex_b_parameter_sets(const Bytes& unit) {
    const std::vector<std::uint8_t> s(unit.span().begin(), unit.span().end());
    const std::vector<std::size_t> starts = start_codes(s);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::uint8_t type = nal_type_at(s, starts[i]);
        if (type != 7 && type != 8) continue;
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : s.size();
        // The original start code is skipped and a 4-byte one written instead, so the result has
        // one form whichever the stream used.
        const std::size_t body = starts[i] + (s[starts[i] + 2] == 1 ? 3 : 4);
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(body), s.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return Bytes::adopt(std::move(out));
}

}  // namespace tavrinel::fakes
