/*
 * Puts the caller's Direct3D 11 pictures into textures of its own, so the encoder reads those and
 * not the caller's. copy_in checks the texture, picks a pool slot, then copies or converts into it
 * and marks it with the picture's time; picture_out and all_out clear those marks so that slots
 * can be used again. Whether a converter exists is settled once in open and decides the copy path,
 * the bind flags and the views. The work is queued on the device's immediate context and nothing
 * here waits for it.
 */
#include "encoder/gpu_interop/gpu_input_stage.hpp"

#include <algorithm>
#include <utility>

#include "platform/d3d/textures.hpp"

namespace tavrinel::encoder::gpu_interop {

using platform::ComPtr;

namespace {

// The Direct3D 11 video processor set up for one size, BGRA in and NV12 out: full-range RGB in,
// BT.709 studio-range Y'CbCr out, as screen content is encoded.
struct Converter {
    ComPtr<ID3D11VideoDevice> video;
    ComPtr<ID3D11VideoContext> context;
    ComPtr<ID3D11VideoProcessorEnumerator> enumerator;
    ComPtr<ID3D11VideoProcessor> processor;
};

Result<ComPtr<ID3D11VideoProcessorEnumerator>, EncodeError> make_enumerator(ID3D11VideoDevice& video,
                                                                           const GpuInputStage::Shape& shape) {
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC desc{};
    desc.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
    // The sizes are the same on both sides and the rates are both 1/1, so the processor neither
    // scales nor converts the frame rate.
    desc.InputFrameRate = {1, 1};
    desc.InputWidth = shape.width;
    desc.InputHeight = shape.height;
    desc.OutputFrameRate = {1, 1};
    desc.OutputWidth = shape.width;
    desc.OutputHeight = shape.height;
    desc.Usage = D3D11_VIDEO_USAGE_OPTIMAL_SPEED;
    ComPtr<ID3D11VideoProcessorEnumerator> enumerator;
    if (HRESULT hr = video.CreateVideoProcessorEnumerator(&desc, enumerator.put()); FAILED(hr) || !enumerator) {
        // Wine 10's video device answers, but has no video processor.
        constexpr std::string_view kStep = "ID3D11VideoDevice::CreateVideoProcessorEnumerator";
        if (hr == E_NOTIMPL) return Err(EncodeError::unsupported().with_cause(hr, kStep));
        return Err(call_failed(hr, kStep));
    }
    UINT in = 0;
    UINT out = 0;
    constexpr std::string_view kCheck = "ID3D11VideoProcessorEnumerator::CheckVideoProcessorFormat";
    if (HRESULT hr = enumerator->CheckVideoProcessorFormat(shape.frames, &in); FAILED(hr)) return Err(call_failed(hr, kCheck));
    if (HRESULT hr = enumerator->CheckVideoProcessorFormat(shape.encoder, &out); FAILED(hr)) return Err(call_failed(hr, kCheck));
    // Each format needs its own direction: for BGRA frames and an NV12 encoder, BGRA must have the
    // input bit and NV12 the output bit.
    if ((in & D3D11_VIDEO_PROCESSOR_FORMAT_SUPPORT_INPUT) == 0 || (out & D3D11_VIDEO_PROCESSOR_FORMAT_SUPPORT_OUTPUT) == 0) {
        return Err(EncodeError::unsupported().at(kCheck));
    }
    return enumerator;
}

Result<Converter, EncodeError> make_converter(ID3D11Device& device, const GpuInputStage::Shape& shape) {
    Converter c;
    // A device without video support (no video processor in the driver) cannot convert.
    if (HRESULT hr = device.QueryInterface(IID_ID3D11VideoDevice, c.video.put_void()); FAILED(hr) || !c.video) {
        return Err(EncodeError::unsupported().with_cause(FAILED(hr) ? hr : E_NOINTERFACE, "QueryInterface(ID3D11VideoDevice)"));
    }
    ComPtr<ID3D11DeviceContext> immediate;
    device.GetImmediateContext(immediate.put());
    if (!immediate || !(c.context = immediate.query<ID3D11VideoContext>(IID_ID3D11VideoContext))) {
        return Err(EncodeError::unsupported().with_cause(E_NOINTERFACE, "QueryInterface(ID3D11VideoContext)"));
    }
    auto enumerator = make_enumerator(*c.video.get(), shape);
    if (!enumerator.ok()) return Err(enumerator.error());
    c.enumerator = std::move(enumerator).value();
    if (HRESULT hr = c.video->CreateVideoProcessor(c.enumerator.get(), 0, c.processor.put()); FAILED(hr) || !c.processor) {
        return Err(call_failed(hr, "ID3D11VideoDevice::CreateVideoProcessor"));
    }
    // Set once, as the processor keeps it for later blits. Stream 0 is the one convert feeds; with
    // these ranges, RGB black 0 becomes luma 16 and white 255 becomes 235.
    D3D11_VIDEO_PROCESSOR_COLOR_SPACE in{};
    in.RGB_Range = 0;
    D3D11_VIDEO_PROCESSOR_COLOR_SPACE out{};
    out.YCbCr_Matrix = 1;
    out.Nominal_Range = D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_16_235;
    c.context->VideoProcessorSetStreamColorSpace(c.processor.get(), 0, &in);
    c.context->VideoProcessorSetOutputColorSpace(c.processor.get(), &out);
    return c;
}

}  // namespace

struct GpuInputStage::State {
    struct Slot {
        ComPtr<ID3D11Texture2D> texture;
        ComPtr<ID3D11VideoProcessorOutputView> view;  // converting only
        // Empty when the slot is free; an optional is needed since any number, 0 included, can be
        // a picture's time.
        std::optional<std::int64_t> held;              // the time of the picture the encoder holds
        std::uint64_t order = 0;                       // when it was last written
    };

    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    Shape shape;
    // Empty when the frames already have the encoder's format and a plain copy is enough.
    std::optional<Converter> converter;
    std::vector<Slot> pool;
    std::uint64_t written = 0;

    Status<EncodeError> check(ID3D11Texture2D* texture, std::uint32_t subresource) const;
    Result<Slot*, EncodeError> free_slot();
    Status<EncodeError> convert(ID3D11Texture2D* texture, std::uint32_t subresource, Slot& slot);
};

// The texture must be one the encoder can read as its input type says: on its device, of its
// size and of the frames' format; only the first mip level of a slice has that size.
Status<EncodeError> GpuInputStage::State::check(ID3D11Texture2D* texture, std::uint32_t subresource) const {
    if (texture == nullptr) return Err(EncodeError::invalid_input());
    ComPtr<ID3D11Device> owner;
    texture->GetDevice(owner.put());
    if (owner.get() != device.get()) return Err(EncodeError::invalid_input().at("texture of another device"));
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    if (desc.Width != shape.width || desc.Height != shape.height) return Err(EncodeError::invalid_input().at("texture size"));
    if (desc.Format != shape.frames) return Err(EncodeError::invalid_input().at("texture format"));
    // Subresources are numbered mip + slice * mips. With 3 mips and 2 slices, 0 and 3 pass, 4 is a
    // smaller mip and 6 lies past the last slice.
    const std::uint32_t mips = std::max<UINT>(desc.MipLevels, 1);
    if (subresource % mips != 0 || subresource / mips >= std::max<UINT>(desc.ArraySize, 1)) {
        return Err(EncodeError::invalid_input().at("texture subresource"));
    }
    return {};
}

// A texture the encoder holds no picture in; a new one while the pool is below its bound; else the
// one written longest ago.
Result<GpuInputStage::State::Slot*, EncodeError> GpuInputStage::State::free_slot() {
    // The first free slot wins, so the pool grows only when every texture in it is held.
    for (Slot& slot : pool) {
        if (!slot.held) return &slot;
    }
    if (pool.size() >= kMaxPool) {
        // Every slot is held here, so with orders 7, 5 and 6 the one with 5 is written over.
        // copy_in replaces its mark, after which picture_out no longer finds the old time in this
        // slot.
        return &*std::min_element(pool.begin(), pool.end(), [](const Slot& a, const Slot& b) { return a.order < b.order; });
    }
    // Bound as the capture textures are, which encoders read; the video processor writes through
    // a render-target view instead.
    D3D11_TEXTURE2D_DESC desc = platform::d3d::bgra_texture_desc(shape.width, shape.height);
    desc.Format = shape.encoder;
    if (converter) desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    Slot slot;
    if (HRESULT hr = device->CreateTexture2D(&desc, nullptr, slot.texture.put()); FAILED(hr) || !slot.texture) {
        return Err(platform::to_family_error<EncodeError>(hr, "ID3D11Device::CreateTexture2D", *device.get()));
    }
    if (converter) {
        D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC view{};
        view.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
        view.Texture2D.MipSlice = 0;
        if (HRESULT hr = converter->video->CreateVideoProcessorOutputView(slot.texture.get(), converter->enumerator.get(),
                                                                          &view, slot.view.put());
            FAILED(hr) || !slot.view) {
            return Err(call_failed(hr, "ID3D11VideoDevice::CreateVideoProcessorOutputView"));
        }
    }
    // Added only once complete, so a failed call above leaves the pool unchanged. Growing the
    // vector may move its slots, so the returned pointer holds until the next slot is added.
    pool.push_back(std::move(slot));
    return &pool.back();
}

Status<EncodeError> GpuInputStage::State::convert(ID3D11Texture2D* texture, std::uint32_t subresource, Slot& slot) {
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC view_desc{};
    // 0 means the view takes the texture's own format.
    view_desc.FourCC = 0;
    view_desc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
    view_desc.Texture2D.MipSlice = 0;
    // check has already refused every subresource but the first mip of a slice, so the division is
    // exact: subresource 6 with 3 mips is slice 2.
    view_desc.Texture2D.ArraySlice = subresource / std::max<UINT>(desc.MipLevels, 1);
    ComPtr<ID3D11VideoProcessorInputView> input;
    if (HRESULT hr = converter->video->CreateVideoProcessorInputView(texture, converter->enumerator.get(), &view_desc,
                                                                    input.put());
        FAILED(hr) || !input) {
        return Err(call_failed(hr, "ID3D11VideoDevice::CreateVideoProcessorInputView"));
    }
    D3D11_VIDEO_PROCESSOR_STREAM stream{};
    stream.Enable = TRUE;
    stream.pInputSurface = input.get();
    if (HRESULT hr = converter->context->VideoProcessorBlt(converter->processor.get(), slot.view.get(), 0, 1, &stream);
        FAILED(hr)) {
        return Err(platform::to_family_error<EncodeError>(hr, "ID3D11VideoContext::VideoProcessorBlt", *device.get()));
    }
    return {};
}

Result<GpuInputStage, EncodeError> GpuInputStage::open(ComPtr<ID3D11Device> device, Shape shape) {
    if (!device || shape.width == 0 || shape.height == 0) return Err(EncodeError::invalid_input());
    const bool known = [](DXGI_FORMAT f) { return f == DXGI_FORMAT_B8G8R8A8_UNORM || f == DXGI_FORMAT_NV12; }(shape.frames);
    // BGRA to BGRA and NV12 to NV12 are copied, BGRA to NV12 is converted; NV12 to BGRA is
    // refused, as are frames of another format.
    if (!known || (shape.encoder != shape.frames && shape.encoder != DXGI_FORMAT_NV12)) {
        return Err(EncodeError::unsupported());
    }
    auto state = std::make_unique<State>();
    state->device = std::move(device);
    state->shape = shape;
    state->device->GetImmediateContext(state->context.put());
    if (!state->context) return Err(EncodeError::backend_failure().at("ID3D11Device::GetImmediateContext"));
    // Built at open so that a device without a video processor is refused here and not at the
    // first picture.
    if (shape.frames != shape.encoder) {
        auto converter = make_converter(*state->device.get(), shape);
        if (!converter.ok()) return Err(converter.error());
        state->converter = std::move(converter).value();
    }
    return GpuInputStage(std::move(state));
}

GpuInputStage::GpuInputStage(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is complete, as unique_ptr needs the full type to delete it. A
// moved-from stage has no state and may only be assigned to or destroyed.
GpuInputStage::GpuInputStage(GpuInputStage&&) noexcept = default;
GpuInputStage& GpuInputStage::operator=(GpuInputStage&&) noexcept = default;
GpuInputStage::~GpuInputStage() = default;

Result<ID3D11Texture2D*, EncodeError> GpuInputStage::copy_in(ID3D11Texture2D* texture, std::uint32_t subresource,
                                                             std::int64_t time) {
    State& s = *state_;
    if (auto checked = s.check(texture, subresource); !checked.ok()) return Err(checked.error());
    auto slot = s.free_slot();
    if (!slot.ok()) return Err(slot.error());
    State::Slot& target = *slot.value();
    if (s.converter) {
        if (auto converted = s.convert(texture, subresource, target); !converted.ok()) return Err(converted.error());
    } else {
        s.context->CopySubresourceRegion(target.texture.get(), 0, 0, 0, 0, texture, subresource, nullptr);
    }
    // Marked only after the work was issued without an error: a failed conversion leaves a free
    // slot free.
    target.held = time;
    target.order = ++s.written;
    // The pool keeps the reference and drops no slot while the stage lives, so the caller only
    // borrows this pointer.
    return target.texture.get();
}

void GpuInputStage::picture_out(std::int64_t time) {
    State::Slot* oldest = nullptr;
    for (State::Slot& slot : state_->pool) {
        // Times may repeat. If two slots hold time 40 with orders 3 and 8, the first call frees
        // order 3 and the second frees order 8; a time no slot holds changes nothing. An empty
        // mark equals no time.
        if (slot.held == time && (oldest == nullptr || slot.order < oldest->order)) oldest = &slot;
    }
    if (oldest != nullptr) oldest->held.reset();
}

// Only the marks go; the textures stay in the pool for the next pictures.
void GpuInputStage::all_out() {
    for (State::Slot& slot : state_->pool) slot.held.reset();
}

// Counts held and free textures alike; it starts at 0, grows as copy_in needs slots and stops at
// kMaxPool.
std::size_t GpuInputStage::pool_size() const { return state_->pool.size(); }

}  // namespace tavrinel::encoder::gpu_interop
