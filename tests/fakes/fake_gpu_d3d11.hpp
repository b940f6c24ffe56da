/*
 * Stands in for DXGI adapters and Direct3D 11 devices, so that graphics code can run against plain
 * memory. A scriptable method first passes its name to the shared state, which may answer with a
 * result that ends the call at once; only then are the arguments checked and an object made.
 * Textures opened from a shared handle use the same Surface as the texture behind it, which is how
 * Direct3D 12 and Direct3D 11 devices see each other's pixels. The state's mutex is not recursive,
 * so nothing that locks it may run while it is held.
 */
#pragma once
// The scripted GPU's DXGI adapters and Direct3D 11 devices.

#include <atomic>
#include <mutex>

#include "fakes/fake_gpu_video.hpp"

namespace tavrinel::fakes::gpu_parts {

// ---- Adapters ----

class FakeAdapterObject final : public FakeComObject<IDXGIAdapter1> {
public:
    // An empty position means an adapter outside the scripted list. A given one must be below the
    // list's size, because GetDesc1 indexes with it unchecked.
    FakeAdapterObject(StatePtr state, std::optional<std::size_t> position, LUID luid)
        : state_(std::move(state)), position_(position), luid_(luid) {}

    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput** output) override {
        if (auto hr = state_->enter("IDXGIAdapter::EnumOutputs")) return *hr;
        if (output == nullptr) return E_INVALIDARG;
        *output = nullptr;
        FakeGpu::Outputs outputs;
        {
            // The callback is copied out so that it runs without the mutex; if it called back into
            // the fake GPU under the lock, the thread would lock the same std::mutex twice.
            std::lock_guard lock(state_->mutex);
            outputs = state_->outputs;
        }
        // Without a callback or a position the adapter has no outputs, and this is the code that
        // ends a caller's enumeration loop.
        if (!outputs || !position_) return DXGI_ERROR_NOT_FOUND;
        return outputs(*position_, index, output);
    }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* desc) override {
        if (auto hr = state_->enter("IDXGIAdapter::GetDesc")) return *hr;
        if (desc == nullptr) return E_INVALIDARG;
        DXGI_ADAPTER_DESC1 full{};
        // Going through GetDesc1 enters the state a second time, so one GetDesc call shows up
        // under both names and a failure scripted for GetDesc1 fails GetDesc too.
        if (HRESULT hr = GetDesc1(&full); FAILED(hr)) return hr;
        // DXGI_ADAPTER_DESC1 is DXGI_ADAPTER_DESC with Flags added at the end, so copying the
        // shorter size leaves out just that field.
        std::memcpy(desc, &full, sizeof(*desc));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) override {
        if (auto hr = state_->enter("IDXGIAdapter1::GetDesc1")) return *hr;
        if (desc == nullptr) return E_INVALIDARG;
        FakeGpuAdapter a;
        {
            std::lock_guard lock(state_->mutex);
            // Without a position the default-constructed values are reported, together with the
            // LUID this object was given.
            if (position_) a = state_->adapters[*position_];
        }
        if (a.description_fails) return E_FAIL;
        *desc = DXGI_ADAPTER_DESC1{};
        a.description.copy(desc->Description, std::min<std::size_t>(a.description.size(), 128));
        desc->VendorId = a.vendor_id;
        desc->DeviceId = a.device_id;
        desc->DedicatedVideoMemory = a.dedicated_video_memory;
        // Taken from the object and not from the list entry, so it keeps matching the device that
        // made this adapter even if the list changes later.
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
    // luid_ is read through the member state_, which is declared first; the parameter is already
    // moved from by then. luid_of locks the state's mutex, so no device may be constructed while
    // that is held. No adapter, or an index past the end of the list, gives LUID 0,0.
    FakeD3d11Device(StatePtr state, std::optional<std::size_t> adapter, FakeD3d11Options options)
        : state_(std::move(state)),
          adapter_(adapter),
          luid_(state_->luid_of(adapter)),
          options_(options) {}

    // Each of these interfaces is a base class of its own, so the pointer handed out must be cast
    // to exactly that base. With an option off, or with a null object, the request falls through
    // to FakeComObject, and answers() does not list these ids.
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
        // Sizes of zero and interlaced input are refused; *enumerator is already null by then.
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
        // The cast yields null both for a null enumerator and for one of another implementation,
        // so a single test covers both. Only rate index 0 is accepted.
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
        // The null test must stay first, since the later terms read through texture. The texture
        // must belong to this very device, not just to the same adapter. With an ArraySize of 4,
        // slices 0 to 3 pass and 4 is refused.
        if (texture == nullptr || texture->device() != this || enumerator == nullptr || desc == nullptr ||
            view == nullptr || desc->FourCC != 0 || desc->ViewDimension != D3D11_VPIV_DIMENSION_TEXTURE2D ||
            desc->Texture2D.MipSlice != 0 || desc->Texture2D.ArraySlice >= std::max<UINT>(texture->surface().desc.ArraySize, 1) ||
            !video_format(texture->surface().desc.Format)) {
            return E_INVALIDARG;
        }
        *view = new FakeInputView(this, ComPtr<ID3D11Texture2D>::retain(texture), desc->Texture2D.ArraySlice);
        // The view was given its own reference to the texture, so the caller may release the
        // texture first.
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
        // Output views take no array slice from desc; the view is made for slice 0.
        return S_OK;
    }
    // The bases each declare AddRef and Release; sending them to one counter lets a reference
    // taken through one interface be released through another.
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject<ID3D11Device1>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject<ID3D11Device1>::Release(); }

    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                              ID3D11Texture2D** texture) override {
        if (auto hr = state_->enter("ID3D11Device::CreateTexture2D")) return *hr;
        if (desc == nullptr || texture == nullptr) return E_INVALIDARG;
        *texture = nullptr;
        const bool nv12 = desc->Format == DXGI_FORMAT_NV12;
        // The size test comes last, when the format is known to be BGRA or NV12, for which
        // surface_bytes gives a real size. BGRA at 8192x8192 is exactly 256 MiB and passes; one
        // more row is refused. NV12 needs even sides because its chroma is halved both ways:
        // 1920x1080 takes 2073600 + 1036800 = 3110400 bytes.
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
        // A void method has no way to report a scripted failure, so the answer is dropped.
        state_->enter("ID3D11Device::GetImmediateContext");
        // Made at the first call, so a device nobody draws with is one object.
        std::lock_guard lock(context_mutex_);
        // Later calls get the same context. The temporary ComPtr takes a reference and detach
        // passes it to the caller, while context_ keeps its own.
        if (!context_) context_ = ComPtr<ID3D11DeviceContext>::adopt(new FakeContext(state_, options_.video));
        *context = ComPtr<ID3D11DeviceContext>(context_).detach();
    }
    // S_OK while the device works (d3d11.h documentation); a scripted failure is the removal reason.
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override {
        if (auto hr = state_->enter("ID3D11Device::GetDeviceRemovedReason")) return *hr;
        std::lock_guard lock(state_->mutex);
        // The flag sits in the shared state, so a removal shows on all devices built on that state
        // at once.
        return state_->removed ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) override {
        if (auto hr = state_->enter("ID3D11Device::CreateQuery")) return *hr;
        if (desc == nullptr || query == nullptr || desc->Query != D3D11_QUERY_EVENT) return E_INVALIDARG;
        // Held for reading query_polls, and still held while the query is built, so the FakeQuery
        // constructor must not lock the state's mutex.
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
            // The surface pointer is copied under the lock and the texture is built after it is
            // dropped. An unknown handle and a closed one give the same error.
            std::lock_guard lock(state_->mutex);
            const auto it = state_->handles.find(reinterpret_cast<std::uintptr_t>(resource));
            if (it == state_->handles.end() || !it->second.open) return E_INVALIDARG;
            // A resource lives in one adapter's memory: another adapter's device cannot open it.
            if (!same_luid(it->second.luid, luid_)) return E_INVALIDARG;
            surface = it->second.surface;
        }
        // hand_out queries the new texture for riid and then drops the creation reference, so an
        // unsupported riid destroys the texture and not the shared surface.
        return hand_out(new FakeTexture(state_, this, std::move(surface), false), riid, object);
    }

    // Each successful call makes a new object, so two results for one device differ as pointers;
    // compare their LUIDs instead.
    HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter** adapter) override {
        if (auto hr = state_->enter("IDXGIDevice::GetAdapter")) return *hr;
        if (adapter == nullptr) return E_INVALIDARG;
        *adapter = new FakeAdapterObject(state_, adapter_, luid_);
        return S_OK;
    }

    // Enter and Leave lock nothing. The protection flag is only stored and read back, so callers
    // get no mutual exclusion from it.
    void STDMETHODCALLTYPE Enter() override {}
    void STDMETHODCALLTYPE Leave() override {}
    BOOL STDMETHODCALLTYPE GetMultithreadProtected() override { return protected_.load() ? TRUE : FALSE; }
    BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL protect) override {
        state_->enter("ID3D11Multithread::SetMultithreadProtected");
        // Returns the previous setting: the first call with TRUE gives FALSE, the second gives
        // TRUE.
        return protected_.exchange(protect != 0) ? TRUE : FALSE;
    }

    // Released with the device (ID3D11Device::SetPrivateDataInterface documentation).
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* data) override {
        if (auto hr = state_->enter("ID3D11Device::SetPrivateDataInterface")) return *hr;
        std::lock_guard lock(context_mutex_);
        // Dropping the old entry first keeps at most one object per GUID, and null data simply
        // removes it. The old object may be destroyed here with context_mutex_ held, so its
        // destructor must not call GetImmediateContext or SetPrivateDataInterface on this device.
        std::erase_if(private_data_, [&](const auto& kept) { return kept.first == guid; });
        if (data != nullptr) private_data_.emplace_back(guid, ComPtr<IUnknown>::retain(const_cast<IUnknown*>(data)));
        return S_OK;
    }

    std::optional<std::size_t> adapter() const { return adapter_; }
    LUID luid() const { return luid_; }
    const StatePtr& state() const { return state_; }

private:
    // Covers only the interfaces reached through the ID3D11Device1 base; the others need their own
    // casts in QueryInterface. Without the device1 option the object passes for a plain
    // ID3D11Device, so callers cannot reach OpenSharedResource1 by asking for the newer interface.
    bool answers(REFIID riid) const override {
        return riid == IID_ID3D11Device || (options_.device1 && riid == IID_ID3D11Device1);
    }
    StatePtr state_;
    std::optional<std::size_t> adapter_;
    LUID luid_;
    FakeD3d11Options options_;
    std::mutex context_mutex_;  // over the context and the private data
    ComPtr<ID3D11DeviceContext> context_;
    // Declared after context_, so it is destroyed before it when the device goes.
    std::vector<std::pair<GUID, ComPtr<IUnknown>>> private_data_;
    std::atomic<bool> protected_{false};
};

// Gives null for a null pointer and for a device of another implementation. No reference is added,
// so the result lives only as long as the caller's.
inline FakeD3d11Device* fake_device(ID3D11Device* device) { return dynamic_cast<FakeD3d11Device*>(device); }

}  // namespace tavrinel::fakes::gpu_parts
