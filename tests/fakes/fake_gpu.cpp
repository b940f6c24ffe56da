#include "fakes/fake_gpu.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "fakes/fake_com_object.hpp"
#include "platform/d3d/textures.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::fakes {

using platform::ComPtr;
using platform::win32::Registry;

namespace {

// The memory behind a texture, shared by every texture opened on it through a handle.
struct Surface {
    D3D11_TEXTURE2D_DESC desc{};
    std::vector<std::uint8_t> bytes;
};

struct SharedHandle {
    std::shared_ptr<Surface> surface;
    LUID luid{};
    bool open = true;
};

bool same_luid(const LUID& a, const LUID& b) { return a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

// Bytes per pixel of the formats whose rows copy pixel by pixel here; 0 for others.
UINT pixel_bytes(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM ? 4 : 0;
}

std::size_t surface_bytes(const D3D11_TEXTURE2D_DESC& d) {
    const std::size_t pixels = std::size_t{d.Width} * d.Height * std::max<UINT>(d.ArraySize, 1);
    if (d.Format == DXGI_FORMAT_NV12) return pixels + pixels / 2;
    return pixels * pixel_bytes(d.Format);
}

std::size_t slice_bytes(const D3D11_TEXTURE2D_DESC& d) {
    return surface_bytes(d) / std::max<UINT>(d.ArraySize, 1);
}

// The row alignment of a mapped texture: what desktop drivers commonly give.
constexpr UINT kMapRowAlignment = 256;

// No test texture needs more; a larger one is refused as the driver refuses what it cannot hold.
constexpr std::size_t kMaxSurfaceBytes = std::size_t{256} << 20;

std::shared_ptr<Surface> make_surface(const D3D11_TEXTURE2D_DESC& desc) {
    auto surface = std::make_shared<Surface>();
    surface->desc = desc;
    surface->bytes.resize(surface_bytes(desc));
    return surface;
}

}  // namespace

struct FakeGpu::State {
    std::shared_ptr<CallLog> log;
    std::optional<HRESULT> enter(const std::string& call) { return log->enter(call); }

    mutable std::mutex mutex;  // over what follows
    std::vector<FakeGpuAdapter> adapters;
    bool debug_layer = false;
    Outputs outputs;
    std::vector<ResourceRequest> resources;
    std::vector<GpuDeviceRequest> devices;
    std::map<std::uintptr_t, SharedHandle> handles;
    std::uintptr_t next_handle = 0x100;
    int live_textures = 0;
    int bad_copies = 0;
    std::optional<int> query_polls = 0;  // GetData polls before an event query completes; none: never
    bool remove_on_copy = false;
    bool removed = false;  // the Direct3D 11 devices were removed

    LUID luid_of(std::optional<std::size_t> adapter) const {
        std::lock_guard lock(mutex);
        return adapter && *adapter < adapters.size() ? adapters[*adapter].luid : LUID{0, 0};
    }
    void count_bad_copy() {
        std::lock_guard lock(mutex);
        ++bad_copies;
    }
};

namespace {

using State = FakeGpu::State;
using StatePtr = std::shared_ptr<State>;

template <class Object, class Interface>
HRESULT hand_out(Object* made, REFIID riid, Interface** out) {
    const HRESULT hr = made->QueryInterface(riid, reinterpret_cast<void**>(out));
    made->Release();
    return hr;
}

// ---- Textures ----

LUID luid_of_device(ID3D11Device* device);

class FakeTexture final : public FakeComObject<ID3D11Texture2D>, public IDXGIResource1 {
public:
    FakeTexture(StatePtr state, ID3D11Device* device, std::shared_ptr<Surface> surface, bool counted)
        : state_(std::move(state)),
          device_(ComPtr<ID3D11Device>::retain(device)),
          surface_(std::move(surface)),
          counted_(counted) {
        if (counted_) {
            std::lock_guard lock(state_->mutex);
            ++state_->live_textures;
        }
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object != nullptr && (riid == IID_IDXGIResource || riid == IID_IDXGIResource1)) {
            *object = static_cast<IDXGIResource1*>(this);
            AddRef();
            return S_OK;
        }
        return FakeComObject<ID3D11Texture2D>::QueryInterface(riid, object);
    }
    // Only a texture made with D3D11_RESOURCE_MISC_SHARED_NTHANDLE has an NT handle
    // (IDXGIResource1::CreateSharedHandle documentation); a name is not needed.
    HRESULT STDMETHODCALLTYPE CreateSharedHandle(const SECURITY_ATTRIBUTES*, DWORD access, LPCWSTR,
                                                 HANDLE* handle) override {
        if (auto hr = state_->enter("IDXGIResource1::CreateSharedHandle")) return *hr;
        if (handle == nullptr) return E_INVALIDARG;
        if ((surface_->desc.MiscFlags & D3D11_RESOURCE_MISC_SHARED_NTHANDLE) == 0 ||
            (access & ~(DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE)) != 0) {
            return E_INVALIDARG;
        }
        std::lock_guard lock(state_->mutex);
        const std::uintptr_t value = state_->next_handle++;
        state_->handles[value] = SharedHandle{surface_, luid_of_device(device_.get()), true};
        *handle = reinterpret_cast<HANDLE>(value);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject<ID3D11Texture2D>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject<ID3D11Texture2D>::Release(); }

    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* desc) override {
        if (desc != nullptr) *desc = surface_->desc;
    }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override { *device = ComPtr<ID3D11Device>(device_).detach(); }

    ID3D11Device* device() const { return device_.get(); }
    Surface& surface() { return *surface_; }
    // The CPU's view while the texture is mapped: rows kMapRowAlignment-aligned.
    std::optional<std::vector<std::uint8_t>>& mapping() { return mapping_; }

private:
    ~FakeTexture() override {
        if (counted_) {
            std::lock_guard lock(state_->mutex);
            --state_->live_textures;
        }
    }
    bool answers(REFIID riid) const override { return riid == IID_ID3D11Texture2D || riid == IID_ID3D11Resource; }

    StatePtr state_;
    ComPtr<ID3D11Device> device_;
    std::shared_ptr<Surface> surface_;
    bool counted_;
    std::optional<std::vector<std::uint8_t>> mapping_;
};

FakeTexture* fake_texture(ID3D11Resource* resource) { return dynamic_cast<FakeTexture*>(resource); }

// ---- The immediate context ----

// An event query: done once the GPU passed it (Direct3D 11 "Queries" documentation).
class FakeQuery final : public FakeComObject<ID3D11Query> {
public:
    FakeQuery(ID3D11Device* device, std::optional<int> polls) : device_(device), polls_left_(polls) {}
    UINT STDMETHODCALLTYPE GetDataSize() override { return sizeof(BOOL); }
    void STDMETHODCALLTYPE GetDesc(D3D11_QUERY_DESC* desc) override { *desc = {D3D11_QUERY_EVENT, 0}; }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override {
        *device = ComPtr<ID3D11Device>::retain(device_).detach();
    }
    // Whether the query completed at this poll; a query that was never ended never does.
    bool poll() {
        if (!ended_ || !polls_left_) return false;
        if (*polls_left_ == 0) return true;
        --*polls_left_;
        return false;
    }
    void end() { ended_ = true; }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D11Query || riid == IID_ID3D11Asynchronous; }
    ID3D11Device* device_;  // the query lives inside its device
    std::optional<int> polls_left_;
    bool ended_ = false;
};

class FakeContext final : public FakeComObject<ID3D11DeviceContext>, public ID3D11VideoContext {
public:
    FakeContext(StatePtr state, bool video) : state_(std::move(state)), video_(video) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object != nullptr && video_ && riid == IID_ID3D11VideoContext) {
            *object = static_cast<ID3D11VideoContext*>(this);
            AddRef();
            return S_OK;
        }
        return FakeComObject<ID3D11DeviceContext>::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject<ID3D11DeviceContext>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject<ID3D11DeviceContext>::Release(); }

    void STDMETHODCALLTYPE VideoProcessorSetOutputColorSpace(ID3D11VideoProcessor* processor,
                                                             const D3D11_VIDEO_PROCESSOR_COLOR_SPACE* space) override;
    void STDMETHODCALLTYPE VideoProcessorSetStreamColorSpace(ID3D11VideoProcessor* processor, UINT stream,
                                                             const D3D11_VIDEO_PROCESSOR_COLOR_SPACE* space) override;
    HRESULT STDMETHODCALLTYPE VideoProcessorBlt(ID3D11VideoProcessor* processor, ID3D11VideoProcessorOutputView* view,
                                                UINT output_frame, UINT stream_count,
                                                const D3D11_VIDEO_PROCESSOR_STREAM* streams) override;

    void STDMETHODCALLTYPE End(ID3D11Asynchronous* async) override {
        state_->enter("ID3D11DeviceContext::End");
        if (auto* query = dynamic_cast<FakeQuery*>(async)) query->end();
    }
    HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous* async, void* data, UINT size, UINT) override {
        if (auto hr = state_->enter("ID3D11DeviceContext::GetData")) return *hr;
        auto* query = dynamic_cast<FakeQuery*>(async);
        if (query == nullptr || (data != nullptr && size != sizeof(BOOL))) return E_INVALIDARG;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->removed) return DXGI_ERROR_DEVICE_REMOVED;
        }
        if (!query->poll()) return S_FALSE;
        if (data != nullptr) *static_cast<BOOL*>(data) = TRUE;
        return S_OK;
    }

    // Copies a box of 4-byte pixels; the whole subresource without a box.
    void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource* destination, UINT destination_subresource, UINT x,
                                                 UINT y, UINT z, ID3D11Resource* source, UINT source_subresource,
                                                 const D3D11_BOX* box) override {
        state_->enter("ID3D11DeviceContext::CopySubresourceRegion");
        FakeTexture* to = fake_texture(destination);
        FakeTexture* from = fake_texture(source);
        if (to == nullptr || from == nullptr || to->device() != from->device()) return state_->count_bad_copy();
        {
            std::lock_guard lock(state_->mutex);
            if (state_->removed) return;
            if (state_->remove_on_copy) {
                state_->removed = true;  // the device goes before the copy lands
                return;
            }
        }
        const D3D11_TEXTURE2D_DESC& t = to->surface().desc;
        const D3D11_TEXTURE2D_DESC& f = from->surface().desc;
        // Without a box the whole subresource goes, of any format, between textures of one size
        // and format (single-level textures: the subresource is the array slice).
        if (box == nullptr && x == 0 && y == 0 && z == 0 && t.Width == f.Width && t.Height == f.Height &&
            t.Format == f.Format && destination_subresource < std::max<UINT>(t.ArraySize, 1) &&
            source_subresource < std::max<UINT>(f.ArraySize, 1)) {
            const std::size_t slice = slice_bytes(f);
            std::copy_n(from->surface().bytes.begin() + static_cast<std::ptrdiff_t>(slice * source_subresource), slice,
                        to->surface().bytes.begin() + static_cast<std::ptrdiff_t>(slice * destination_subresource));
            return;
        }
        const D3D11_BOX b = box != nullptr ? *box : D3D11_BOX{0, 0, 0, f.Width, f.Height, 1};
        const UINT bpp = pixel_bytes(f.Format);
        const bool fits = bpp != 0 && destination_subresource == 0 && source_subresource == 0 && z == 0 &&
                          b.left < b.right && b.top < b.bottom && b.right <= f.Width && b.bottom <= f.Height &&
                          x + (b.right - b.left) <= t.Width && y + (b.bottom - b.top) <= t.Height &&
                          t.Format == f.Format;
        if (!fits) return state_->count_bad_copy();
        const std::size_t row = std::size_t{b.right - b.left} * bpp;
        for (UINT r = 0; r < b.bottom - b.top; ++r) {
            const std::size_t at_from = (std::size_t{b.top + r} * f.Width + b.left) * bpp;
            const std::size_t at_to = (std::size_t{y + r} * t.Width + x) * bpp;
            std::copy_n(from->surface().bytes.begin() + static_cast<std::ptrdiff_t>(at_from), row,
                        to->surface().bytes.begin() + static_cast<std::ptrdiff_t>(at_to));
        }
    }
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override {
        state_->enter("ID3D11DeviceContext::CopyResource");
        FakeTexture* to = fake_texture(destination);
        FakeTexture* from = fake_texture(source);
        if (to == nullptr || from == nullptr || to == from || to->device() != from->device()) {
            return state_->count_bad_copy();
        }
        const D3D11_TEXTURE2D_DESC& t = to->surface().desc;
        const D3D11_TEXTURE2D_DESC& f = from->surface().desc;
        if (t.Width != f.Width || t.Height != f.Height || t.Format != f.Format) return state_->count_bad_copy();
        to->surface().bytes = from->surface().bytes;
    }
    // ID3D11DeviceContext::Map documentation: only a resource with CPU access maps (a default-usage
    // texture answers E_INVALIDARG), for the access it was made with, one mapping at a time. The
    // driver chooses the row pitch: here rows are padded to kMapRowAlignment bytes and the padding
    // holds garbage, as on hardware. An NV12 texture maps its luma rows, then its chroma rows
    // starting RowPitch x Height from the start.
    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP map_type, UINT map_flags,
                                  D3D11_MAPPED_SUBRESOURCE* mapped) override {
        if (auto hr = state_->enter("ID3D11DeviceContext::Map")) return *hr;
        FakeTexture* texture = fake_texture(resource);
        if (texture == nullptr || mapped == nullptr || subresource != 0 || map_flags != 0) return E_INVALIDARG;
        const D3D11_TEXTURE2D_DESC& d = texture->surface().desc;
        const bool writes = map_type != D3D11_MAP_READ;
        const bool reads = map_type == D3D11_MAP_READ || map_type == D3D11_MAP_READ_WRITE;
        if (d.Usage != D3D11_USAGE_STAGING || d.ArraySize != 1 || texture->mapping() ||
            (writes && (d.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) == 0) ||
            (reads && (d.CPUAccessFlags & D3D11_CPU_ACCESS_READ) == 0) ||
            (d.Format != DXGI_FORMAT_NV12 && pixel_bytes(d.Format) == 0)) {
            return E_INVALIDARG;
        }
        const UINT row = d.Format == DXGI_FORMAT_NV12 ? d.Width : d.Width * pixel_bytes(d.Format);
        const UINT pitch = (row + kMapRowAlignment - 1) / kMapRowAlignment * kMapRowAlignment;
        const UINT rows = d.Format == DXGI_FORMAT_NV12 ? d.Height + d.Height / 2 : d.Height;
        std::vector<std::uint8_t> view(std::size_t{pitch} * rows, 0xCD);
        const auto& bytes = texture->surface().bytes;
        for (UINT r = 0; r < rows; ++r) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(std::size_t{r} * row), row,
                        view.begin() + static_cast<std::ptrdiff_t>(std::size_t{r} * pitch));
        }
        texture->mapping() = std::move(view);
        mapped->pData = texture->mapping()->data();
        mapped->RowPitch = pitch;
        mapped->DepthPitch = static_cast<UINT>(texture->mapping()->size());
        return S_OK;
    }
    // Writes the mapped rows back (the padding is dropped); an unmapped resource is left alone.
    void STDMETHODCALLTYPE Unmap(ID3D11Resource* resource, UINT subresource) override {
        state_->enter("ID3D11DeviceContext::Unmap");
        FakeTexture* texture = fake_texture(resource);
        if (texture == nullptr || subresource != 0 || !texture->mapping()) return;
        const D3D11_TEXTURE2D_DESC& d = texture->surface().desc;
        const std::vector<std::uint8_t>& view = *texture->mapping();
        const UINT row = d.Format == DXGI_FORMAT_NV12 ? d.Width : d.Width * pixel_bytes(d.Format);
        const std::size_t pitch = view.size() / (d.Format == DXGI_FORMAT_NV12 ? d.Height + d.Height / 2 : d.Height);
        auto& bytes = texture->surface().bytes;
        for (std::size_t r = 0; r * row < bytes.size(); ++r) {
            std::copy_n(view.begin() + static_cast<std::ptrdiff_t>(r * pitch), row,
                        bytes.begin() + static_cast<std::ptrdiff_t>(r * row));
        }
        texture->mapping().reset();
    }
    // Writes the whole subresource of a default-usage texture from rows `row_pitch` bytes apart.
    void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource* destination, UINT destination_subresource,
                                             const D3D11_BOX* box, const void* data, UINT row_pitch, UINT) override {
        state_->enter("ID3D11DeviceContext::UpdateSubresource");
        FakeTexture* to = fake_texture(destination);
        if (to == nullptr || data == nullptr || box != nullptr || destination_subresource != 0) {
            return state_->count_bad_copy();
        }
        const D3D11_TEXTURE2D_DESC& d = to->surface().desc;
        const std::size_t row = std::size_t{d.Width} * pixel_bytes(d.Format);
        if (row == 0 || d.Usage != D3D11_USAGE_DEFAULT || row_pitch < row || d.ArraySize != 1) {
            return state_->count_bad_copy();
        }
        const auto* from = static_cast<const std::uint8_t*>(data);
        for (UINT r = 0; r < d.Height; ++r) {
            std::copy_n(from + std::size_t{r} * row_pitch, row,
                        to->surface().bytes.begin() + static_cast<std::ptrdiff_t>(r * row));
        }
    }

private:
    bool answers(REFIID) const override { return false; }
    // A whole NV12 slice (luma then chroma) of the same size; anything else is dropped.
    StatePtr state_;
    bool video_;
};

// ---- The video processor (ID3D11VideoDevice, ID3D11VideoContext) ----
// Written from the d3d11.h documentation of the video processor: an enumerator made for one
// content description (input and output sizes) says which formats it takes in and gives out
// (CheckVideoProcessorFormat); input views name a texture and its array slice, output views a
// texture made with D3D11_BIND_RENDER_TARGET; VideoProcessorBlt converts the enabled stream's
// input view into the output view, in the stream's and output's colour spaces (all zero by default:
// full-range RGB, BT.601, nominal range undefined = 16-235). Sizes must equal the enumerator's
// (scaling is not modelled); B8G8R8A8 and NV12 in and out.

bool video_format(DXGI_FORMAT format) { return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_NV12; }

template <class Interface>
class FakeVideoChild : public FakeComObject<Interface> {
public:
    explicit FakeVideoChild(ID3D11Device* device) : device_(ComPtr<ID3D11Device>::retain(device)) {}
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override { *device = ComPtr<ID3D11Device>(device_).detach(); }
    ID3D11Device* device() const { return device_.get(); }

private:
    ComPtr<ID3D11Device> device_;
};

class FakeVideoEnumerator final : public FakeVideoChild<ID3D11VideoProcessorEnumerator> {
public:
    FakeVideoEnumerator(ID3D11Device* device, const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& desc)
        : FakeVideoChild(device), desc_(desc) {}
    HRESULT STDMETHODCALLTYPE CheckVideoProcessorFormat(DXGI_FORMAT format, UINT* flags) override {
        if (flags == nullptr) return E_INVALIDARG;
        *flags = video_format(format) ? D3D11_VIDEO_PROCESSOR_FORMAT_SUPPORT_INPUT | D3D11_VIDEO_PROCESSOR_FORMAT_SUPPORT_OUTPUT
                                      : 0;
        return S_OK;
    }
    const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& desc() const { return desc_; }

private:
    bool answers(REFIID) const override { return false; }
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC desc_;
};

class FakeVideoProcessor final : public FakeVideoChild<ID3D11VideoProcessor> {
public:
    FakeVideoProcessor(ID3D11Device* device, const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& desc)
        : FakeVideoChild(device), desc_(desc) {}
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC desc_;
    D3D11_VIDEO_PROCESSOR_COLOR_SPACE stream_space{};
    D3D11_VIDEO_PROCESSOR_COLOR_SPACE output_space{};

private:
    bool answers(REFIID) const override { return false; }
};

// A view over one array slice of a texture.
template <class Interface>
class FakeVideoView final : public FakeVideoChild<Interface> {
public:
    FakeVideoView(ID3D11Device* device, ComPtr<ID3D11Texture2D> texture, UINT slice)
        : FakeVideoChild<Interface>(device), texture_(std::move(texture)), slice_(slice) {}
    FakeTexture& texture() const { return *fake_texture(texture_.get()); }
    UINT slice() const { return slice_; }

private:
    bool answers(REFIID) const override { return false; }
    ComPtr<ID3D11Texture2D> texture_;
    UINT slice_;
};
using FakeInputView = FakeVideoView<ID3D11VideoProcessorInputView>;
using FakeOutputView = FakeVideoView<ID3D11VideoProcessorOutputView>;

struct Yuv {
    double y, cb, cr;
};

// One pixel's Y'CbCr, before quantisation, in the processor's colour spaces.
Yuv to_yuv(const std::uint8_t* bgra, const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& in,
           const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& out) {
    const auto level = [&](std::uint8_t v) { return in.RGB_Range == 0 ? v / 255.0 : (v - 16) / 219.0; };
    const double b = level(bgra[0]);
    const double g = level(bgra[1]);
    const double r = level(bgra[2]);
    const double kr = out.YCbCr_Matrix == 1 ? 0.2126 : 0.299;
    const double kb = out.YCbCr_Matrix == 1 ? 0.0722 : 0.114;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    return {y, (b - y) / (2 * (1 - kb)), (r - y) / (2 * (1 - kr))};
}

std::uint8_t quantise(double v, bool chroma, const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& out) {
    const bool full = out.Nominal_Range == D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_0_255;
    const double scaled = chroma ? 128 + v * (full ? 255 : 224) : (full ? 0 : 16) + v * (full ? 255 : 219);
    return static_cast<std::uint8_t>(std::clamp(std::lround(scaled), 0L, 255L));
}

// BGRA to NV12: luma per pixel, chroma the mean of each 2 x 2 block.
void convert_bgra_to_nv12(const std::uint8_t* from, std::uint8_t* to, UINT width, UINT height,
                          const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& in, const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& out) {
    for (UINT row = 0; row < height; ++row) {
        for (UINT col = 0; col < width; ++col) {
            to[std::size_t{row} * width + col] = quantise(to_yuv(from + (std::size_t{row} * width + col) * 4, in, out).y, false, out);
        }
    }
    std::uint8_t* chroma = to + std::size_t{width} * height;
    for (UINT row = 0; row < height / 2; ++row) {
        for (UINT col = 0; col < width / 2; ++col) {
            double cb = 0;
            double cr = 0;
            for (UINT dy = 0; dy < 2; ++dy) {
                for (UINT dx = 0; dx < 2; ++dx) {
                    const Yuv p = to_yuv(from + ((std::size_t{row} * 2 + dy) * width + col * 2 + dx) * 4, in, out);
                    cb += p.cb / 4;
                    cr += p.cr / 4;
                }
            }
            chroma[std::size_t{row} * width + col * 2] = quantise(cb, true, out);
            chroma[std::size_t{row} * width + col * 2 + 1] = quantise(cr, true, out);
        }
    }
}

void FakeContext::VideoProcessorSetOutputColorSpace(ID3D11VideoProcessor* processor,
                                                    const D3D11_VIDEO_PROCESSOR_COLOR_SPACE* space) {
    state_->enter("ID3D11VideoContext::VideoProcessorSetOutputColorSpace");
    auto* fake = dynamic_cast<FakeVideoProcessor*>(processor);
    if (fake != nullptr && space != nullptr) fake->output_space = *space;
}

void FakeContext::VideoProcessorSetStreamColorSpace(ID3D11VideoProcessor* processor, UINT stream,
                                                    const D3D11_VIDEO_PROCESSOR_COLOR_SPACE* space) {
    state_->enter("ID3D11VideoContext::VideoProcessorSetStreamColorSpace");
    auto* fake = dynamic_cast<FakeVideoProcessor*>(processor);
    if (fake != nullptr && space != nullptr && stream == 0) fake->stream_space = *space;
}

HRESULT FakeContext::VideoProcessorBlt(ID3D11VideoProcessor* processor, ID3D11VideoProcessorOutputView* view,
                                       UINT output_frame, UINT stream_count, const D3D11_VIDEO_PROCESSOR_STREAM* streams) {
    if (auto hr = state_->enter("ID3D11VideoContext::VideoProcessorBlt")) return *hr;
    auto* vp = dynamic_cast<FakeVideoProcessor*>(processor);
    auto* out = dynamic_cast<FakeOutputView*>(view);
    if (vp == nullptr || out == nullptr || output_frame != 0 || stream_count != 1 || streams == nullptr ||
        !streams[0].Enable) {
        return E_INVALIDARG;
    }
    auto* in = dynamic_cast<FakeInputView*>(streams[0].pInputSurface);
    if (in == nullptr) return E_INVALIDARG;
    const D3D11_TEXTURE2D_DESC& f = in->texture().surface().desc;
    const D3D11_TEXTURE2D_DESC& t = out->texture().surface().desc;
    const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& c = vp->desc_;
    if (f.Width != c.InputWidth || f.Height != c.InputHeight || t.Width != c.OutputWidth || t.Height != c.OutputHeight) {
        return E_INVALIDARG;
    }
    if (f.Width != t.Width || f.Height != t.Height) return E_NOTIMPL;  // scaling: not modelled
    const std::uint8_t* from = in->texture().surface().bytes.data() + slice_bytes(f) * in->slice();
    std::uint8_t* to = out->texture().surface().bytes.data() + slice_bytes(t) * out->slice();
    if (f.Format == t.Format) {
        std::copy_n(from, slice_bytes(f), to);
    } else if (f.Format == DXGI_FORMAT_B8G8R8A8_UNORM && t.Format == DXGI_FORMAT_NV12) {
        convert_bgra_to_nv12(from, to, f.Width, f.Height, vp->stream_space, vp->output_space);
    } else {
        return E_NOTIMPL;  // NV12 to BGRA: not modelled
    }
    return S_OK;
}

// ---- Adapters ----

class FakeAdapterObject final : public FakeComObject<IDXGIAdapter1> {
public:
    FakeAdapterObject(StatePtr state, std::optional<std::size_t> position, LUID luid)
        : state_(std::move(state)), position_(position), luid_(luid) {}

    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput** output) override {
        if (auto hr = state_->enter("IDXGIAdapter::EnumOutputs")) return *hr;
        if (output == nullptr) return E_INVALIDARG;
        *output = nullptr;
        FakeGpu::Outputs outputs;
        {
            std::lock_guard lock(state_->mutex);
            outputs = state_->outputs;
        }
        if (!outputs || !position_) return DXGI_ERROR_NOT_FOUND;
        return outputs(*position_, index, output);
    }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* desc) override {
        if (auto hr = state_->enter("IDXGIAdapter::GetDesc")) return *hr;
        if (desc == nullptr) return E_INVALIDARG;
        DXGI_ADAPTER_DESC1 full{};
        if (HRESULT hr = GetDesc1(&full); FAILED(hr)) return hr;
        std::memcpy(desc, &full, sizeof(*desc));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) override {
        if (auto hr = state_->enter("IDXGIAdapter1::GetDesc1")) return *hr;
        if (desc == nullptr) return E_INVALIDARG;
        FakeGpuAdapter a;
        {
            std::lock_guard lock(state_->mutex);
            if (position_) a = state_->adapters[*position_];
        }
        if (a.description_fails) return E_FAIL;
        *desc = DXGI_ADAPTER_DESC1{};
        a.description.copy(desc->Description, std::min<std::size_t>(a.description.size(), 128));
        desc->VendorId = a.vendor_id;
        desc->DeviceId = a.device_id;
        desc->DedicatedVideoMemory = a.dedicated_video_memory;
        desc->AdapterLuid = luid_;
        desc->Flags = a.flags;
        return S_OK;
    }

    std::optional<std::size_t> position() const { return position_; }
    LUID luid() const { return luid_; }

private:
    bool answers(REFIID riid) const override { return riid == IID_IDXGIAdapter || riid == IID_IDXGIAdapter1; }
    StatePtr state_;
    std::optional<std::size_t> position_;
    LUID luid_;
};

// ---- Direct3D 11 devices ----

class FakeD3d11Device final : public FakeComObject<ID3D11Device1>,
                              public IDXGIDevice,
                              public ID3D11Multithread,
                              public ID3D11VideoDevice {
public:
    FakeD3d11Device(StatePtr state, std::optional<std::size_t> adapter, FakeD3d11Options options)
        : state_(std::move(state)),
          adapter_(adapter),
          luid_(state_->luid_of(adapter)),
          options_(options) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object != nullptr && riid == IID_IDXGIDevice) {
            *object = static_cast<IDXGIDevice*>(this);
            AddRef();
            return S_OK;
        }
        if (object != nullptr && options_.multithread && riid == IID_ID3D11Multithread) {
            *object = static_cast<ID3D11Multithread*>(this);
            AddRef();
            return S_OK;
        }
        if (object != nullptr && options_.video && riid == IID_ID3D11VideoDevice) {
            *object = static_cast<ID3D11VideoDevice*>(this);
            AddRef();
            return S_OK;
        }
        return FakeComObject<ID3D11Device1>::QueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC* desc,
                                                             ID3D11VideoProcessorEnumerator** enumerator) override {
        if (auto hr = state_->enter("ID3D11VideoDevice::CreateVideoProcessorEnumerator")) return *hr;
        if (desc == nullptr || enumerator == nullptr) return E_INVALIDARG;
        *enumerator = nullptr;
        if (desc->InputWidth == 0 || desc->InputHeight == 0 || desc->OutputWidth == 0 || desc->OutputHeight == 0 ||
            desc->InputFrameFormat != D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE) {
            return E_INVALIDARG;
        }
        *enumerator = new FakeVideoEnumerator(this, *desc);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateVideoProcessor(ID3D11VideoProcessorEnumerator* enumerator, UINT rate_index,
                                                   ID3D11VideoProcessor** processor) override {
        if (auto hr = state_->enter("ID3D11VideoDevice::CreateVideoProcessor")) return *hr;
        auto* e = dynamic_cast<FakeVideoEnumerator*>(enumerator);
        if (e == nullptr || processor == nullptr || rate_index != 0) return E_INVALIDARG;
        *processor = new FakeVideoProcessor(this, e->desc());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateVideoProcessorInputView(ID3D11Resource* resource,
                                                            ID3D11VideoProcessorEnumerator* enumerator,
                                                            const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* desc,
                                                            ID3D11VideoProcessorInputView** view) override {
        if (auto hr = state_->enter("ID3D11VideoDevice::CreateVideoProcessorInputView")) return *hr;
        FakeTexture* texture = fake_texture(resource);
        if (texture == nullptr || texture->device() != this || enumerator == nullptr || desc == nullptr ||
            view == nullptr || desc->FourCC != 0 || desc->ViewDimension != D3D11_VPIV_DIMENSION_TEXTURE2D ||
            desc->Texture2D.MipSlice != 0 || desc->Texture2D.ArraySlice >= std::max<UINT>(texture->surface().desc.ArraySize, 1) ||
            !video_format(texture->surface().desc.Format)) {
            return E_INVALIDARG;
        }
        *view = new FakeInputView(this, ComPtr<ID3D11Texture2D>::retain(texture), desc->Texture2D.ArraySlice);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateVideoProcessorOutputView(ID3D11Resource* resource,
                                                             ID3D11VideoProcessorEnumerator* enumerator,
                                                             const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* desc,
                                                             ID3D11VideoProcessorOutputView** view) override {
        if (auto hr = state_->enter("ID3D11VideoDevice::CreateVideoProcessorOutputView")) return *hr;
        FakeTexture* texture = fake_texture(resource);
        // The output resource must be a render target (CreateVideoProcessorOutputView).
        if (texture == nullptr || texture->device() != this || enumerator == nullptr || desc == nullptr ||
            view == nullptr || desc->ViewDimension != D3D11_VPOV_DIMENSION_TEXTURE2D || desc->Texture2D.MipSlice != 0 ||
            (texture->surface().desc.BindFlags & D3D11_BIND_RENDER_TARGET) == 0 ||
            !video_format(texture->surface().desc.Format)) {
            return E_INVALIDARG;
        }
        *view = new FakeOutputView(this, ComPtr<ID3D11Texture2D>::retain(texture), 0);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject<ID3D11Device1>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject<ID3D11Device1>::Release(); }

    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                              ID3D11Texture2D** texture) override {
        if (auto hr = state_->enter("ID3D11Device::CreateTexture2D")) return *hr;
        if (desc == nullptr || texture == nullptr) return E_INVALIDARG;
        *texture = nullptr;
        const bool nv12 = desc->Format == DXGI_FORMAT_NV12;
        if (desc->Width == 0 || desc->Height == 0 || desc->MipLevels != 1 || desc->ArraySize == 0 || desc->ArraySize > 64 ||
            desc->SampleDesc.Count != 1 || initial != nullptr ||
            (desc->Format != DXGI_FORMAT_B8G8R8A8_UNORM && !nv12) ||
            // D3D11_USAGE documentation: a staging texture binds to nothing; a default one has no CPU access.
            (desc->Usage == D3D11_USAGE_STAGING && desc->BindFlags != 0) ||
            (desc->Usage == D3D11_USAGE_DEFAULT && desc->CPUAccessFlags != 0) ||
            (nv12 && (desc->Width % 2 != 0 || desc->Height % 2 != 0)) || surface_bytes(*desc) > kMaxSurfaceBytes) {
            return E_INVALIDARG;
        }
        *texture = new FakeTexture(state_, this, make_surface(*desc), true);
        return S_OK;
    }
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** context) override {
        state_->enter("ID3D11Device::GetImmediateContext");
        // Made at the first call, so a device nobody draws with is one object.
        std::lock_guard lock(context_mutex_);
        if (!context_) context_ = ComPtr<ID3D11DeviceContext>::adopt(new FakeContext(state_, options_.video));
        *context = ComPtr<ID3D11DeviceContext>(context_).detach();
    }
    // S_OK while the device works (d3d11.h documentation); a scripted failure is the removal reason.
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override {
        if (auto hr = state_->enter("ID3D11Device::GetDeviceRemovedReason")) return *hr;
        std::lock_guard lock(state_->mutex);
        return state_->removed ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) override {
        if (auto hr = state_->enter("ID3D11Device::CreateQuery")) return *hr;
        if (desc == nullptr || query == nullptr || desc->Query != D3D11_QUERY_EVENT) return E_INVALIDARG;
        std::lock_guard lock(state_->mutex);
        *query = new FakeQuery(this, state_->query_polls);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenSharedResource1(HANDLE resource, REFIID riid, void** object) override {
        if (auto hr = state_->enter("ID3D11Device1::OpenSharedResource1")) return *hr;
        if (object == nullptr) return E_INVALIDARG;
        *object = nullptr;
        std::shared_ptr<Surface> surface;
        {
            std::lock_guard lock(state_->mutex);
            const auto it = state_->handles.find(reinterpret_cast<std::uintptr_t>(resource));
            if (it == state_->handles.end() || !it->second.open) return E_INVALIDARG;
            // A resource lives in one adapter's memory: another adapter's device cannot open it.
            if (!same_luid(it->second.luid, luid_)) return E_INVALIDARG;
            surface = it->second.surface;
        }
        return hand_out(new FakeTexture(state_, this, std::move(surface), false), riid, object);
    }

    HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter** adapter) override {
        if (auto hr = state_->enter("IDXGIDevice::GetAdapter")) return *hr;
        if (adapter == nullptr) return E_INVALIDARG;
        *adapter = new FakeAdapterObject(state_, adapter_, luid_);
        return S_OK;
    }

    void STDMETHODCALLTYPE Enter() override {}
    void STDMETHODCALLTYPE Leave() override {}
    BOOL STDMETHODCALLTYPE GetMultithreadProtected() override { return protected_.load() ? TRUE : FALSE; }
    BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL protect) override {
        state_->enter("ID3D11Multithread::SetMultithreadProtected");
        return protected_.exchange(protect != 0) ? TRUE : FALSE;
    }

    std::optional<std::size_t> adapter() const { return adapter_; }
    LUID luid() const { return luid_; }
    const StatePtr& state() const { return state_; }

private:
    bool answers(REFIID riid) const override {
        return riid == IID_ID3D11Device || (options_.device1 && riid == IID_ID3D11Device1);
    }
    StatePtr state_;
    std::optional<std::size_t> adapter_;
    LUID luid_;
    FakeD3d11Options options_;
    std::mutex context_mutex_;
    ComPtr<ID3D11DeviceContext> context_;
    std::atomic<bool> protected_{false};
};

FakeD3d11Device* fake_device(ID3D11Device* device) { return dynamic_cast<FakeD3d11Device*>(device); }

LUID luid_of_device(ID3D11Device* device) {
    FakeD3d11Device* fake = fake_device(device);
    return fake != nullptr ? fake->luid() : LUID{0, 0};
}

// ---- Direct3D 12 ----

class FakeResource final : public FakeComObject<ID3D12Resource> {
public:
    FakeResource(std::shared_ptr<Surface> surface, bool shared, D3D12_RESOURCE_DESC desc)
        : surface_(std::move(surface)), shared_(shared), desc_(desc) {}
    bool shared() const { return shared_; }
    const std::shared_ptr<Surface>& surface() const { return surface_; }

    // Textures in a default heap cannot be mapped (ID3D12Resource::Map documentation).
    HRESULT STDMETHODCALLTYPE Map(UINT, const D3D12_RANGE*, void**) override { return E_INVALIDARG; }
    void STDMETHODCALLTYPE Unmap(UINT, const D3D12_RANGE*) override {}
    D3D12_RESOURCE_DESC* STDMETHODCALLTYPE GetDesc(D3D12_RESOURCE_DESC* result) override {
        *result = desc_;
        return result;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D12Resource; }
    std::shared_ptr<Surface> surface_;
    bool shared_;
    D3D12_RESOURCE_DESC desc_;
};

class FakeD3d12Device final : public FakeComObject<ID3D12Device> {
public:
    FakeD3d12Device(StatePtr state, D3d12Options options, std::shared_ptr<D3d12DeviceWork> work)
        : state_(std::move(state)), options_(options), work_(std::move(work)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        const HRESULT hr = FakeComObject<ID3D12Device>::QueryInterface(riid, object);
        if (hr != E_NOINTERFACE || !work_) return hr;
        return work_->query_device(riid, object);
    }

    HRESULT STDMETHODCALLTYPE CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid,
                                                 void** queue) override {
        if (auto hr = state_->enter("ID3D12Device::CreateCommandQueue")) return *hr;
        if (desc == nullptr || queue == nullptr) return E_INVALIDARG;
        return work_ ? work_->create_command_queue(*desc, riid, queue) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid,
                                                     void** allocator) override {
        if (auto hr = state_->enter("ID3D12Device::CreateCommandAllocator")) return *hr;
        if (allocator == nullptr) return E_INVALIDARG;
        return work_ ? work_->create_command_allocator(type, riid, allocator) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                                ID3D12PipelineState*, REFIID riid, void** list) override {
        if (auto hr = state_->enter("ID3D12Device::CreateCommandList")) return *hr;
        if (allocator == nullptr || list == nullptr) return E_INVALIDARG;
        return work_ ? work_->create_command_list(type, allocator, riid, list) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateFence(UINT64 initial, D3D12_FENCE_FLAGS, REFIID riid, void** fence) override {
        if (auto hr = state_->enter("ID3D12Device::CreateFence")) return *hr;
        if (fence == nullptr) return E_INVALIDARG;
        return work_ ? work_->create_fence(initial, riid, fence) : E_NOTIMPL;
    }
    // A texture another device shared through an NT handle, over the same bytes; a device of
    // another adapter cannot open it.
    HRESULT STDMETHODCALLTYPE OpenSharedHandle(HANDLE handle, REFIID riid, void** object) override {
        if (auto hr = state_->enter("ID3D12Device::OpenSharedHandle")) return *hr;
        if (object == nullptr) return E_INVALIDARG;
        *object = nullptr;
        std::shared_ptr<Surface> surface;
        {
            std::lock_guard lock(state_->mutex);
            const auto it = state_->handles.find(reinterpret_cast<std::uintptr_t>(handle));
            if (it == state_->handles.end() || !it->second.open) return E_INVALIDARG;
            if (!same_luid(it->second.luid, options_.luid)) return E_INVALIDARG;
            surface = it->second.surface;
        }
        D3D12_RESOURCE_DESC desc{};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = surface->desc.Width;
        desc.Height = surface->desc.Height;
        desc.DepthOrArraySize = static_cast<std::uint16_t>(surface->desc.ArraySize);
        desc.MipLevels = static_cast<std::uint16_t>(surface->desc.MipLevels);
        desc.Format = surface->desc.Format;
        desc.SampleDesc = surface->desc.SampleDesc;
        return hand_out(new FakeResource(std::move(surface), true, desc), riid, object);
    }

    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS flags,
                                                      const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initial,
                                                      const D3D12_CLEAR_VALUE* clear, REFIID riid,
                                                      void** resource) override {
        if (auto hr = state_->enter("ID3D12Device::CreateCommittedResource")) return *hr;
        if (heap == nullptr || desc == nullptr) return E_INVALIDARG;
        {
            std::lock_guard lock(state_->mutex);
            state_->resources.push_back({*heap, flags, *desc, initial, clear != nullptr});
        }
        if (resource == nullptr) return S_FALSE;  // documented: a NULL out only checks the arguments
        *resource = nullptr;
        if ((flags & D3D12_HEAP_FLAG_SHARED) == 0 && work_) {
            return work_->create_resource(*heap, *desc, riid, resource);
        }
        if (desc->Width == 0 || desc->Height == 0 || desc->Width > 16384 || desc->Height > 16384) return E_INVALIDARG;
        const bool shared = (flags & D3D12_HEAP_FLAG_SHARED) != 0;
        if (shared && options_.refuses_shared_heap) return E_INVALIDARG;
        const bool target = (desc->Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0;
        if (desc->Format == DXGI_FORMAT_B8G8R8A8_UNORM && target && options_.refuses_bgra_target) return E_INVALIDARG;
        // What Direct3D 11 sees of it once opened.
        D3D11_TEXTURE2D_DESC seen{};
        seen.Width = static_cast<UINT>(desc->Width);
        seen.Height = desc->Height;
        seen.MipLevels = desc->MipLevels;
        seen.ArraySize = desc->DepthOrArraySize;
        seen.Format = desc->Format;
        seen.SampleDesc = desc->SampleDesc;
        seen.Usage = D3D11_USAGE_DEFAULT;
        seen.BindFlags = D3D11_BIND_SHADER_RESOURCE | (target ? UINT{D3D11_BIND_RENDER_TARGET} : UINT{0});
        if (surface_bytes(seen) > kMaxSurfaceBytes) return E_OUTOFMEMORY;
        return hand_out(new FakeResource(make_surface(seen), shared, *desc), riid, resource);
    }

    HRESULT STDMETHODCALLTYPE CreateSharedHandle(ID3D12DeviceChild* object, const SECURITY_ATTRIBUTES*, DWORD access,
                                                 const WCHAR*, HANDLE* handle) override {
        if (auto hr = state_->enter("ID3D12Device::CreateSharedHandle")) return *hr;
        if (object == nullptr || handle == nullptr || access != GENERIC_ALL) return DXGI_ERROR_INVALID_CALL;
        auto* resource = dynamic_cast<FakeResource*>(object);
        if (resource == nullptr || !resource->shared()) return E_INVALIDARG;
        std::lock_guard lock(state_->mutex);
        const std::uintptr_t value = state_->next_handle++;
        state_->handles[value] = SharedHandle{resource->surface(), options_.luid, true};
        *handle = reinterpret_cast<HANDLE>(value);
        return S_OK;
    }

    LUID* STDMETHODCALLTYPE GetAdapterLuid(LUID* result) override {
        state_->enter("ID3D12Device::GetAdapterLuid");
        *result = options_.luid;
        return result;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D12Device; }
    StatePtr state_;
    D3d12Options options_;
    std::shared_ptr<D3d12DeviceWork> work_;
};

// ---- DXGI factories ----

class FakeFactory final : public FakeComObject<IDXGIFactory4> {
public:
    explicit FakeFactory(StatePtr state) : state_(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override {
        if (auto hr = state_->enter("IDXGIFactory1::EnumAdapters1")) return *hr;
        if (adapter == nullptr) return DXGI_ERROR_INVALID_CALL;
        *adapter = nullptr;
        std::lock_guard lock(state_->mutex);
        if (index >= state_->adapters.size()) return DXGI_ERROR_NOT_FOUND;
        *adapter = new FakeAdapterObject(state_, index, state_->adapters[index].luid);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumAdapterByLuid(LUID luid, REFIID riid, void** adapter) override {
        if (auto hr = state_->enter("IDXGIFactory4::EnumAdapterByLuid")) return *hr;
        if (adapter == nullptr) return DXGI_ERROR_INVALID_CALL;
        *adapter = nullptr;
        std::optional<std::size_t> found;
        {
            std::lock_guard lock(state_->mutex);
            for (std::size_t i = 0; i < state_->adapters.size() && !found; ++i) {
                if (same_luid(state_->adapters[i].luid, luid)) found = i;
            }
        }
        if (!found) return DXGI_ERROR_NOT_FOUND;
        return hand_out(new FakeAdapterObject(state_, found, luid), riid, adapter);
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IDXGIFactory1 || riid == IID_IDXGIFactory4; }
    StatePtr state_;
};

constexpr HRESULT kSdkComponentMissing = hresult_of(0x887A002Du);  // DXGI_ERROR_SDK_COMPONENT_MISSING

HRESULT create_device(const StatePtr& state, IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type, HMODULE software,
                      UINT flags, const D3D_FEATURE_LEVEL* levels, UINT level_count, UINT sdk_version,
                      ID3D11Device** device, D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
    auto* known = dynamic_cast<FakeAdapterObject*>(adapter);
    GpuDeviceRequest request;
    if (known != nullptr) {
        request.adapter = known->position();
        request.luid = known->luid();
    }
    request.driver_type = driver_type;
    request.flags = flags;
    request.feature_levels_given = levels != nullptr;
    if (levels != nullptr) request.levels.assign(levels, levels + level_count);
    request.sdk_version = sdk_version;
    request.wanted_level = level != nullptr;
    request.wanted_context = context != nullptr;
    bool first_is_hardware = false;
    bool debug_layer = false;
    {
        std::lock_guard lock(state->mutex);
        state->devices.push_back(request);
        first_is_hardware = !state->adapters.empty() && (state->adapters.front().flags & DXGI_ADAPTER_FLAG_SOFTWARE) == 0;
        debug_layer = state->debug_layer;
    }
    if (auto hr = state->enter("D3D11CreateDevice")) return *hr;
    if (adapter != nullptr && known == nullptr) return E_INVALIDARG;  // not an adapter of this machine
    // A given adapter needs the unknown driver type, and the unknown type needs an adapter.
    if ((adapter != nullptr) != (driver_type == D3D_DRIVER_TYPE_UNKNOWN)) return E_INVALIDARG;
    if (driver_type == D3D_DRIVER_TYPE_SOFTWARE && software == nullptr) return E_INVALIDARG;
    if (sdk_version != D3D11_SDK_VERSION || (levels == nullptr && level_count != 0)) return E_INVALIDARG;
    std::optional<std::size_t> on = known != nullptr ? known->position() : std::nullopt;
    if (adapter == nullptr && driver_type == D3D_DRIVER_TYPE_HARDWARE) {
        if (!first_is_hardware) return E_FAIL;
        on = 0;
    }
    if ((flags & D3D11_CREATE_DEVICE_DEBUG) != 0 && !debug_layer) return kSdkComponentMissing;
    auto made = ComPtr<ID3D11Device>::adopt(new FakeD3d11Device(state, on, FakeD3d11Options{}));
    if (level != nullptr) *level = D3D_FEATURE_LEVEL_11_0;
    if (context != nullptr) fake_device(made.get())->GetImmediateContext(context);
    if (device != nullptr) *device = made.detach();
    return S_OK;
}

}  // namespace

FakeGpuAdapter adapter_at(LUID luid, std::u16string description) {
    FakeGpuAdapter adapter;
    adapter.description = std::move(description);
    adapter.luid = luid;
    return adapter;
}

D3D11_TEXTURE2D_DESC bgra_texture_desc(UINT width, UINT height, UINT bind_flags) {
    D3D11_TEXTURE2D_DESC desc = platform::d3d::bgra_texture_desc(width, height);
    desc.BindFlags = bind_flags;
    return desc;
}

FakeGpu::FakeGpu(std::vector<FakeGpuAdapter> adapters, std::shared_ptr<CallLog> log)
    : state_(std::make_shared<State>()) {
    state_->log = log ? std::move(log) : std::make_shared<CallLog>();
    state_->adapters = std::move(adapters);
    StatePtr state = state_;
    hooks_.set<&Registry::create_dxgi_factory1>([state](REFIID riid, void** factory) -> HRESULT {
        if (auto hr = state->enter("CreateDXGIFactory1")) return *hr;
        return hand_out(new FakeFactory(state), riid, factory);
    });
    hooks_.set<&Registry::create_dxgi_factory2>([state](UINT flags, REFIID riid, void** factory) -> HRESULT {
        if (auto hr = state->enter("CreateDXGIFactory2")) return *hr;
        if (flags != 0) return DXGI_ERROR_INVALID_CALL;  // only the debug flag is defined
        return hand_out(new FakeFactory(state), riid, factory);
    });
    hooks_.set<&Registry::d3d11_create_device>(
        [state](IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE software, UINT flags,
                const D3D_FEATURE_LEVEL* levels, UINT count, UINT sdk, ID3D11Device** device,
                D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
            return create_device(state, adapter, type, software, flags, levels, count, sdk, device, level, context);
        });
    hooks_.set<&Registry::close_handle>([state](HANDLE handle) -> BOOL {
        state->enter("CloseHandle");
        std::lock_guard lock(state->mutex);
        const auto it = state->handles.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == state->handles.end() || !it->second.open) return 0;
        it->second.open = false;
        it->second.surface.reset();
        return 1;
    });
}

FakeGpu::~FakeGpu() = default;

void FakeGpu::set_debug_layer(bool installed) {
    std::lock_guard lock(state_->mutex);
    state_->debug_layer = installed;
}

void FakeGpu::set_query_completion(std::optional<int> polls) {
    std::lock_guard lock(state_->mutex);
    state_->query_polls = polls;
}

void FakeGpu::remove_devices_at_next_copy() {
    std::lock_guard lock(state_->mutex);
    state_->remove_on_copy = true;
}

void FakeGpu::set_outputs(Outputs outputs) {
    std::lock_guard lock(state_->mutex);
    state_->outputs = std::move(outputs);
}

ComPtr<ID3D11Device> FakeGpu::create_d3d11_device(std::optional<std::size_t> adapter, FakeD3d11Options options) {
    return ComPtr<ID3D11Device>::adopt(new FakeD3d11Device(state_, adapter, options));
}

ComPtr<ID3D12Device> FakeGpu::create_d3d12_device(D3d12Options options, std::shared_ptr<D3d12DeviceWork> work) {
    return ComPtr<ID3D12Device>::adopt(new FakeD3d12Device(state_, options, std::move(work)));
}

ComPtr<ID3D11Texture2D> FakeGpu::create_texture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc) {
    FakeD3d11Device* fake = fake_device(device);
    if (fake == nullptr || surface_bytes(desc) > kMaxSurfaceBytes) return {};
    return ComPtr<ID3D11Texture2D>::adopt(new FakeTexture(fake->state(), device, make_surface(desc), false));
}

void FakeGpu::fail(const std::string& call, HRESULT hr) { state_->log->fail(call, hr); }

void FakeGpu::clear_failure(const std::string& call) { state_->log->clear_failure(call); }

std::vector<std::string> FakeGpu::calls() const { return state_->log->calls(); }

const std::shared_ptr<CallLog>& FakeGpu::log() const { return state_->log; }

std::vector<ResourceRequest> FakeGpu::resource_requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->resources;
}

std::vector<GpuDeviceRequest> FakeGpu::device_requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->devices;
}

std::size_t FakeGpu::open_handles() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<std::size_t>(
        std::count_if(state_->handles.begin(), state_->handles.end(), [](const auto& h) { return h.second.open; }));
}

int FakeGpu::live_textures() const {
    std::lock_guard lock(state_->mutex);
    return state_->live_textures;
}

int FakeGpu::bad_copies() const {
    std::lock_guard lock(state_->mutex);
    return state_->bad_copies;
}

std::optional<std::size_t> FakeGpu::adapter_index_of(ID3D11Device* device) {
    FakeD3d11Device* fake = fake_device(device);
    return fake != nullptr ? fake->adapter() : std::nullopt;
}

LUID FakeGpu::adapter_of(ID3D11Device* device) {
    FakeD3d11Device* fake = fake_device(device);
    return fake != nullptr ? fake->luid() : LUID{0, 0};
}

bool FakeGpu::multithread_protected(ID3D11Device* device) {
    FakeD3d11Device* fake = fake_device(device);
    return fake != nullptr && fake->GetMultithreadProtected() != 0;
}

D3D11_TEXTURE2D_DESC FakeGpu::desc_of(ID3D11Texture2D* texture) {
    FakeTexture* fake = fake_texture(texture);
    return fake != nullptr ? fake->surface().desc : D3D11_TEXTURE2D_DESC{};
}

std::vector<std::uint8_t> FakeGpu::bytes_of(ID3D11Texture2D* texture) {
    FakeTexture* fake = fake_texture(texture);
    return fake != nullptr ? fake->surface().bytes : std::vector<std::uint8_t>{};
}

void FakeGpu::write(ID3D11Texture2D* texture, std::span<const std::uint8_t> bytes) {
    FakeTexture* fake = fake_texture(texture);
    if (fake == nullptr) return;
    std::vector<std::uint8_t>& target = fake->surface().bytes;
    std::copy_n(bytes.begin(), std::min(bytes.size(), target.size()), target.begin());
}

}  // namespace tavrinel::fakes

namespace tavrinel::fakes {

void FakeGpu::write(ID3D12Resource* texture, std::span<const std::uint8_t> bytes) {
    auto* fake = dynamic_cast<FakeResource*>(texture);
    if (fake == nullptr) return;
    std::vector<std::uint8_t>& target = fake->surface()->bytes;
    std::copy_n(bytes.begin(), std::min(bytes.size(), target.size()), target.begin());
}

}  // namespace tavrinel::fakes
