#pragma once
// One scripted GPU for the Linux stand-in, which the other fakes (desktop duplication, window
// capture, hardware transforms, texture sharing, the machine's device list) sit on, so a test can
// hand a texture from one to another. Written from the documented contracts of DXGI, Direct3D 11
// and Direct3D 12:
// - adapters are found by position (IDXGIFactory1::EnumAdapters1, DXGI_ERROR_NOT_FOUND past the
//   last) and by LUID (IDXGIFactory4::EnumAdapterByLuid); IDXGIDevice::GetAdapter gives a
//   device's own adapter; outputs belong to whatever fake drives a display (FakeDesktop);
// - D3D11CreateDevice: an adapter goes with D3D_DRIVER_TYPE_UNKNOWN and the unknown type needs an
//   adapter; a hardware device without an adapter is made on the first adapter, unless that one
//   is software; the software type needs its module; the debug layer must be installed;
// - staging textures map for the CPU access they were made with, rows padded to 256 bytes;
// - textures keep their D3D11_TEXTURE2D_DESC and their bytes (rows of Width x 4 bytes for BGRA, a
//   luma plane then an interleaved chroma plane for NV12, slice after slice of an array);
//   CreateTexture2D takes single-level, single-sample BGRA or NV12 textures and arrays of them
//   without initial data (NV12 of even size); the immediate
//   context copies between textures of the same size and format, NV12 a whole slice at a time
//   (Direct3D drops other copies; they are counted), maps staging textures (rows padded to 256
//   bytes) and updates default-usage textures from memory; once asked, it queues CopyResource
//   until Flush or a Map, as hardware runs it later; event queries complete after a chosen number
//   of polls or never; a device can be removed at a copy; a device keeps the interfaces given to
//   SetPrivateDataInterface until it is destroyed;
// - the video processor (ID3D11VideoDevice, ID3D11VideoContext) converts B8G8R8A8 into NV12 at
//   one size, in the colour spaces set on it (see the comment over its fakes);
// - textures made with D3D11_RESOURCE_MISC_SHARED_NTHANDLE give NT handles (IDXGIResource1) that
//   ID3D12Device::OpenSharedHandle opens on a device of the same adapter;
// - Direct3D 12 committed resources in a shared heap give NT handles (CreateSharedHandle, GENERIC_ALL
//   only); OpenSharedResource1 opens a live handle on a device of the same adapter, over the same
//   bytes, and refuses it on a device of another adapter (E_INVALIDARG).
// Every call is logged ("Interface::Method", "D3D11CreateDevice", ...) to the GPU's log, which the
// fakes on it share, and any can be made to fail with a chosen HRESULT. The GPU installs
// CreateDXGIFactory1, CreateDXGIFactory2, D3D11CreateDevice and CloseHandle while it lives.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fakes/call_log.hpp"
#include "fakes/registry_hooks.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"
#include "platform/d3d12.hpp"

namespace tavrinel::fakes {

struct FakeGpuAdapter {
    std::u16string description;  // up to 128 units; exactly 128 leaves no NUL
    UINT vendor_id = 0;
    UINT device_id = 0;
    SIZE_T dedicated_video_memory = 0;
    UINT flags = 0;
    bool description_fails = false;  // GetDesc1 answers E_FAIL
    LUID luid{};
};

// An adapter known by its LUID (and a description) alone.
FakeGpuAdapter adapter_at(LUID luid, std::u16string description = {});

// How a Direct3D 11 device made by the test differs from one D3D11CreateDevice makes.
struct FakeD3d11Options {
    bool device1 = true;      // answers ID3D11Device1
    bool multithread = true;  // answers ID3D11Multithread (ID3D10Multithread)
    bool video = true;        // answers ID3D11VideoDevice, its context ID3D11VideoContext
};

// What a Direct3D 12 device does beyond the textures it shares: queues, allocators, lists,
// fences, resources outside a shared heap and the video interfaces (FakeD3d12Engine).
class D3d12DeviceWork {
public:
    virtual ~D3d12DeviceWork() = default;
    virtual HRESULT create_command_queue(const D3D12_COMMAND_QUEUE_DESC& desc, REFIID riid, void** queue) = 0;
    virtual HRESULT create_command_allocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** allocator) = 0;
    virtual HRESULT create_command_list(D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator, REFIID riid,
                                        void** list) = 0;
    virtual HRESULT create_fence(UINT64 initial, REFIID riid, void** fence) = 0;
    virtual HRESULT create_resource(const D3D12_HEAP_PROPERTIES& heap, const D3D12_RESOURCE_DESC& desc, REFIID riid,
                                    void** resource) = 0;
    // Another interface of the device (the video device), or E_NOINTERFACE.
    virtual HRESULT query_device(REFIID riid, void** object) = 0;
};

struct D3d12Options {
    LUID luid{7, 0};                   // the device's adapter (listed by the GPU or not)
    bool refuses_shared_heap = false;  // CreateCommittedResource with the shared flag: E_INVALIDARG
    bool refuses_bgra_target = false;  // BGRA render targets: E_INVALIDARG
};

// What one CreateCommittedResource call was given.
struct ResourceRequest {
    D3D12_HEAP_PROPERTIES heap{};
    D3D12_HEAP_FLAGS heap_flags{};
    D3D12_RESOURCE_DESC desc{};
    D3D12_RESOURCE_STATES state{};
    bool clear_value = false;
};

// What one D3D11CreateDevice call was given.
struct GpuDeviceRequest {
    std::optional<std::size_t> adapter;  // the adapter's position; none for NULL
    std::optional<LUID> luid;            // and its LUID
    D3D_DRIVER_TYPE driver_type{};
    UINT flags = 0;
    bool feature_levels_given = false;
    std::vector<D3D_FEATURE_LEVEL> levels;
    UINT sdk_version = 0;
    bool wanted_level = false;
    bool wanted_context = false;
};

// A BGRA texture description as the capture paths make them: one level, one sample, default usage.
D3D11_TEXTURE2D_DESC bgra_texture_desc(UINT width, UINT height, UINT bind_flags = 0);

class FakeGpu {
public:
    // log: the call log to share with the fakes on this GPU; none: one of its own.
    explicit FakeGpu(std::vector<FakeGpuAdapter> adapters, std::shared_ptr<CallLog> log = nullptr);
    ~FakeGpu();
    FakeGpu(const FakeGpu&) = delete;
    FakeGpu& operator=(const FakeGpu&) = delete;

    // GetData polls an event query answers S_FALSE before it completes (0 at first: done at the
    // first poll); none: the GPU never gets there.
    void set_query_completion(std::optional<int> polls);
    // The next copy on a Direct3D 11 device removes the devices instead of landing: GetData and
    // GetDeviceRemovedReason answer DXGI_ERROR_DEVICE_REMOVED from then on.
    void remove_devices_at_next_copy();
    // From now on CopyResource waits in the immediate context, as on hardware, until Flush or a Map
    // sends the queued work to the GPU; until then the destination keeps its old bytes.
    void defer_copies_until_flush();
    // Whether D3D11_CREATE_DEVICE_DEBUG works (false at first: the layer is not installed).
    void set_debug_layer(bool installed);
    // What an adapter's EnumOutputs answers for an index; without one no adapter drives a display.
    using Outputs = std::function<HRESULT(std::size_t adapter, UINT index, IDXGIOutput** output)>;
    void set_outputs(Outputs outputs);

    // A Direct3D 11 device on the adapter at the position, as D3D11CreateDevice would make it, or
    // outside every adapter (none: a zero LUID).
    platform::ComPtr<ID3D11Device> create_d3d11_device(std::optional<std::size_t> adapter,
                                                       FakeD3d11Options options = {});
    // A Direct3D 12 device on the adapter of the options' LUID. `work` serves its queues, fences
    // and the rest; none: those calls answer E_NOTIMPL.
    platform::ComPtr<ID3D12Device> create_d3d12_device(D3d12Options options = {},
                                                       std::shared_ptr<D3d12DeviceWork> work = nullptr);
    // A texture on one of this GPU's devices, made without logging or failing.
    static platform::ComPtr<ID3D11Texture2D> create_texture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc);

    void fail(const std::string& call, HRESULT hr);
    void clear_failure(const std::string& call);
    std::vector<std::string> calls() const;
    const std::shared_ptr<CallLog>& log() const;
    std::vector<ResourceRequest> resource_requests() const;
    std::vector<GpuDeviceRequest> device_requests() const;
    // Handles handed out and not closed yet.
    std::size_t open_handles() const;
    // Textures made by CreateTexture2D and not yet released.
    int live_textures() const;
    // Copies Direct3D drops: between textures whose size or format differ, or outside them.
    int bad_copies() const;

    // A device of this GPU: its adapter's position (none outside every adapter) and LUID.
    static std::optional<std::size_t> adapter_index_of(ID3D11Device* device);
    static LUID adapter_of(ID3D11Device* device);
    // Whether SetMultithreadProtected(TRUE) was called on the device.
    static bool multithread_protected(ID3D11Device* device);
    // A texture of this GPU: its description and bytes (shared with every texture opened from it).
    static D3D11_TEXTURE2D_DESC desc_of(ID3D11Texture2D* texture);
    static std::vector<std::uint8_t> bytes_of(ID3D11Texture2D* texture);
    // Overwrites its bytes (as many as it holds), as the system drawing into it would.
    static void write(ID3D11Texture2D* texture, std::span<const std::uint8_t> bytes);
    // The same for a Direct3D 12 texture of this GPU (shared or opened from a handle).
    static void write(ID3D12Resource* texture, std::span<const std::uint8_t> bytes);

    struct State;

private:
    std::shared_ptr<State> state_;
    RegistryHooks hooks_;  // taken back first, when the GPU goes
};

}  // namespace tavrinel::fakes
