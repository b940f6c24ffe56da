/*
 * Plays the Direct3D 12 side of the scripted GPU: resources backed by plain memory, and a device
 * that creates, shares and opens them. CreateSharedHandle puts a resource's surface and the
 * device's LUID in the shared state's handle table, and OpenSharedHandle, or a Direct3D 11 device
 * on the same state, looks it up there. Queues, allocators, lists, fences and unshared resources
 * go to an optional work object. Without that object the device still makes resources itself but
 * answers E_NOTIMPL for the rest.
 */
#pragma once
// The scripted GPU's Direct3D 12 devices and resources.

#include "fakes/fake_gpu_parts.hpp"
#include "fakes/fake_com_object.hpp"

namespace tavrinel::fakes::gpu_parts {

// ---- Direct3D 12 ----

class FakeResource final : public FakeComObject<ID3D12Resource> {
public:
    // The surface may be shared with other textures, so its bytes outlive this object while anyone
    // else holds it. The shared flag decides whether CreateSharedHandle accepts the resource.
    FakeResource(std::shared_ptr<Surface> surface, bool shared, D3D12_RESOURCE_DESC desc)
        : surface_(std::move(surface)), shared_(shared), desc_(desc) {}
    bool shared() const { return shared_; }
    const std::shared_ptr<Surface>& surface() const { return surface_; }

    // Textures in a default heap cannot be mapped (ID3D12Resource::Map documentation).
    HRESULT STDMETHODCALLTYPE Map(UINT, const D3D12_RANGE*, void**) override { return E_INVALIDARG; }
    void STDMETHODCALLTYPE Unmap(UINT, const D3D12_RANGE*) override {}
    // The description is written through the caller's pointer, which must not be null, and the
    // same pointer is returned.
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
    // work may be null; the methods that use it test for that.
    FakeD3d12Device(StatePtr state, D3d12Options options, std::shared_ptr<D3d12DeviceWork> work)
        : state_(std::move(state)), options_(options), work_(std::move(work)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        const HRESULT hr = FakeComObject<ID3D12Device>::QueryInterface(riid, object);
        // The work object is asked only when the base does not know the interface, so it can add
        // interfaces but not replace ID3D12Device. Success and other errors go back unchanged.
        if (hr != E_NOINTERFACE || !work_) return hr;
        return work_->query_device(riid, object);
    }

    HRESULT STDMETHODCALLTYPE CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid,
                                                 void** queue) override {
        if (auto hr = state_->enter("ID3D12Device::CreateCommandQueue")) return *hr;
        if (desc == nullptr || queue == nullptr) return E_INVALIDARG;
        // Bad arguments are reported before the lack of a work object, so E_INVALIDARG wins over
        // E_NOTIMPL.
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
        // The node mask and the initial pipeline state are not passed on.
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
            // Compared with the LUID that CreateSharedHandle stored, so a handle opens only on a
            // device with the same adapter LUID.
            if (!same_luid(it->second.luid, options_.luid)) return E_INVALIDARG;
            surface = it->second.surface;
        }
        // Rebuilt from the surface's Direct3D 11 description, so fields with no counterpart here,
        // such as Layout and Flags, stay zero. It must be filled before the surface pointer is
        // moved away below.
        D3D12_RESOURCE_DESC desc{};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = surface->desc.Width;
        desc.Height = surface->desc.Height;
        desc.DepthOrArraySize = static_cast<std::uint16_t>(surface->desc.ArraySize);
        desc.MipLevels = static_cast<std::uint16_t>(surface->desc.MipLevels);
        desc.Format = surface->desc.Format;
        desc.SampleDesc = surface->desc.SampleDesc;
        // Marked as shared, so the opened resource can itself be given a further handle.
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
            // Recorded before the remaining checks, so requests that are later refused, and those
            // that only validate arguments, are in the list too. Of the clear value only its
            // presence is kept.
            state_->resources.push_back({*heap, flags, *desc, initial, clear != nullptr});
        }
        if (resource == nullptr) return S_FALSE;  // documented: a NULL out only checks the arguments
        *resource = nullptr;
        // Only unshared resources go to the work object. Shared ones are always made here, because
        // CreateSharedHandle needs a FakeResource.
        if ((flags & D3D12_HEAP_FLAG_SHARED) == 0 && work_) {
            return work_->create_resource(*heap, *desc, riid, resource);
        }
        // Width is 64 bits wide in Direct3D 12; this limit also ensures that the cast to UINT
        // below loses nothing.
        if (desc->Width == 0 || desc->Height == 0 || desc->Width > 16384 || desc->Height > 16384) return E_INVALIDARG;
        const bool shared = (flags & D3D12_HEAP_FLAG_SHARED) != 0;
        if (shared && options_.refuses_shared_heap) return E_INVALIDARG;
        const bool target = (desc->Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0;
        // Lets a test play a device that cannot render to BGRA; the same format without the render
        // target flag still passes.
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
        // The render target bit matters after opening: the Direct3D 11 device refuses a video
        // output view on a texture without it.
        seen.BindFlags = D3D11_BIND_SHADER_RESOURCE | (target ? UINT{D3D11_BIND_RENDER_TARGET} : UINT{0});
        // BGRA at 16384x8192 passes the side limit but needs 512 MiB, twice the maximum. A format
        // unknown to pixel_bytes counts as 0 bytes, so it passes and gets an empty buffer.
        if (surface_bytes(seen) > kMaxSurfaceBytes) return E_OUTOFMEMORY;
        return hand_out(new FakeResource(make_surface(seen), shared, *desc), riid, resource);
    }

    HRESULT STDMETHODCALLTYPE CreateSharedHandle(ID3D12DeviceChild* object, const SECURITY_ATTRIBUTES*, DWORD access,
                                                 const WCHAR*, HANDLE* handle) override {
        if (auto hr = state_->enter("ID3D12Device::CreateSharedHandle")) return *hr;
        if (object == nullptr || handle == nullptr || access != GENERIC_ALL) return DXGI_ERROR_INVALID_CALL;
        // Null for any object that is not a FakeResource, which is then refused just like a
        // resource created without the shared heap flag.
        auto* resource = dynamic_cast<FakeResource*>(object);
        if (resource == nullptr || !resource->shared()) return E_INVALIDARG;
        std::lock_guard lock(state_->mutex);
        // Each call takes a new number, counting up from 0x100, so two handles to one resource are
        // separate entries. An entry holds the surface itself, so the handle still opens after the
        // resource is released.
        const std::uintptr_t value = state_->next_handle++;
        state_->handles[value] = SharedHandle{resource->surface(), options_.luid, true};
        *handle = reinterpret_cast<HANDLE>(value);
        return S_OK;
    }

    LUID* STDMETHODCALLTYPE GetAdapterLuid(LUID* result) override {
        // The method returns no HRESULT, so a scripted failure has no effect here.
        state_->enter("ID3D12Device::GetAdapterLuid");
        *result = options_.luid;
        return result;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D12Device; }
    StatePtr state_;
    D3d12Options options_;
    // Shared ownership, so the work object stays alive at least as long as the device.
    std::shared_ptr<D3d12DeviceWork> work_;
};

}  // namespace tavrinel::fakes::gpu_parts
