#pragma once
// The scripted GPU's immediate context (copies, maps, event queries) and the video context it
// also is on a device made for video (its video processor methods: fake_gpu_video.cpp).

#include <cstring>

#include "fakes/fake_gpu_texture.hpp"

namespace tavrinel::fakes::gpu_parts {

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
        std::lock_guard lock(state_->mutex);
        if (state_->defer_copies) {
            state_->queued_copies.emplace_back(to->shared_surface(), from->surface().bytes);
            return;
        }
        to->surface().bytes = from->surface().bytes;
    }
    void STDMETHODCALLTYPE Flush() override {
        state_->enter("ID3D11DeviceContext::Flush");
        state_->run_queued_copies();
    }
    // ID3D11DeviceContext::Map documentation: only a resource with CPU access maps (a default-usage
    // texture answers E_INVALIDARG), for the access it was made with, one mapping at a time. The
    // driver chooses the row pitch: here rows are padded to kMapRowAlignment bytes and the padding
    // holds garbage, as on hardware. An NV12 texture maps its luma rows, then its chroma rows
    // starting RowPitch x Height from the start.
    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP map_type, UINT map_flags,
                                  D3D11_MAPPED_SUBRESOURCE* mapped) override {
        if (auto hr = state_->enter("ID3D11DeviceContext::Map")) return *hr;
        state_->run_queued_copies();  // Map waits for the GPU's work on the resource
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

}  // namespace tavrinel::fakes::gpu_parts
