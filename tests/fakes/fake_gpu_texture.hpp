/*
 * Wraps a shared Surface in a COM object that answers as both a D3D11 texture and a DXGI resource,
 * so that several textures can stand over the same bytes. CreateSharedHandle publishes the
 * surface, with the LUID of the device, in the handle table of the GPU state. The state's mutex
 * guards that table and also the live texture count, which a counted texture raises when made and
 * lowers when destroyed.
 */
#pragma once
// The scripted GPU's textures: ID3D11Texture2D over a shared surface, with the DXGI resource
// interfaces that share it through handles.

#include <optional>
#include <vector>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_gpu_parts.hpp"
#include "platform/d3d/textures.hpp"

namespace tavrinel::fakes::gpu_parts {

// ---- Textures ----


class FakeTexture final : public FakeComObject<ID3D11Texture2D>, public IDXGIResource1 {
public:
    // The counted flag is kept for the texture's lifetime so that the destructor undoes exactly
    // what the constructor did to live_textures.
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
        // IDXGIResource1 derives from IDXGIResource, so one pointer serves both identifiers.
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
            // Access bits other than shared read and write are refused, so GENERIC_ALL fails here.
            return E_INVALIDARG;
        }
        std::lock_guard lock(state_->mutex);
        // Taking the number and filling the table entry happen under one lock, so two threads
        // cannot get the same handle.
        const std::uintptr_t value = state_->next_handle++;
        state_->handles[value] = SharedHandle{surface_, luid_of_device(device_.get()), true};
        *handle = reinterpret_cast<HANDLE>(value);
        return S_OK;
    }
    // Both base interfaces declare AddRef and Release; sending them to FakeComObject gives the
    // object a single reference count, whichever interface the caller holds.
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject<ID3D11Texture2D>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject<ID3D11Texture2D>::Release(); }

    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* desc) override {
        if (desc != nullptr) *desc = surface_->desc;
    }
    // The copied ComPtr's reference is detached into the caller's pointer, and the caller must
    // release it.
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override { *device = ComPtr<ID3D11Device>(device_).detach(); }

    ID3D11Device* device() const { return device_.get(); }
    Surface& surface() { return *surface_; }
    const std::shared_ptr<Surface>& shared_surface() const { return surface_; }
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

// Gives null for a null resource or one that is not a FakeTexture.
inline FakeTexture* fake_texture(ID3D11Resource* resource) { return dynamic_cast<FakeTexture*>(resource); }

}  // namespace tavrinel::fakes::gpu_parts
