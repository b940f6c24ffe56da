/*
 * Plays a Direct3D 12 device with a video encoder on the CPU: lists record closures, a queue
 * copies the closures of closed lists into one pending sequence held in State, and these run later
 * to copy pixels, encode, or complete fences. With OnTime timing the work runs at submission; with
 * Late it runs when the CPU waits on an event, through the hooked Win32 event functions. Rules
 * broken while recording go into a violations list and spoil the command list, which then fails to
 * close and is skipped at execution. One recursive mutex in State guards what the objects share.
 */
#include "fakes/fake_d3d12.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "fakes/fake_com_object.hpp"

namespace tavrinel::fakes {

using platform::ComPtr;
using platform::win32::Registry;

namespace {

// The highest 64-bit value releases a waiter for whatever value it asked, because complete()
// compares with less-or-equal.
constexpr UINT64 kRemovedFenceValue = std::numeric_limits<UINT64>::max();

// Passes a new object to the caller with exactly one reference. The object starts at 1, a
// successful QueryInterface makes it 2, and the Release brings it back to 1, now owned by the
// caller. If the interface is refused, the same Release takes it from 1 to 0 and destroys it, so
// nothing leaks.
template <class Object>
HRESULT hand_out(Object* made, REFIID riid, void** out) {
    const HRESULT hr = made->QueryInterface(riid, out);
    made->Release();
    return hr;
}

class EngineResource;
class EngineFence;

}  // namespace

// Held by shared_ptr in the engine, its hooks and the objects that need it, so it outlives
// whichever of them goes first. Pending closures in turn hold some of those objects, which makes a
// cycle that lasts until the closures run or are dropped.
struct FakeD3d12Engine::State {
    std::shared_ptr<CallLog> log;
    std::optional<HRESULT> enter(const std::string& call) { return log->enter(call); }

    // Recursive because one thread enters it again while holding it: a running command may drop
    // the last reference to a resource, whose destructor locks, and a video list made under the
    // lock locks again in its own reset.
    std::recursive_mutex mutex;  // over what follows
    FenceTiming timing = FenceTiming::Late;
    // Empty means the device is never removed; executions counts only while this is set.
    std::optional<int> remove_at;
    int executions = 0;
    bool removed = false;
    bool video = false;
    Script script;
    std::vector<EncodedFrameRecord> frames;
    int hung_waits = 0;
    // The GPU's queue of work: commands and fence signals, in submission order.
    std::vector<std::function<void()>> pending;
    // Raw pointers that keep nothing alive: a fence enters in its constructor and leaves in its
    // destructor, so remove_device can walk the set without meeting a dead one.
    std::set<EngineFence*> fences;
    struct Event {
        bool set = false;
        bool manual = false;
    };
    // Keyed by the handle's numeric value. An entry exists from CreateEventW until CloseHandle,
    // which is how the hooks tell their own handles from foreign ones.
    std::map<std::uintptr_t, Event> events;
    std::uintptr_t next_event = 0xE000;
    // Keyed by resource and subresource. A missing entry stands for COMMON, so a new resource
    // needs no registration before its first barrier.
    std::map<std::pair<ID3D12Resource*, UINT>, D3D12_RESOURCE_STATES> states;
    // Upload and read-back buffers keep the state their heap gives them: no barrier may name them.
    std::set<ID3D12Resource*> fixed_state;
    int barrier_mismatches = 0;
    VideoEncodeCaps caps;
    std::vector<std::string> violations;
    std::vector<VideoEncoderConfig> encoder_configs;

    void run_pending();
    // Runs the GPU's work in order until the event is set (a late GPU catches up only as far as
    // the CPU waits for).
    void run_until_set(std::uintptr_t event) {
        // The event is looked up again after each step because a step may be the fence signal that
        // sets it. The caller has checked that the event exists; operator[] would otherwise create
        // an unset one.
        while (!pending.empty() && !events[event].set) {
            // The closure is moved out before its entry is erased, so it stays alive while it
            // runs, and the references it holds are dropped only after it has finished.
            auto step = std::move(pending.front());
            pending.erase(pending.begin());
            step();
        }
    }
    void remove_device();
    void set_event(HANDLE event) {
        // An unknown or already closed handle is ignored, so a fence may still complete for an
        // event whose owner has closed it.
        const auto it = events.find(reinterpret_cast<std::uintptr_t>(event));
        if (it != events.end()) it->second.set = true;
    }
    // Runs when the list executes, not when it is recorded, so the before-state is compared with
    // what earlier work really left. A first transition from COMMON to COPY_DEST matches;
    // repeating it counts one mismatch, since the state is by then COPY_DEST.
    void barrier(const D3D12_RESOURCE_BARRIER& b) {
        const auto key = std::make_pair(b.Transition.pResource, b.Transition.Subresource);
        const auto it = states.find(key);
        const D3D12_RESOURCE_STATES now = it == states.end() ? D3D12_RESOURCE_STATE_COMMON : it->second;
        if (now != b.Transition.StateBefore || fixed_state.count(b.Transition.pResource) != 0) ++barrier_mismatches;
        // The new state is stored even after a mismatch, so one wrong barrier is counted once and
        // does not make the following correct ones fail too.
        states[key] = b.Transition.StateAfter;
    }
};

namespace {

using State = FakeD3d12Engine::State;
using StatePtr = std::shared_ptr<State>;

// ---- Resources ----

class EngineResource final : public FakeComObject<ID3D12Resource> {
public:
    // Reserves the whole memory up front, zeroed: Width bytes for a buffer, or one NV12 slice per
    // array element for a texture. An array size of 0 is treated as 1. slice_bytes() reads desc_,
    // which the initialiser list has already set.
    EngineResource(StatePtr state, D3D12_HEAP_TYPE heap, const D3D12_RESOURCE_DESC& desc)
        : state_(std::move(state)), heap_(heap), desc_(desc) {
        if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
            bytes_.resize(static_cast<std::size_t>(desc.Width));
        } else {
            bytes_.resize(slice_bytes() * std::max<std::uint16_t>(desc.DepthOrArraySize, 1));
        }
    }

    // Gives a pointer straight into the object's own bytes, so what the CPU writes is what later
    // commands read, with no copy at Unmap. Nothing here resizes the bytes after construction, so
    // the pointer holds for the life of the resource.
    HRESULT STDMETHODCALLTYPE Map(UINT subresource, const D3D12_RANGE*, void** data) override {
        if (auto hr = state_->enter("ID3D12Resource::Map")) return *hr;
        std::lock_guard lock(state_->mutex);
        if (state_->removed) return DXGI_ERROR_DEVICE_REMOVED;
        // Default-heap memory is closed to the CPU, and a buffer has subresource 0 only.
        if (heap_ == D3D12_HEAP_TYPE_DEFAULT || subresource != 0 || data == nullptr) return E_INVALIDARG;
        *data = bytes_.data();
        return S_OK;
    }
    void STDMETHODCALLTYPE Unmap(UINT, const D3D12_RANGE*) override { state_->enter("ID3D12Resource::Unmap"); }
    D3D12_RESOURCE_DESC* STDMETHODCALLTYPE GetDesc(D3D12_RESOURCE_DESC* result) override {
        *result = desc_;
        return result;
    }

    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const D3D12_RESOURCE_DESC& desc() const { return desc_; }
    // An NV12 slice: the luma plane, then the interleaved chroma plane.
    std::size_t slice_bytes() const {
        // Chroma has half the rows at the same byte width, hence half the luma size. For 1920 by
        // 1080 that is 2073600 + 1036800 = 3110400 bytes. Width serves as the row pitch, so rows
        // have no padding.
        const std::size_t luma = static_cast<std::size_t>(desc_.Width) * desc_.Height;
        return luma + luma / 2;
    }

private:
    ~EngineResource() override {
        // The guard is local to the destructor body, so the mutex is released before the state_
        // member goes, even when this resource holds the last reference to the state.
        std::lock_guard lock(state_->mutex);
        state_->fixed_state.erase(this);
        // The map is keyed by address, and a later resource may be allocated at the same one.
        // Without this it would inherit the old states, and its first barrier would count as a
        // mismatch.
        std::erase_if(state_->states, [this](const auto& s) { return s.first.first == this; });
    }
    bool answers(REFIID riid) const override { return riid == IID_ID3D12Resource; }
    StatePtr state_;
    D3D12_HEAP_TYPE heap_;
    D3D12_RESOURCE_DESC desc_;
    std::vector<std::uint8_t> bytes_;
};

// Answers null for a null pointer or for a resource of another class; callers use that to ignore
// arguments they cannot read.
EngineResource* engine_resource(ID3D12Resource* resource) { return dynamic_cast<EngineResource*>(resource); }

// ---- Fences ----

class EngineFence final : public FakeComObject<ID3D12Fence> {
public:
    EngineFence(StatePtr state, UINT64 initial) : state_(std::move(state)), value_(initial) {
        std::lock_guard lock(state_->mutex);
        state_->fences.insert(this);
    }

    UINT64 STDMETHODCALLTYPE GetCompletedValue() override {
        state_->enter("ID3D12Fence::GetCompletedValue");
        std::lock_guard lock(state_->mutex);
        return value_;
    }
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 value, HANDLE event) override {
        if (auto hr = state_->enter("ID3D12Fence::SetEventOnCompletion")) return *hr;
        std::lock_guard lock(state_->mutex);
        // A value already reached sets the event at once. Queued as a waiter instead, it would be
        // released only by a later completion, which might not come.
        if (value_ >= value) {
            state_->set_event(event);
        } else {
            waiters_.emplace_back(value, event);
        }
        return S_OK;
    }

    // The GPU reached `value` (UINT64_MAX: the device is gone). Called under the state's lock.
    void complete(UINT64 value) {
        // Taking the larger value means the fence never goes back: after removal it stays at the
        // highest value whatever is signalled later.
        value_ = std::max(value_, value);
        // Sets and forgets each waiter whose value has been reached. With waiters for 3 and 5,
        // complete(4) sets the first one's event and keeps the second.
        std::erase_if(waiters_, [&](const auto& w) {
            if (w.first > value_) return false;
            state_->set_event(w.second);
            return true;
        });
    }

private:
    ~EngineFence() override {
        std::lock_guard lock(state_->mutex);
        state_->fences.erase(this);
    }
    bool answers(REFIID riid) const override { return riid == IID_ID3D12Fence; }
    StatePtr state_;
    UINT64 value_;
    std::vector<std::pair<UINT64, HANDLE>> waiters_;
};

}  // namespace

// Takes the whole queue before running it, so a step that touched pending would not disturb the
// loop. The caller holds the state's lock, and the closures are destroyed at the end of this
// function, still under it.
void State::run_pending() {
    auto work = std::move(pending);
    pending.clear();
    for (auto& step : work) step();
}

// Called under the lock. Queued work is discarded without running, then the live fences are
// completed so that waits for signals that will now never run still return.
void State::remove_device() {
    removed = true;
    // Must come before the loop below: dropping a queued signal may destroy its fence, which then
    // erases itself from the set. During the loop that would invalidate the iteration.
    pending.clear();
    for (EngineFence* fence : fences) fence->complete(kRemovedFenceValue);
}

namespace {

class Allocator final : public FakeComObject<ID3D12CommandAllocator> {
public:
    Allocator(StatePtr state, D3D12_COMMAND_LIST_TYPE type) : state_(std::move(state)), type_(type) {}
    // Reports only whether the device is still there. It does not look at lists recorded from this
    // allocator or at work still pending.
    HRESULT STDMETHODCALLTYPE Reset() override {
        if (auto hr = state_->enter("ID3D12CommandAllocator::Reset")) return *hr;
        std::lock_guard lock(state_->mutex);
        return state_->removed ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
    }
    // create_command_list compares this with the type asked for and refuses a list whose allocator
    // was made for another type.
    D3D12_COMMAND_LIST_TYPE type() const { return type_; }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D12CommandAllocator; }
    StatePtr state_;
    D3D12_COMMAND_LIST_TYPE type_;
};

// What every list shares: recorded commands, closed or open.
class Recording {
public:
    explicit Recording(StatePtr state) : state_(std::move(state)) {}
    // An invalid list still becomes closed, so a later reset can revive it, while closed() keeps
    // it from executing. Closing twice gives E_FAIL, and on a removed device the list stays open.
    HRESULT close(const char* call) {
        if (auto hr = state_->enter(call)) return *hr;
        std::lock_guard lock(state_->mutex);
        if (state_->removed) return DXGI_ERROR_DEVICE_REMOVED;
        if (closed_) return E_FAIL;
        closed_ = true;
        // A list recorded with an invalid argument fails to close and cannot be executed.
        return invalid_ ? E_INVALIDARG : S_OK;
    }
    // A rule broken while recording: counted, and the list is spoilt until its next reset.
    void invalidate(std::string rule) {
        std::lock_guard lock(state_->mutex);
        state_->violations.push_back(std::move(rule));
        invalid_ = true;
    }
    // Dropping the commands here does not affect work already submitted, since the queue took
    // copies. The allocator is only compared with null, which lets the list constructors pass a
    // dummy pointer. Any refusal leaves the recorded commands and both flags as they were.
    HRESULT reset(const char* call, ID3D12CommandAllocator* allocator) {
        if (auto hr = state_->enter(call)) return *hr;
        std::lock_guard lock(state_->mutex);
        if (state_->removed) return DXGI_ERROR_DEVICE_REMOVED;
        if (allocator == nullptr || !closed_) return E_FAIL;  // only a closed list resets
        commands_.clear();
        closed_ = false;
        invalid_ = false;
        return S_OK;
    }
    void barriers(const char* call, UINT count, const D3D12_RESOURCE_BARRIER* list) {
        state_->enter(call);
        // The caller's array need not outlive this call, while the command may run much later, so
        // the barriers are copied.
        std::vector<D3D12_RESOURCE_BARRIER> copy(list, list + count);
        // Captures the state as a raw pointer: the command ends up inside the state's own pending
        // queue, where a shared pointer would make the state keep itself alive.
        commands_.push_back([state = state_.get(), copy] {
            for (const auto& b : copy) state->barrier(b);
        });
    }
    void record(std::function<void()> command) { commands_.push_back(std::move(command)); }
    // Means ready to execute rather than merely closed: a list that was closed after a broken rule
    // answers false.
    bool closed() const { return closed_ && !invalid_; }
    const std::vector<std::function<void()>>& commands() const { return commands_; }
    const StatePtr& state() const { return state_; }

private:
    StatePtr state_;
    // Starting closed satisfies reset()'s check that only a closed list resets; the constructors
    // reset at once to open it.
    bool closed_ = true;  // made open; see the constructors
    bool invalid_ = false;
    std::vector<std::function<void()>> commands_;
};

// A copy from a placed footprint of a buffer into one plane of an NV12 texture.
void copy_plane(EngineResource& to, UINT subresource, EngineResource& from, const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& f) {
    const std::size_t width = to.desc().Width;
    const std::size_t height = to.desc().Height;
    // Subresource 0 is luma at the start of the texture; the other plane begins right after it.
    // For 1920 by 1080, chroma starts at byte 2073600.
    const std::size_t plane_offset = subresource == 0 ? 0 : width * height;
    // A chroma footprint is measured in Cb/Cr pairs of two bytes. A 960-wide chroma footprint
    // therefore copies 1920 bytes a row, as many as a 1920-wide luma one.
    const std::size_t row_bytes = subresource == 0 ? f.Footprint.Width : std::size_t{f.Footprint.Width} * 2;
    const std::size_t rows = f.Footprint.Height;
    for (std::size_t r = 0; r < rows; ++r) {
        // The two sides step differently: the source by the footprint's RowPitch, which may
        // include padding, and the target by the texture's width. With a pitch of 2048 and a width
        // of 1920, row 2 is read from Offset + 4096 and written at 3840 in its plane.
        const std::size_t source = static_cast<std::size_t>(f.Offset) + r * f.Footprint.RowPitch;
        const std::size_t target = plane_offset + r * width;
        // Stops at the first row that would run past either memory. Rows copied before it stay in
        // the texture.
        if (source + row_bytes > from.bytes().size() || target + row_bytes > to.bytes().size()) return;
        std::memcpy(to.bytes().data() + target, from.bytes().data() + source, row_bytes);
    }
}

class GraphicsList final : public FakeComObject<ID3D12GraphicsCommandList> {
public:
    // Opens the list through the same reset that callers use. The pointer 1 is never dereferenced,
    // it only has to differ from null. If the device is already removed the reset is refused and
    // the list remains closed.
    GraphicsList(StatePtr state, D3D12_COMMAND_LIST_TYPE type) : recording_(std::move(state)), type_(type) {
        recording_.reset("", reinterpret_cast<ID3D12CommandAllocator*>(1));
    }
    D3D12_COMMAND_LIST_TYPE STDMETHODCALLTYPE GetType() override { return type_; }
    HRESULT STDMETHODCALLTYPE Close() override { return recording_.close("ID3D12GraphicsCommandList::Close"); }
    HRESULT STDMETHODCALLTYPE Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState*) override {
        return recording_.reset("ID3D12GraphicsCommandList::Reset", allocator);
    }
    void STDMETHODCALLTYPE ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) override {
        recording_.barriers("ID3D12GraphicsCommandList::ResourceBarrier", count, barriers);
    }
    void STDMETHODCALLTYPE CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination, UINT, UINT, UINT,
                                             const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX*) override {
        recording_.state()->enter("ID3D12GraphicsCommandList::CopyTextureRegion");
        EngineResource* to = engine_resource(destination->pResource);
        EngineResource* from = engine_resource(source->pResource);
        // Takes just the upload direction, from a placed footprint in a buffer to a texture
        // subresource. Other combinations leave no command behind; the call is still logged.
        if (to == nullptr || from == nullptr || destination->Type != D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX ||
            source->Type != D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT) {
            return;
        }
        const UINT subresource = destination->SubresourceIndex;
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = source->PlacedFootprint;
        // Holds a reference to both resources so they live until the copy has run, even if the
        // caller releases them right after submission. The bytes are read at execution, so writes
        // made to the upload buffer before then are included.
        recording_.record([to = ComPtr<ID3D12Resource>::retain(to), from = ComPtr<ID3D12Resource>::retain(from),
                           subresource, footprint] {
            copy_plane(*engine_resource(to.get()), subresource, *engine_resource(from.get()), footprint);
        });
    }
    Recording& recording() { return recording_; }

private:
    bool answers(REFIID riid) const override {
        return riid == IID_ID3D12GraphicsCommandList || riid == IID_ID3D12CommandList;
    }
    Recording recording_;
    D3D12_COMMAND_LIST_TYPE type_;
};

// Flattens the arguments into plain values while the caller's structures are still valid, because
// the pointers inside them may be gone when the frame runs. Codec 0 is H.264, 1 HEVC and 2 AV1. A
// codec data size that does not match leaves the codec-specific fields at their defaults; the size
// itself is still recorded.
EncodedFrameRecord record_of(const D3D12_VIDEO_ENCODER_ENCODEFRAME_INPUT_ARGUMENTS& in, std::uint32_t codec,
                             const D3D12_VIDEO_ENCODER_ENCODEFRAME_OUTPUT_ARGUMENTS& out) {
    EncodedFrameRecord r;
    r.codec = codec;
    const auto& seq = in.SequenceControlDesc;
    r.sequence_flags = static_cast<std::uint32_t>(seq.Flags);
    r.intra_refresh_mode = static_cast<std::uint32_t>(seq.IntraRefreshConfig.Mode);
    r.rate_control_mode = static_cast<std::uint32_t>(seq.RateControl.Mode);
    r.rate_control_size = seq.RateControl.ConfigParams.DataSize;
    r.gop_size = seq.CodecGopSequence.DataSize;
    const auto& pic = in.PictureControlDesc;
    r.intra_refresh_index = pic.IntraRefreshFrameIndex;
    r.picture_flags = static_cast<std::uint32_t>(pic.Flags);
    r.codec_data_size = pic.PictureControlCodecData.DataSize;
    r.reference_frames = pic.ReferenceFrames.NumTexture2Ds;
    // The codec data is a union of pointers, so reading one member gives the address for whichever
    // codec applies; it is cast only after the size has matched.
    const void* data = pic.PictureControlCodecData.pH264PicData;
    if (codec == 0 && r.codec_data_size == sizeof(D3D12_VIDEO_ENCODER_PICTURE_CONTROL_CODEC_DATA_H264)) {
        const auto& h = *static_cast<const D3D12_VIDEO_ENCODER_PICTURE_CONTROL_CODEC_DATA_H264*>(data);
        r.frame_type = static_cast<std::uint32_t>(h.FrameType);
        r.poc = h.PictureOrderCountNumber;
        r.idr_pic_id = h.idr_pic_id;
        r.decoding_order = h.FrameDecodingOrderNumber;
        r.reference_descriptors = h.ReferenceFramesReconPictureDescriptorsCount;
        // Only the first reference descriptor is kept, and it is read only when the count says
        // there is one.
        if (r.reference_descriptors > 0) {
            r.reference_poc = h.pReferenceFramesReconPictureDescriptors[0].PictureOrderCountNumber;
            r.reference_frame_num = h.pReferenceFramesReconPictureDescriptors[0].FrameDecodingOrderNumber;
        }
    } else if (codec == 1 && r.codec_data_size == sizeof(D3D12_VIDEO_ENCODER_PICTURE_CONTROL_CODEC_DATA_HEVC)) {
        const auto& h = *static_cast<const D3D12_VIDEO_ENCODER_PICTURE_CONTROL_CODEC_DATA_HEVC*>(data);
        r.frame_type = static_cast<std::uint32_t>(h.FrameType);
        r.poc = h.PictureOrderCountNumber;
        r.reference_descriptors = h.ReferenceFramesReconPictureDescriptorsCount;
        if (r.reference_descriptors > 0) r.reference_poc = h.pReferenceFramesReconPictureDescriptors[0].PictureOrderCountNumber;
    } else if (codec == 2 && r.codec_data_size == sizeof(platform::d3d12_av1::PictureControlCodecData)) {
        const auto& a = *static_cast<const platform::d3d12_av1::PictureControlCodecData*>(data);
        r.frame_type = a.FrameType;
        r.picture_index = a.PictureIndex;
        r.primary_ref_frame = a.PrimaryRefFrame;
        r.av1_flags = a.Flags;
        r.av1_tx_mode = a.TxMode;
        // Starts from the values the caller asked for. run_encode lets the script alter a copy of
        // them, standing for what the driver settles, so the record keeps the request.
        auto& post = r.av1_post_encode;
        post.CompoundPredictionType = a.CompoundPredictionType;
        post.LoopFilter = a.LoopFilter;
        post.LoopFilterDelta = a.LoopFilterDelta;
        post.Quantization = a.Quantization;
        post.QuantizationDelta = a.QuantizationDelta;
        post.CDEF = a.CDEF;
        post.PrimaryRefFrame = a.PrimaryRefFrame;
        for (std::size_t i = 0; i < 7; ++i) post.ReferenceIndices[i] = a.ReferenceIndices[i];
    }
    r.bitstream_offset = out.Bitstream.FrameStartOffset;
    r.metadata_size_field = in.CurrentFrameBitstreamMetadataSize;
    return r;
}

// Writes 64 bits with the lowest byte first, whatever the host's byte order, and stops at the end
// of the buffer. The value 0x0102 gives 02 01 followed by six zero bytes.
void put_word(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < 8 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Runs one recorded EncodeFrame: the script's bytes into the bitstream, the metadata into the
// encoder's own metadata buffer (in the resolved layout; only resolution copies it out).
// Answers whether the frame was encoded (no error flag).
bool run_encode(State& state, EncodedFrameRecord record, EngineResource* input, EngineResource& bitstream,
                EngineResource& metadata, std::uint64_t metadata_offset) {
    // Copies the input when the frame runs, so the record shows the pixels that earlier copy
    // commands left there. Only the first slice is taken; without an input frame the field stays
    // as it was.
    if (input != nullptr) record.input.assign(input->bytes().begin(), input->bytes().begin() +
                                              static_cast<std::ptrdiff_t>(input->slice_bytes()));
    ScriptedFrameOutput out;
    // The script sees the finished record, input included, and decides the output. It is called
    // with the state's lock held by the thread that submitted or waited. Without a script each
    // frame is three bytes long.
    if (state.script) {
        out = state.script(record);
    } else {
        out.bitstream = {0x00, 0x00, 0x01};
    }
    state.frames.push_back(std::move(record));
    // The record has been moved into frames, so from here on it must be read back from there.
    const std::uint64_t start = state.frames.back().bitstream_offset;
    std::uint64_t flags = out.error_flags;
    // With a 1000-byte buffer and a start of 900, a 101-byte frame sets the error flag and leaves
    // the bitstream untouched, while 100 bytes just fit. The metadata below is written in both
    // cases, since it is what carries the flag to the caller.
    if (start + out.bitstream.size() > bitstream.bytes().size()) {
        flags |= 1;  // a frame the buffer cannot hold is an encode error, not a write past its end
    } else {
        std::copy(out.bitstream.begin(), out.bitstream.end(), bitstream.bytes().begin() + static_cast<std::ptrdiff_t>(start));
    }
    // AV1 metadata has two more structures after the subregion entries, so its size depends on how
    // many entries there are.
    const bool av1 = state.frames.back().codec == 2;
    // Entries begin at byte 72 and take 24 bytes each: one ends at 96, two at 120. The count is
    // capped at 64, ending at 1608, so a script that reports a huge count to test its reader does
    // not cause a huge allocation.
    const std::size_t subregion_end = 72 + 24 * static_cast<std::size_t>(std::min<std::uint64_t>(out.subregions, 64));
    std::vector<std::uint8_t> meta(std::max<std::size_t>(96, av1 ? subregion_end + sizeof(platform::d3d12_av1::TilesLayout) +
                                                                         sizeof(platform::d3d12_av1::PostEncodeValues)
                                                                   : 96),
                                   0);
    if (av1) {
        // One tile row and column of the whole frame (in 16-pixel blocks here), then the values.
        platform::d3d12_av1::TilesLayout tiles{};
        tiles.RowCount = out.av1_tile_rows;
        tiles.ColCount = out.av1_tile_cols;
        // The tile and settled values go straight after the last entry, so a reader has to use the
        // subregion count to find them.
        const EncodedFrameRecord& r = state.frames.back();
        auto post = r.av1_post_encode;
        if (out.av1_settle) out.av1_settle(post);
        std::memcpy(meta.data() + subregion_end, &tiles, sizeof(tiles));
        std::memcpy(meta.data() + subregion_end + sizeof(tiles), &post, sizeof(post));
    }
    put_word(meta, 0, flags);
    // A script may report a byte count that differs from what it wrote; otherwise the two agree.
    // The subregion count at 64 is written uncapped, as the script gave it.
    put_word(meta, 56, out.written_bytes.value_or(out.bitstream.size()));
    put_word(meta, 64, out.subregions);
    // Only the first entry is filled. Unless the script says otherwise it spans the whole
    // bitstream with a second word of 0; further entries stay zero.
    const auto region = out.subregion.value_or(std::make_pair<std::uint64_t, std::uint64_t>(out.bitstream.size(), 0));
    put_word(meta, 72, region.first);
    put_word(meta, 80, region.second);
    // Metadata that does not fit is left out entirely rather than cut, so the buffer keeps its
    // earlier content.
    if (metadata_offset + meta.size() <= metadata.bytes().size()) {
        std::copy(meta.begin(), meta.end(), metadata.bytes().begin() + static_cast<std::ptrdiff_t>(metadata_offset));
    }
    return flags == 0;
}

// Rules of the HEVC block sizes (D3D12_Video_Encoding_H264_HEVC.md, D3D12_VIDEO_ENCODER_CODEC_
// CONFIGURATION_HEVC: the sizes are those of the SPS, so H.265 7.4.3.2 holds: MinTbLog2SizeY <
// MinCbLog2SizeY, MaxTbLog2SizeY <= Min(CtbLog2SizeY, 5), each depth <= CtbLog2SizeY - MinTbLog2SizeY),
// within what the device takes. CUSIZE n is 8 << n pixels, TUSIZE n is 4 << n.
bool hevc_sizes_taken(const VideoEncodeCaps& c, UINT min_cu, UINT max_cu, UINT min_tu, UINT max_tu, UINT inter,
                      UINT intra) {
    // Turns the enumerated sizes into base-2 logarithms, the unit of the limits. Coding sizes 0
    // and 3 become 3 and 6, that is 8 and 64 pixels; transform sizes 0 and 3 become 2 and 5, that
    // is 4 and 32 pixels.
    const UINT min_cb = 3 + min_cu, ctb = 3 + max_cu, min_tb = 2 + min_tu, max_tb = 2 + max_tu;
    // The order matters: min_tb < min_cb <= ctb is established first, so the unsigned ctb - min_tb
    // at the end cannot wrap. With ctb 6 and min_tb 2, depths up to 4 pass. With ctb 4, a max_tb
    // of 5 fails, because the largest transform may not exceed the coding tree block.
    const bool coherent = min_cb <= ctb && ctb <= 6 && min_tb < min_cb && min_tb <= max_tb && max_tb <= std::min(ctb, 5u) &&
                          inter <= ctb - min_tb && intra <= ctb - min_tb;
    // A coherent set must also lie inside the device's own range. The largest coding size has a
    // lower bound as well as an upper one, so a device can refuse small coding tree blocks.
    return coherent && min_cb >= c.min_cu_log2 && ctb <= c.max_cu_log2 && ctb >= c.min_ctb_log2 &&
           min_tb >= c.min_tu_log2 && max_tb <= c.max_tu_log2 && inter <= c.max_depth && intra <= c.max_depth;
}

// HEVC configuration flags (D3D12_Video_Encoding_H264_HEVC.md, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_
// HEVC_FLAGS: "The host sets this configuration flags based on the limits queried"): each only where
// the support query reported its support flag, SAO_FILTER_SUPPORT for ENABLE_SAO_FILTER and so on,
// and USE_ASYMETRIC_MOTION_PARTITION "always has to be enabled" when it reported
// ASYMETRIC_MOTION_PARTITION_REQUIRED (which "is expected to" come with the support flag). A flag
// whose support the device does not report is not taken.
bool hevc_flags_taken(const VideoEncodeCaps& c, std::uint32_t configuration_flags) {
    constexpr std::uint32_t kAmpRequired = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_ASYMETRIC_MOTION_PARTITION_REQUIRED;
    // Each row pairs a configuration flag with the support bits that permit it; one bit of the row
    // is enough. Asymmetric partitions are thus permitted by the required bit alone, since a
    // device that demands the flag has to accept it.
    const std::pair<std::uint32_t, std::uint32_t> needs[] = {
        {D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_DISABLE_LOOP_FILTER_ACROSS_SLICES,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_DISABLING_LOOP_FILTER_ACROSS_SLICES_SUPPORT},
        {D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_ENABLE_SAO_FILTER,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_SAO_FILTER_SUPPORT},
        {D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_USE_ASYMETRIC_MOTION_PARTITION,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_ASYMETRIC_MOTION_PARTITION_SUPPORT | kAmpRequired},
        {D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_ENABLE_TRANSFORM_SKIPPING,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_TRANSFORM_SKIP_SUPPORT},
        {D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_USE_CONSTRAINED_INTRAPREDICTION,
         D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_CONSTRAINED_INTRAPREDICTION_SUPPORT},
    };
    // Collects the flags this device permits. If it reports only SAO support, taken holds just
    // ENABLE_SAO_FILTER, and a configuration asking for transform skipping as well is refused.
    std::uint32_t taken = 0;
    for (const auto& [flag, support] : needs) {
        if ((c.hevc_support_flags & support) != 0) taken |= flag;
    }
    const bool amp = (configuration_flags & D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_USE_ASYMETRIC_MOTION_PARTITION) != 0;
    // Two conditions: nothing outside the permitted flags, and asymmetric partitions on whenever
    // the device requires them. On such a device a configuration with no flags at all is refused.
    return (configuration_flags & ~taken) == 0 && (amp || (c.hevc_support_flags & kAmpRequired) == 0);
}

// AV1 features: every required one set, none beyond the supported (D3D12_Video_Encoding_AV1.md,
// D3D12_VIDEO_ENCODER_AV1_CODEC_CONFIGURATION_SUPPORT: RequiredFeatureFlags "the driver requires
// to be set", SupportedFeatureFlags "can be set or not by the API Client").
bool av1_features_taken(const VideoEncodeCaps& c, std::uint32_t flags) {
    // With required 0x1 and supported 0x6, the flags 0x1 and 0x7 pass; 0x6 fails for lacking the
    // required bit and 0x9 for the unsupported 0x8. Required bits count as allowed even if the
    // supported mask leaves them out.
    return (flags & c.av1_required_features) == c.av1_required_features &&
           (flags & ~(c.av1_supported_features | c.av1_required_features)) == 0;
}

class VideoEncoderObject final : public FakeComObject<ID3D12VideoEncoder> {
public:
    explicit VideoEncoderObject(VideoEncoderConfig config) : config_(config) {}
    std::uint32_t codec() const { return config_.codec; }
    const VideoEncoderConfig& config() const { return config_; }

    // The H.264 numbering of the pictures of the stream so far: those executed without an error
    // flag. A frame never executed, or one that failed, is no part of the stream its numbers are
    // held to (its output is not there to decode), so the next frame may take its numbers.
    struct H264History {
        bool previous_idr = false;
        std::uint32_t previous_idr_pic_id = 0;
        // Empty until a reference picture or an IDR has been encoded; until then a frame's number
        // has no predecessor to follow.
        std::optional<std::uint32_t> previous_reference_frame_num;  // PrevRefFrameNum
        std::map<std::pair<ID3D12Resource*, UINT>, std::uint32_t> written;  // frame_num of each reconstructed slice
    };
    H264History& h264() { return h264_; }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D12VideoEncoder; }
    VideoEncoderConfig config_;
    H264History h264_;
};

// Carries no data: EncodeFrame only needs a heap to be present.
class VideoEncoderHeapObject final : public FakeComObject<ID3D12VideoEncoderHeap> {
    bool answers(REFIID riid) const override { return riid == IID_ID3D12VideoEncoderHeap; }
};

class VideoEncodeList final : public FakeComObject<ID3D12VideoEncodeCommandList2> {
public:
    // Opens the list as the graphics list does, through reset with a pointer that is only compared
    // with null.
    explicit VideoEncodeList(StatePtr state) : recording_(std::move(state)) {
        recording_.reset("", reinterpret_cast<ID3D12CommandAllocator*>(1));
    }
    D3D12_COMMAND_LIST_TYPE STDMETHODCALLTYPE GetType() override { return D3D12_COMMAND_LIST_TYPE_VIDEO_ENCODE; }
    HRESULT STDMETHODCALLTYPE Close() override { return recording_.close("ID3D12VideoEncodeCommandList2::Close"); }
    HRESULT STDMETHODCALLTYPE Reset(ID3D12CommandAllocator* allocator) override {
        return recording_.reset("ID3D12VideoEncodeCommandList2::Reset", allocator);
    }
    void STDMETHODCALLTYPE ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) override {
        recording_.barriers("ID3D12VideoEncodeCommandList2::ResourceBarrier", count, barriers);
    }
    void STDMETHODCALLTYPE EncodeFrame(ID3D12VideoEncoder* encoder, ID3D12VideoEncoderHeap* heap,
                                       const D3D12_VIDEO_ENCODER_ENCODEFRAME_INPUT_ARGUMENTS* input,
                                       const D3D12_VIDEO_ENCODER_ENCODEFRAME_OUTPUT_ARGUMENTS* output) override {
        recording_.state()->enter("ID3D12VideoEncodeCommandList2::EncodeFrame");
        auto* made = dynamic_cast<VideoEncoderObject*>(encoder);
        EngineResource* bitstream = engine_resource(output->Bitstream.pBuffer);
        EngineResource* metadata = engine_resource(output->EncoderOutputMetadata.pBuffer);
        // Without one of these objects there is nothing to run or check, so no command is recorded
        // and no violation is noted.
        if (made == nullptr || heap == nullptr || bitstream == nullptr || metadata == nullptr) return;
        // The arguments are copied and checked here, at recording, because they belong to the
        // caller. A broken rule shows at Close. HEVC frames get the resource checks only; H.264
        // and AV1 have picture checks of their own.
        EncodedFrameRecord record = record_of(*input, made->codec(), *output);
        check_resources(*input, *output, *metadata, *bitstream);
        std::optional<VideoEncoderObject::H264History> history;
        if (made->codec() == 0) history = check_h264(*made, *input, *output);
        if (made->codec() == 2) check_av1(made->config(), *input);
        // Retains the encoder and the buffers until the frame has run. The state is a raw pointer
        // for the same reason as in barriers(): this closure is going to sit in the state's own
        // queue.
        recording_.record([state = recording_.state().get(), record, history = std::move(history),
                           coder = ComPtr<ID3D12VideoEncoder>::retain(encoder),
                           in = ComPtr<ID3D12Resource>::retain(input->pInputFrame),
                           bits = ComPtr<ID3D12Resource>::retain(bitstream),
                           meta = ComPtr<ID3D12Resource>::retain(metadata),
                           offset = output->EncoderOutputMetadata.Offset] {
            const bool encoded = run_encode(*state, record, engine_resource(in.get()), *engine_resource(bits.get()),
                                            *engine_resource(meta.get()), offset);
            // The new history takes effect only now, once the frame is in the stream. If the
            // script reports an error flag, the old history stands and the next frame may use the
            // same numbers again.
            if (auto* object = dynamic_cast<VideoEncoderObject*>(coder.get()); encoded && history && object != nullptr) object->h264() = *history;
        });
    }
    void STDMETHODCALLTYPE ResolveEncoderOutputMetadata(
        const D3D12_VIDEO_ENCODER_RESOLVE_METADATA_INPUT_ARGUMENTS* input,
        const D3D12_VIDEO_ENCODER_RESOLVE_METADATA_OUTPUT_ARGUMENTS* output) override {
        recording_.state()->enter("ID3D12VideoEncodeCommandList2::ResolveEncoderOutputMetadata");
        EngineResource* from = engine_resource(input->HWLayoutMetadata.pBuffer);
        EngineResource* to = engine_resource(output->ResolvedLayoutMetadata.pBuffer);
        if (from == nullptr || to == nullptr) return;
        // Runs after the encode it follows in the queue, so it reads the metadata that encode left
        // in the encoder's buffer. Until it has run, the resolved buffer keeps its old content.
        recording_.record([from = ComPtr<ID3D12Resource>::retain(from), to = ComPtr<ID3D12Resource>::retain(to),
                           at = input->HWLayoutMetadata.Offset, into = output->ResolvedLayoutMetadata.Offset,
                           codec = static_cast<std::uint32_t>(input->EncoderCodec)] {
            auto& source = engine_resource(from.get())->bytes();
            auto& target = engine_resource(to.get())->bytes();
            // The AV1 length is the 72-byte head, one 24-byte subregion entry, then the tiles and
            // the settled values. The other codecs need the head and one entry, 96 bytes.
            const std::size_t layout = codec == 2 ? 72 + 24 + sizeof(platform::d3d12_av1::TilesLayout) +
                                                        sizeof(platform::d3d12_av1::PostEncodeValues)
                                                  : 96;
            // Cuts the copy to what both buffers have left after their offsets. The inner minimums
            // keep the unsigned subtractions from wrapping when an offset lies past the end, which
            // gives 0. A 100-byte target written from offset 20 takes 80 of the 96 bytes.
            const std::size_t n = std::min<std::size_t>(layout, std::min(source.size() - std::min<std::size_t>(at, source.size()),
                                                                         target.size() - std::min<std::size_t>(into, target.size())));
            std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(at), n, target.begin() + static_cast<std::ptrdiff_t>(into));
        });
    }
    Recording& recording() { return recording_; }

private:
    bool answers(REFIID riid) const override {
        return riid == IID_ID3D12VideoEncodeCommandList2 || riid == IID_ID3D12CommandList;
    }

    // Holds one frame's buffers and textures to the limits the device reports. Each broken rule is
    // noted separately, so one call can add several violations.
    void check_resources(const D3D12_VIDEO_ENCODER_ENCODEFRAME_INPUT_ARGUMENTS& in,
                         const D3D12_VIDEO_ENCODER_ENCODEFRAME_OUTPUT_ARGUMENTS& out, EngineResource& metadata,
                         EngineResource& bitstream) {
        const VideoEncodeCaps caps = current_caps();
        // The bitstream buffer and FrameStartOffset honour CompressedBitstreamBufferAccessAlignment
        // (D3D12_Video_Encoding_H264_HEVC.md, D3D12_FEATURE_DATA_VIDEO_ENCODER_RESOURCE_REQUIREMENTS:
        // "the alignment required in bytes for the resource to be passed in ...pBuffer and ...Offset";
        // Mesa's d3d12 encoder pads the headers before the frame to it).
        const std::uint64_t bitstream_alignment = std::max<std::uint32_t>(caps.bitstream_alignment, 1);
        // Both the start of the frame and the whole buffer's size must be multiples. With an
        // alignment of 256, an offset of 300 fails, as does a buffer 1000 bytes wide. An alignment
        // of 0 was raised to 1 above, which avoids a division by zero and accepts any value.
        if (out.Bitstream.FrameStartOffset % bitstream_alignment != 0 || bitstream.desc().Width % bitstream_alignment != 0) {
            recording_.invalidate("bitstream buffer or FrameStartOffset off CompressedBitstreamBufferAccessAlignment");
        }
        // The metadata buffer holds at least MaxEncoderOutputMetadataBufferSize from its offset,
        // which is aligned to EncoderMetadataBufferAccessAlignment (D3D12_Video_Encoding_H264_HEVC.md,
        // D3D12_FEATURE_DATA_VIDEO_ENCODER_RESOURCE_REQUIREMENTS).
        const std::uint64_t at = out.EncoderOutputMetadata.Offset;
        // The first test keeps the unsigned subtraction in the second from wrapping. A 4096-byte
        // buffer with offset 1024 leaves 3072 bytes, which must cover the reported maximum size.
        if (metadata.desc().Width < at || metadata.desc().Width - at < caps.metadata_buffer_size ||
            at % std::max<std::uint32_t>(caps.metadata_alignment, 1) != 0) {
            recording_.invalidate("metadata buffer smaller than MaxEncoderOutputMetadataBufferSize");
        }
        // Without readable reconstructed pictures, the reconstructed picture and every reference
        // carry D3D12_RESOURCE_FLAG_VIDEO_ENCODE_REFERENCE_ONLY (D3D12_Video_Encoding_ReadableReconpic.md);
        // the input frame never does (D3D12_Video_Encoding_H264_HEVC.md, EncodeFrame remarks).
        const auto reference_only = [](ID3D12Resource* r) {
            const EngineResource* e = engine_resource(r);
            return e != nullptr && (e->desc().Flags & D3D12_RESOURCE_FLAG_VIDEO_ENCODE_REFERENCE_ONLY) != 0;
        };
        if (reference_only(in.pInputFrame)) recording_.invalidate("input frame is VIDEO_ENCODE_REFERENCE_ONLY");
        // A device whose reconstructed pictures are readable sets no flag requirement on them, so
        // only the input rule above applies.
        if (caps.readable_reconstructed_pictures) return;
        std::vector<ID3D12Resource*> references;
        if (out.ReconstructedPicture.pReconstructedPicture != nullptr) {
            references.push_back(out.ReconstructedPicture.pReconstructedPicture);
        }
        const auto& frames = in.PictureControlDesc.ReferenceFrames;
        // The count is trusted only when the array pointer is present. A null entry inside the
        // array is kept and then fails the test below, since a null resource cannot carry the
        // flag.
        for (UINT i = 0; i < frames.NumTexture2Ds && frames.ppTexture2Ds != nullptr; ++i) references.push_back(frames.ppTexture2Ds[i]);
        for (ID3D12Resource* r : references) {
            if (!reference_only(r)) recording_.invalidate("reconstructed picture without VIDEO_ENCODE_REFERENCE_ONLY");
        }
    }

    // Returns a copy taken under the lock, so one check works from a single set of limits even if
    // set_video_caps is called meanwhile.
    VideoEncodeCaps current_caps() const {
        std::lock_guard lock(recording_.state()->mutex);
        return recording_.state()->caps;
    }

    // AV1 picture control:
    // - TxMode is one the codec configuration support listed for the frame's type
    //   (D3D12_Video_Encoding_AV1.md, D3D12_VIDEO_ENCODER_AV1_CODEC_CONFIGURATION_SUPPORT.SupportedTxModes,
    //   indexed by D3D12_VIDEO_ENCODER_AV1_FRAME_TYPE; drivers list a subset, which is why Mesa's and
    //   Chromium's Direct3D 12 encoders fall back to a listed mode);
    // - TxMode is ONLY4x4 exactly when the frame asked is coded lossless, base_q_idx 0 without DC or
    //   AC deltas and without segmentation (AV1 bitstream syntax, read_tx_mode(): a CodedLossless frame
    //   has ONLY_4X4, any other frame's tx_mode_select can say only LARGEST or SELECT);
    // - a picture flag for a tool needs that tool's feature in the encoder's configuration
    //   (D3D12_Video_Encoding_AV1.md, D3D12_VIDEO_ENCODER_AV1_PICTURE_CONTROL_FLAGS: "Requires
    //   D3D12_VIDEO_ENCODER_AV1_FEATURE_FLAG_..."; PALETTE_ENCODING "Equal to 0 indicates that palette
    //   encoding is never used").
    void check_av1(const VideoEncoderConfig& config, const D3D12_VIDEO_ENCODER_ENCODEFRAME_INPUT_ARGUMENTS& in) {
        const auto& data = in.PictureControlDesc.PictureControlCodecData;
        // Returns at once, because the fields read below exist only if the size and the pointer
        // are right.
        if (data.DataSize != sizeof(platform::d3d12_av1::PictureControlCodecData) || data.pH264PicData == nullptr) {
            return recording_.invalidate("AV1 picture control of the wrong size");
        }
        const auto& a = *reinterpret_cast<const platform::d3d12_av1::PictureControlCodecData*>(data.pH264PicData);
        const VideoEncodeCaps caps = current_caps();
        // The range tests come first because FrameType indexes a four-entry array and TxMode is a
        // shift count. Mode 2 for frame type 1 needs bit 0x4 in av1_tx_modes[1].
        if (a.FrameType >= 4 || a.TxMode >= 3 || (caps.av1_tx_modes[a.FrameType] & (1u << a.TxMode)) == 0) {
            recording_.invalidate("AV1 TxMode outside SupportedTxModes for the frame type");
        }
        constexpr std::uint32_t kSegmentation = 0x200 | 0x400;  // ENABLE_FRAME_SEGMENTATION_AUTO, _CUSTOM
        const auto& q = a.Quantization;
        // Turning on either kind of segmentation rules out lossless here, even when the base index
        // and all the deltas are 0.
        const bool lossless = q.BaseQIndex == 0 && q.YDCDeltaQ == 0 && q.UDCDeltaQ == 0 && q.UACDeltaQ == 0 &&
                              q.VDCDeltaQ == 0 && q.VACDeltaQ == 0 && (a.Flags & kSegmentation) == 0;
        // Fails in both directions: a lossless frame with TxMode 1 is wrong, and so is a frame
        // with BaseQIndex 100 and TxMode 0.
        if (lossless != (a.TxMode == 0)) recording_.invalidate("AV1 TxMode ONLY4x4 not exactly on a coded-lossless frame");
        // D3D12_VIDEO_ENCODER_AV1_PICTURE_CONTROL_FLAGS and the feature each needs.
        const std::pair<std::uint32_t, std::uint32_t> needs[] = {
            {0x4, 0x800},       // ENABLE_PALETTE_ENCODING: PALETTE_ENCODING
            {0x8, 0x1000000},   // ENABLE_SKIP_MODE: SKIP_MODE_PRESENT
            {0x10, 0x4000},     // FRAME_REFERENCE_MOTION_VECTORS
            {0x20, 0x100},      // FORCE_INTEGER_MOTION_VECTORS: FORCED_INTEGER_MOTION_VECTORS
            {0x40, 0x2000},     // ALLOW_INTRA_BLOCK_COPY: INTRA_BLOCK_COPY
            {0x80, 0x200},      // USE_SUPER_RESOLUTION: SUPER_RESOLUTION
            {0x200, 0x10000},   // ENABLE_FRAME_SEGMENTATION_AUTO: AUTO_SEGMENTATION
            {0x400, 0x20000},   // ENABLE_FRAME_SEGMENTATION_CUSTOM: CUSTOM_SEGMENTATION
            {0x800, 0x20},      // ENABLE_WARPED_MOTION: WARPED_MOTION
            {0x1000, 0x200000}, // REDUCED_TX_SET
            {0x2000, 0x400000}, // MOTION_MODE_SWITCHABLE
            {0x4000, 0x800000}, // ALLOW_HIGH_PRECISION_MV
        };
        // Compares with the features chosen when this encoder was created, not with what the
        // device could do. Flag 0x4 in a frame passes only if the configuration had 0x800. Flags
        // that are not in the table are not checked.
        for (const auto& [flag, feature] : needs) {
            if ((a.Flags & flag) != 0 && (config.av1_features & feature) == 0) {
                recording_.invalidate("AV1 picture control flag without its feature in the configuration");
            }
        }
    }

    // H.264 picture control (D3D12_Video_Encoding_H264_HEVC.md: FrameDecodingOrderNumber has the
    // semantics of the slice header's frame_num, idr_pic_id is the slice header's, the SPS has
    // gaps_in_frame_num_value_allowed_flag 0 and log2_max_frame_num_minus4 in 0..12), held to
    // H.264 7.4.3: frame_num 0 at an IDR and below MaxFrameNum, otherwise PrevRefFrameNum + 1
    // modulo MaxFrameNum; idr_pic_id in 0..65535, different in two IDRs in a row; and a reference
    // named with the frame_num its picture was encoded with.
    // Answers the history once the frame is in the stream.
    VideoEncoderObject::H264History check_h264(VideoEncoderObject& encoder, const D3D12_VIDEO_ENCODER_ENCODEFRAME_INPUT_ARGUMENTS& in,
                                               const D3D12_VIDEO_ENCODER_ENCODEFRAME_OUTPUT_ARGUMENTS& out) {
        const auto& pic = in.PictureControlDesc;
        const auto& gop = in.SequenceControlDesc.CodecGopSequence;
        // Works on a copy, so recording a frame changes nothing in the encoder; the caller commits
        // the result when the frame runs. The history read here is the one left by the frames
        // executed so far.
        VideoEncoderObject::H264History past = encoder.h264();
        if (pic.PictureControlCodecData.DataSize != sizeof(D3D12_VIDEO_ENCODER_PICTURE_CONTROL_CODEC_DATA_H264) ||
            gop.DataSize != sizeof(D3D12_VIDEO_ENCODER_SEQUENCE_GOP_STRUCTURE_H264)) {
            recording_.invalidate("H.264 picture control or GOP of the wrong size");
            return past;
        }
        const auto& h = *pic.PictureControlCodecData.pH264PicData;
        const unsigned log2_max = gop.pH264GroupOfPictures->log2_max_frame_num_minus4;
        // Checked before the shift below. At most 12 gives a maximum of 1 << 16, that is 65536.
        if (log2_max > 12) {
            recording_.invalidate("log2_max_frame_num_minus4 above 12");
            return past;
        }
        // The smallest setting, 0, gives 16, so frame numbers run from 0 to 15 and then start
        // again.
        const std::uint32_t max_frame_num = 1u << (log2_max + 4);
        const bool idr = h.FrameType == D3D12_VIDEO_ENCODER_FRAME_TYPE_H264_IDR_FRAME;
        if (h.FrameDecodingOrderNumber >= max_frame_num) recording_.invalidate("frame_num not below MaxFrameNum");
        // An IDR restarts the numbering at 0 and must differ in idr_pic_id from an IDR directly
        // before it. Two IDRs with another frame between them may share an id, because
        // previous_idr is then false.
        if (idr) {
            if (h.FrameDecodingOrderNumber != 0) recording_.invalidate("frame_num not 0 at an IDR");
            if (h.idr_pic_id > 65535) recording_.invalidate("idr_pic_id above 65535");
            if (past.previous_idr && h.idr_pic_id == past.previous_idr_pic_id) {
                recording_.invalidate("idr_pic_id repeated by consecutive IDRs");
            }
            past.previous_idr_pic_id = h.idr_pic_id;
        } else if (past.previous_reference_frame_num &&
                   h.FrameDecodingOrderNumber != (*past.previous_reference_frame_num + 1) % max_frame_num) {
            // With a maximum of 16, a previous reference numbered 15 requires 0 next, since (15 +
            // 1) % 16 is 0. A stream that opens with something other than an IDR has no previous
            // number and is not held to this.
            recording_.invalidate("frame_num not PrevRefFrameNum + 1");
        }
        past.previous_idr = idr;
        for (UINT i = 0; i < h.ReferenceFramesReconPictureDescriptorsCount; ++i) {
            const auto& d = h.pReferenceFramesReconPictureDescriptors[i];
            const auto& frames = pic.ReferenceFrames;
            // A descriptor whose index lies outside the reference list names no texture, so there
            // is no key to look up.
            if (d.ReconstructedPictureResourceIndex >= frames.NumTexture2Ds) continue;
            const auto key = std::make_pair(frames.ppTexture2Ds[d.ReconstructedPictureResourceIndex],
                                            frames.pSubresources != nullptr ? frames.pSubresources[d.ReconstructedPictureResourceIndex] : 0);
            // Finds the number this exact slice was encoded with. A slice that was never written,
            // or has since been overwritten by another picture, counts as wrongly named.
            const auto it = past.written.find(key);
            if (it == past.written.end() || it->second != d.FrameDecodingOrderNumber) {
                recording_.invalidate("reference named with another frame_num than it was encoded with");
            }
        }
        // Only a reference picture moves the number on. After reference 4, a picture not used as
        // reference takes 5, and the next picture takes 5 again, because the previous reference
        // number is still 4.
        if ((pic.Flags & D3D12_VIDEO_ENCODER_PICTURE_CONTROL_FLAG_USED_AS_REFERENCE_PICTURE) != 0 || idr) {
            past.previous_reference_frame_num = h.FrameDecodingOrderNumber;
        }
        if (out.ReconstructedPicture.pReconstructedPicture != nullptr) {
            // Writing into a slice again replaces its number, so a reference to the picture it
            // held before is then caught.
            past.written[{out.ReconstructedPicture.pReconstructedPicture, out.ReconstructedPicture.ReconstructedPictureSubresource}] =
                h.FrameDecodingOrderNumber;
        }
        return past;
    }
    Recording recording_;
};

// Finds the recording behind either kind of list. Null means a null pointer or a list of another
// class, which the queue skips.
Recording* recording_of(ID3D12CommandList* list) {
    if (auto* g = dynamic_cast<GraphicsList*>(list)) return &g->recording();
    if (auto* v = dynamic_cast<VideoEncodeList*>(list)) return &v->recording();
    return nullptr;
}

class Queue final : public FakeComObject<ID3D12CommandQueue> {
public:
    Queue(StatePtr state, D3D12_COMMAND_LIST_TYPE type) : state_(std::move(state)), type_(type) {}

    // Queues a copy of each command, so the caller may reset the list and record again before the
    // work runs. The queues share one pending sequence, so work on different queues runs in the
    // order it was submitted.
    void STDMETHODCALLTYPE ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) override {
        state_->enter("ID3D12CommandQueue::ExecuteCommandLists");
        std::lock_guard lock(state_->mutex);
        if (state_->removed) return;
        // Removal happens in place of the execution: none of this call's lists are queued. Armed
        // with 0 the next call removes the device; armed with 2, two calls pass and the third
        // does. The count moves only while armed and is not reset by arming again.
        if (state_->remove_at && state_->executions++ == *state_->remove_at) return state_->remove_device();
        for (UINT i = 0; i < count; ++i) {
            Recording* recording = recording_of(lists[i]);
            // Lists that are still open, spoilt, or of another type than the queue are passed
            // over, and the others in the same call still run.
            if (recording == nullptr || !recording->closed() || lists[i]->GetType() != type_) continue;
            for (const auto& command : recording->commands()) state_->pending.push_back(command);
        }
        if (state_->timing == FenceTiming::OnTime) state_->run_pending();
    }
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence* fence, UINT64 value) override {
        if (auto hr = state_->enter("ID3D12CommandQueue::Signal")) return *hr;
        std::lock_guard lock(state_->mutex);
        if (state_->removed) return DXGI_ERROR_DEVICE_REMOVED;
        auto* target = dynamic_cast<EngineFence*>(fence);
        if (target == nullptr) return E_INVALIDARG;
        // The signal takes its place behind the work submitted before it, so the fence reaches the
        // value only after that work has run. The reference keeps the fence alive until then.
        state_->pending.push_back([f = ComPtr<ID3D12Fence>::retain(fence), value] {
            dynamic_cast<EngineFence*>(f.get())->complete(value);
        });
        if (state_->timing == FenceTiming::OnTime) state_->run_pending();
        return S_OK;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D12CommandQueue; }
    StatePtr state_;
    D3D12_COMMAND_LIST_TYPE type_;
};

class VideoDevice final : public FakeComObject<ID3D12VideoDevice3> {
public:
    explicit VideoDevice(StatePtr state) : state_(std::move(state)) {}

    // Whether a codec configuration is one the device answered it takes. Under the state's lock.
    bool config_taken(std::uint32_t codec, const D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION& c) const {
        const VideoEncodeCaps& caps = state_->caps;
        if (codec == 1) {
            if (c.DataSize != sizeof(D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC) || c.pHEVCConfig == nullptr) return false;
            const auto& h = *c.pHEVCConfig;
            return hevc_sizes_taken(caps, h.MinLumaCodingUnitSize, h.MaxLumaCodingUnitSize, h.MinLumaTransformUnitSize,
                                    h.MaxLumaTransformUnitSize, h.max_transform_hierarchy_depth_inter,
                                    h.max_transform_hierarchy_depth_intra) &&
                   hevc_flags_taken(caps, static_cast<std::uint32_t>(h.ConfigurationFlags));
        }
        if (codec == 2) {
            // The pointer is tested through the H.264 member, which shares its storage with the
            // other codecs' pointers in the union.
            if (c.DataSize != sizeof(platform::d3d12_av1::CodecConfiguration) || c.pH264Config == nullptr) return false;
            const auto& a = *reinterpret_cast<const platform::d3d12_av1::CodecConfiguration*>(c.pH264Config);
            // OrderHintBitsMinus1 is the sequence header's order_hint_bits_minus_1, an f(3) (AV1
            // bitstream syntax, sequence_header_obu()).
            return av1_features_taken(caps, a.FeatureFlags) && a.OrderHintBitsMinus1 <= 7;
        }
        return true;
    }
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE_VIDEO feature, void* data, UINT size) override {
        if (auto hr = state_->enter("ID3D12VideoDevice::CheckFeatureSupport")) return *hr;
        if (data == nullptr) return E_INVALIDARG;
        std::lock_guard lock(state_->mutex);
        const VideoEncodeCaps& caps = state_->caps;
        switch (feature) {
        case D3D12_FEATURE_VIDEO_ENCODER_CODEC: {
            // Each query first checks that the size matches its structure, since a mismatch would
            // mean writing through the wrong layout.
            if (size != sizeof(D3D12_FEATURE_DATA_VIDEO_ENCODER_CODEC)) return E_INVALIDARG;
            auto* codec = static_cast<D3D12_FEATURE_DATA_VIDEO_ENCODER_CODEC*>(data);
            codec->IsSupported = static_cast<std::uint32_t>(codec->Codec) <= 2 ? TRUE : FALSE;
            return S_OK;
        }
        case D3D12_FEATURE_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT: {
            // HEVC: the asked sizes are inputs, IsSupported the answer; AV1: the limits are outputs.
            if (size != sizeof(D3D12_FEATURE_DATA_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT)) return E_INVALIDARG;
            auto* q = static_cast<D3D12_FEATURE_DATA_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT*>(data);
            // Set before the codec is looked at, so a query refused for the wrong limits size has
            // already been answered as unsupported.
            q->IsSupported = FALSE;
            const auto codec = static_cast<std::uint32_t>(q->Codec);
            if (codec == 1) {
                if (q->CodecSupportLimits.DataSize != sizeof(D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC)) {
                    return E_INVALIDARG;
                }
                auto& h = *q->CodecSupportLimits.pHEVCSupport;
                // Only the sizes and depths are judged. The flags are written afterwards as
                // output, also when the sizes are refused, so a caller has to read IsSupported
                // first.
                q->IsSupported = hevc_sizes_taken(caps, h.MinLumaCodingUnitSize, h.MaxLumaCodingUnitSize,
                                                  h.MinLumaTransformUnitSize, h.MaxLumaTransformUnitSize,
                                                  h.max_transform_hierarchy_depth_inter, h.max_transform_hierarchy_depth_intra);
                // SupportFlags is the answer's part: what the configuration may or must enable.
                h.SupportFlags = static_cast<D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAGS>(caps.hevc_support_flags);
            } else if (codec == 2) {
                if (q->CodecSupportLimits.DataSize != sizeof(platform::d3d12_av1::CodecConfigurationSupport)) return E_INVALIDARG;
                auto* a = reinterpret_cast<platform::d3d12_av1::CodecConfigurationSupport*>(q->CodecSupportLimits.pH264Support);
                *a = {};
                a->SupportedFeatureFlags = caps.av1_supported_features | caps.av1_required_features;
                a->RequiredFeatureFlags = caps.av1_required_features;
                // The driver may settle the quantiser, loop filter, CDEF and their deltas itself.
                a->PostEncodeValuesFlags = 0x1F;
                // One mask of transform modes for each of the four frame types; check_av1 later
                // holds frames to the same masks.
                for (std::size_t t = 0; t < 4; ++t) a->SupportedTxModes[t] = caps.av1_tx_modes[t];
                q->IsSupported = TRUE;
            } else {
                q->IsSupported = codec == 0 ? TRUE : FALSE;
            }
            return S_OK;
        }
        case D3D12_FEATURE_VIDEO_ENCODER_SUPPORT: {
            // The resolution-dependent limits are written for every resolution asked, into the
            // caller's array (D3D12_FEATURE_DATA_VIDEO_ENCODER_SUPPORT: pResolutionDependentSupport).
            if (size != sizeof(D3D12_FEATURE_DATA_VIDEO_ENCODER_SUPPORT)) return E_INVALIDARG;
            auto* q = static_cast<D3D12_FEATURE_DATA_VIDEO_ENCODER_SUPPORT*>(data);
            if (q->ResolutionsListCount == 0 || q->pResolutionList == nullptr || q->pResolutionDependentSupport == nullptr) {
                return E_INVALIDARG;
            }
            for (UINT i = 0; i < q->ResolutionsListCount; ++i) q->pResolutionDependentSupport[i] = {1, 0, 16, 16};
            std::uint32_t flags = D3D12_VIDEO_ENCODER_SUPPORT_FLAG_GENERAL_SUPPORT_OK;
            if (caps.readable_reconstructed_pictures) flags |= platform::d3d12_av1::kReadableReconstructedPictures;
            // The call still succeeds for a configuration the device does not take. The refusal
            // lies in support flags of 0 and in the validation flag, so a caller that looks only
            // at the HRESULT would miss it. ValidationFlags is not written when the configuration
            // is accepted.
            if (!config_taken(static_cast<std::uint32_t>(q->Codec), q->CodecConfiguration)) {
                flags = 0;
                q->ValidationFlags = D3D12_VIDEO_ENCODER_VALIDATION_FLAG_CODEC_CONFIGURATION_NOT_SUPPORTED;
            }
            q->SupportFlags = static_cast<D3D12_VIDEO_ENCODER_SUPPORT_FLAGS>(flags);
            return S_OK;
        }
        case D3D12_FEATURE_VIDEO_ENCODER_RESOURCE_REQUIREMENTS: {
            if (size != sizeof(D3D12_FEATURE_DATA_VIDEO_ENCODER_RESOURCE_REQUIREMENTS)) return E_INVALIDARG;
            auto* q = static_cast<D3D12_FEATURE_DATA_VIDEO_ENCODER_RESOURCE_REQUIREMENTS*>(data);
            q->IsSupported = TRUE;
            // check_resources enforces these same three figures on each frame, so a caller that
            // sizes and aligns its buffers by them passes.
            q->CompressedBitstreamBufferAccessAlignment = caps.bitstream_alignment;
            q->EncoderMetadataBufferAccessAlignment = caps.metadata_alignment;
            q->MaxEncoderOutputMetadataBufferSize = caps.metadata_buffer_size;
            return S_OK;
        }
        default:
            return E_INVALIDARG;
        }
    }
    HRESULT STDMETHODCALLTYPE CreateVideoEncoder(const D3D12_VIDEO_ENCODER_DESC* desc, REFIID riid,
                                                 void** encoder) override {
        if (auto hr = state_->enter("ID3D12VideoDevice3::CreateVideoEncoder")) return *hr;
        if (desc == nullptr || encoder == nullptr || desc->InputFormat != DXGI_FORMAT_NV12) return E_INVALIDARG;
        std::lock_guard lock(state_->mutex);
        VideoEncoderConfig config;
        config.codec = static_cast<std::uint32_t>(desc->EncodeCodec);
        // Also guards the reads below: once it has passed, the HEVC or AV1 pointer is known to be
        // present and its structure of the right size. A refusal is noted as a violation as well
        // as returned, so a test sees it even if the caller falls back quietly.
        if (!config_taken(config.codec, desc->CodecConfiguration)) {
            state_->violations.push_back("codec configuration outside the device's support");
            return E_INVALIDARG;
        }
        if (config.codec == 1) config.hevc = *desc->CodecConfiguration.pHEVCConfig;
        if (config.codec == 2) {
            const auto& a = *reinterpret_cast<const platform::d3d12_av1::CodecConfiguration*>(desc->CodecConfiguration.pH264Config);
            config.av1_features = a.FeatureFlags;
            config.av1_order_hint_bits_minus1 = a.OrderHintBitsMinus1;
        }
        state_->encoder_configs.push_back(config);
        return hand_out(new VideoEncoderObject(config), riid, encoder);
    }
    HRESULT STDMETHODCALLTYPE CreateVideoEncoderHeap(const D3D12_VIDEO_ENCODER_HEAP_DESC* desc, REFIID riid,
                                                     void** heap) override {
        if (auto hr = state_->enter("ID3D12VideoDevice3::CreateVideoEncoderHeap")) return *hr;
        // The resolutions themselves are not examined; the list only has to have an entry.
        if (desc == nullptr || heap == nullptr || desc->ResolutionsListCount == 0) return E_INVALIDARG;
        return hand_out(new VideoEncoderHeapObject(), riid, heap);
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D12VideoDevice || riid == IID_ID3D12VideoDevice3; }
    StatePtr state_;
};

}  // namespace

// Installs the event functions that fences and waits rely on. The closures hold the state by
// shared_ptr, so it stays valid for as long as a hook can be called.
FakeD3d12Engine::FakeD3d12Engine(std::shared_ptr<CallLog> log) : state_(std::make_shared<State>()) {
    state_->log = std::move(log);
    StatePtr state = state_;
    // Must be read before the hook below replaces it, or closing a foreign handle would call this
    // same hook without end.
    auto previous_close = platform::win32::with_registry([](Registry& r) { return r.close_handle; });
    hooks_.set<&Registry::create_event>([state](BOOL manual, BOOL initial) -> HANDLE {
        state->enter("CreateEventW");
        std::lock_guard lock(state->mutex);
        // Handles count upwards and are not used again, so a closed event's handle stays unknown.
        const std::uintptr_t value = state->next_event++;
        state->events[value] = State::Event{initial != 0, manual != 0};
        return reinterpret_cast<HANDLE>(value);
    });
    hooks_.set<&Registry::set_event>([state](HANDLE event) -> BOOL {
        std::lock_guard lock(state->mutex);
        state->set_event(event);
        return 1;
    });
    // Never really blocks and ignores the timeout. With Late timing the waiting thread itself runs
    // the queued work, in order, until the event is set.
    hooks_.set<&Registry::wait_for_single_object>([state](HANDLE handle, DWORD) -> DWORD {
        state->enter("WaitForSingleObject");
        std::lock_guard lock(state->mutex);
        const auto key = reinterpret_cast<std::uintptr_t>(handle);
        if (state->events.find(key) == state->events.end()) return WAIT_FAILED;
        if (!state->events[key].set && state->timing == FenceTiming::Late) state->run_until_set(key);
        State::Event& event = state->events[key];
        // Nothing left to run can set the event, so a real wait would hang. It is counted and
        // answered as a failure, which lets the test go on and report it.
        if (!event.set) {
            ++state->hung_waits;
            return WAIT_FAILED;
        }
        // An auto-reset event is used up by the one wait it releases; a manual one stays set for
        // later waits.
        if (!event.manual) event.set = false;
        return WAIT_OBJECT_0;
    });
    hooks_.set<&Registry::close_handle>([state, previous_close](HANDLE handle) -> BOOL {
        {
            // The inner scope gives the lock back before the previous hook is called, so foreign
            // code does not run under this mutex. Only the engine's own events are logged here.
            std::lock_guard lock(state->mutex);
            if (state->events.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1) {
                state->enter("CloseHandle");
                return 1;
            }
        }
        return previous_close ? previous_close(handle) : 1;
    });
}

// Work the GPU never ran holds its objects, which hold the state: dropping it ends the cycle.
FakeD3d12Engine::~FakeD3d12Engine() {
    // Declared before the lock, so it is destroyed after the mutex has been released. The closures
    // then drop their objects while state_ still keeps the state alive for the destructors that
    // lock it.
    std::vector<std::function<void()>> never_ran;
    std::lock_guard lock(state_->mutex);
    never_ran.swap(state_->pending);
}

void FakeD3d12Engine::set_fence_timing(FenceTiming timing) {
    std::lock_guard lock(state_->mutex);
    state_->timing = timing;
}

// Counts from 0, in calls made after arming: 0 removes the device at the very next execution.
void FakeD3d12Engine::remove_device_at_execute(int n) {
    std::lock_guard lock(state_->mutex);
    state_->remove_at = n;
}

// While false, query_device offers no video interface and create_command_list refuses video-encode
// lists.
void FakeD3d12Engine::set_video(bool answers) {
    std::lock_guard lock(state_->mutex);
    state_->video = answers;
}

void FakeD3d12Engine::set_script(Script script) {
    std::lock_guard lock(state_->mutex);
    state_->script = std::move(script);
}

// Affects later checks and queries. Frames already recorded keep the verdict they were given under
// the old limits.
void FakeD3d12Engine::set_video_caps(const VideoEncodeCaps& caps) {
    std::lock_guard lock(state_->mutex);
    state_->caps = caps;
}

// Returned as a copy, so the caller can inspect it without holding the lock while work goes on.
std::vector<std::string> FakeD3d12Engine::violations() const {
    std::lock_guard lock(state_->mutex);
    return state_->violations;
}

std::vector<VideoEncoderConfig> FakeD3d12Engine::encoder_configs() const {
    std::lock_guard lock(state_->mutex);
    return state_->encoder_configs;
}

std::vector<EncodedFrameRecord> FakeD3d12Engine::frames() const {
    std::lock_guard lock(state_->mutex);
    return state_->frames;
}

int FakeD3d12Engine::hung_waits() const {
    std::lock_guard lock(state_->mutex);
    return state_->hung_waits;
}

// Counts events made by the CreateEventW hook and not yet closed, so a value above 0 at the end of
// a test shows a leaked handle.
int FakeD3d12Engine::open_events() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->events.size());
}

// Counts subresources rather than resources: a texture with two planes away from COMMON adds 2.
// Destroyed resources have taken their entries with them.
int FakeD3d12Engine::resources_in_use() const {  // of the resources alive
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(std::count_if(state_->states.begin(), state_->states.end(),
                                          [](const auto& s) { return s.second != D3D12_RESOURCE_STATE_COMMON; }));
}

int FakeD3d12Engine::barrier_mismatches() const {
    std::lock_guard lock(state_->mutex);
    return state_->barrier_mismatches;
}

HRESULT FakeD3d12Engine::create_command_queue(const D3D12_COMMAND_QUEUE_DESC& desc, REFIID riid, void** queue) {
    return hand_out(new Queue(state_, desc.Type), riid, queue);
}

HRESULT FakeD3d12Engine::create_command_allocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** allocator) {
    return hand_out(new Allocator(state_, type), riid, allocator);
}

HRESULT FakeD3d12Engine::create_command_list(D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                             REFIID riid, void** list) {
    auto* made_by = dynamic_cast<Allocator*>(allocator);
    // The allocator must come from this engine and match the type. A null or foreign one fails the
    // cast and is refused the same way.
    if (made_by == nullptr || made_by->type() != type) return E_INVALIDARG;
    if (type == D3D12_COMMAND_LIST_TYPE_VIDEO_ENCODE) {
        // Held while the list is built, although its constructor locks the same mutex in reset;
        // this works because the mutex is recursive.
        std::lock_guard lock(state_->mutex);
        if (!state_->video) return E_INVALIDARG;
        return hand_out(new VideoEncodeList(state_), riid, list);
    }
    return hand_out(new GraphicsList(state_, type), riid, list);
}

HRESULT FakeD3d12Engine::create_fence(UINT64 initial, REFIID riid, void** fence) {
    return hand_out(new EngineFence(state_, initial), riid, fence);
}

HRESULT FakeD3d12Engine::create_resource(const D3D12_HEAP_PROPERTIES& heap, const D3D12_RESOURCE_DESC& desc,
                                         REFIID riid, void** resource) {
    // Two kinds of resource are taken: buffers, and NV12 textures with even sides, since the
    // chroma plane has half the width and half the height.
    const bool buffer = desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER;
    const bool nv12 = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D && desc.Format == DXGI_FORMAT_NV12 &&
                      desc.Width % 2 == 0 && desc.Height % 2 == 0;
    // Buffers live in any heap; textures only in the default one (D3D12_HEAP_TYPE documentation).
    if ((!buffer && !nv12) || (!buffer && heap.Type != D3D12_HEAP_TYPE_DEFAULT)) return E_INVALIDARG;
    // The width limit is 64 << 20, or 67108864, which for a buffer means 64 MiB. Zero sizes are
    // turned away here too, before memory is reserved.
    if (desc.Width == 0 || desc.Height == 0 || desc.Width > (std::uint64_t{64} << 20)) return E_OUTOFMEMORY;
    // A custom heap the CPU reads says how (D3D12_HEAP_PROPERTIES documentation).
    if (heap.Type == D3D12_HEAP_TYPE_CUSTOM &&
        (heap.CPUPageProperty == D3D12_CPU_PAGE_PROPERTY_UNKNOWN || heap.MemoryPoolPreference == D3D12_MEMORY_POOL_UNKNOWN)) {
        return E_INVALIDARG;
    }
    // Reference-only textures are made unreadable by shaders too, as every public user of the flag
    // makes them (Mesa's and GStreamer's Direct3D 12 encoders pair it with DENY_SHADER_RESOURCE).
    if ((desc.Flags & D3D12_RESOURCE_FLAG_VIDEO_ENCODE_REFERENCE_ONLY) != 0 &&
        (desc.Flags & D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE) == 0) {
        std::lock_guard lock(state_->mutex);
        state_->violations.push_back("VIDEO_ENCODE_REFERENCE_ONLY without DENY_SHADER_RESOURCE");
        return E_INVALIDARG;
    }
    auto* made = new EngineResource(state_, heap.Type, desc);
    // Registered before the hand-over: if the interface is refused, hand_out destroys the
    // resource, and its destructor takes the entry out again. Done afterwards, it could leave a
    // dangling address in the set.
    if (heap.Type == D3D12_HEAP_TYPE_UPLOAD || heap.Type == D3D12_HEAP_TYPE_READBACK) {
        std::lock_guard lock(state_->mutex);
        state_->fixed_state.insert(made);
    }
    return hand_out(made, riid, resource);
}

HRESULT FakeD3d12Engine::query_device(REFIID riid, void** object) {
    std::lock_guard lock(state_->mutex);
    // Both conditions lead to the same answer, so a caller cannot tell a missing encoder from an
    // unknown interface. The output is set to null so that it never holds a stale pointer.
    if (!state_->video || (riid != IID_ID3D12VideoDevice && riid != IID_ID3D12VideoDevice3)) {
        *object = nullptr;
        return E_NOINTERFACE;  // wine 8.0's answer, and a machine without video encoding
    }
    return hand_out(new VideoDevice(state_), riid, object);
}

}  // namespace tavrinel::fakes
