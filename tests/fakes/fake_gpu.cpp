/*
 * Builds a test GPU around one shared State: the constructor hooks DXGI factory creation, D3D11
 * device creation and handle closing into the Registry, and each hook keeps its own reference to
 * that State. Factories give out adapter objects carrying a position and LUID, and create_device
 * reads these back from the adapter it is passed to place the new device. The setters change the
 * State under its mutex, and the inspection methods copy results out of it under the same mutex or
 * read the call log. The static helpers take a device or texture instead and answer an empty
 * value, or do nothing, when it is not one of these fakes.
 */
#include "fakes/fake_gpu.hpp"

#include <algorithm>
#include <mutex>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_gpu_d3d11.hpp"
#include "fakes/fake_gpu_d3d12.hpp"
#include "fakes/fake_gpu_parts.hpp"
#include "fakes/fake_gpu_texture.hpp"

namespace tavrinel::fakes {

using platform::ComPtr;
using platform::win32::Registry;
using namespace gpu_parts;

namespace gpu_parts {

LUID luid_of_device(ID3D11Device* device) {
    FakeD3d11Device* fake = fake_device(device);
    return fake != nullptr ? fake->luid() : LUID{0, 0};
}

}  // namespace gpu_parts

namespace {

// ---- DXGI factories ----

class FakeFactory final : public FakeComObject<IDXGIFactory4> {
public:
    explicit FakeFactory(StatePtr state) : state_(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override {
        // Entering comes before the argument checks, so a scripted failure wins over
        // DXGI_ERROR_INVALID_CALL.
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
        // The position is found under the lock, but the adapter object is made after the lock is
        // released. The scan stops at the first match, so if two adapters share a LUID the earlier
        // one is given.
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

// Refused calls leave device, level and context unwritten, because the outputs are filled only
// after the last check has passed.
HRESULT create_device(const StatePtr& state, IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type, HMODULE software,
                      UINT flags, const D3D_FEATURE_LEVEL* levels, UINT level_count, UINT sdk_version,
                      ID3D11Device** device, D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
    // The cast gives null both for no adapter and for an adapter of some other class. The request
    // records both alike, without position or LUID; the check after the log entry tells them
    // apart.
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
        // Recorded before the scripted failure and the argument checks, so device_requests also
        // lists calls that were refused. A caller that retries with other flags leaves one entry
        // per attempt.
        state->devices.push_back(request);
        // Adapter flags and the debug layer setting are read under one lock and kept in locals, so
        // the checks below run without holding the mutex.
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
    // Only the hardware type falls back to position 0. Other types called without an adapter, such
    // as WARP, keep an empty position and so are made outside the adapter list.
    if (adapter == nullptr && driver_type == D3D_DRIVER_TYPE_HARDWARE) {
        if (!first_is_hardware) return E_FAIL;
        on = 0;
    }
    if ((flags & D3D11_CREATE_DEVICE_DEBUG) != 0 && !debug_layer) return kSdkComponentMissing;
    auto made = ComPtr<ID3D11Device>::adopt(new FakeD3d11Device(state, on, FakeD3d11Options{}));
    // The level answered is 11_0 whatever list was given; the requested levels are only recorded.
    if (level != nullptr) *level = D3D_FEATURE_LEVEL_11_0;
    if (context != nullptr) fake_device(made.get())->GetImmediateContext(context);
    // Detaching hands the reference to the caller. When no device was asked for, the local pointer
    // drops its reference on return.
    if (device != nullptr) *device = made.detach();
    return S_OK;
}

}  // namespace


// Fields not set here keep their defaults; flags of 0 make the adapter count as hardware when
// create_device looks at the first one.
FakeGpuAdapter adapter_at(LUID luid, std::u16string description) {
    FakeGpuAdapter adapter;
    adapter.description = std::move(description);
    adapter.luid = luid;
    return adapter;
}

D3D11_TEXTURE2D_DESC bgra_texture_desc(UINT width, UINT height, UINT bind_flags) {
    // The qualified name matters: bind_flags has a default, so an unqualified call with two
    // arguments would find this function again and recurse without end.
    D3D11_TEXTURE2D_DESC desc = platform::d3d::bgra_texture_desc(width, height);
    desc.BindFlags = bind_flags;
    return desc;
}

FakeGpu::FakeGpu(std::vector<FakeGpuAdapter> adapters, std::shared_ptr<CallLog> log)
    : state_(std::make_shared<State>()) {
    // The log is never null after this line, which fail, clear_failure and calls rely on when they
    // dereference it unchecked. Log and adapters are both set before the hooks go in, so a hooked
    // call finds them ready.
    state_->log = log ? std::move(log) : std::make_shared<CallLog>();
    state_->adapters = std::move(adapters);
    // The hooks capture this local copy, not the FakeGpu itself, so whatever they create can share
    // the State without depending on the FakeGpu object's lifetime.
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
        // A closed handle stays in the map marked as not open, so closing it twice answers 0 the
        // second time, as an unknown handle does. Closing also drops the entry's hold on the
        // surface.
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

// FakeQuery counts down its own copy of such a number: one made with 2 answers S_FALSE twice and
// completes at the third poll, provided it was ended.
void FakeGpu::set_query_completion(std::optional<int> polls) {
    std::lock_guard lock(state_->mutex);
    state_->query_polls = polls;
}

void FakeGpu::remove_devices_at_next_copy() {
    std::lock_guard lock(state_->mutex);
    state_->remove_on_copy = true;
}

// A queued CopyResource takes the source bytes at the time of the call, so later writes to the
// source do not reach the destination. Nothing in this class switches deferring off again.
void FakeGpu::defer_copies_until_flush() {
    std::lock_guard lock(state_->mutex);
    state_->defer_copies = true;
}

void FakeGpu::set_outputs(Outputs outputs) {
    std::lock_guard lock(state_->mutex);
    state_->outputs = std::move(outputs);
}

// Bypasses create_device, so no GpuDeviceRequest is recorded and the position is not checked
// against the adapter list here.
ComPtr<ID3D11Device> FakeGpu::create_d3d11_device(std::optional<std::size_t> adapter, FakeD3d11Options options) {
    return ComPtr<ID3D11Device>::adopt(new FakeD3d11Device(state_, adapter, options));
}

ComPtr<ID3D12Device> FakeGpu::create_d3d12_device(D3d12Options options, std::shared_ptr<D3d12DeviceWork> work) {
    return ComPtr<ID3D12Device>::adopt(new FakeD3d12Device(state_, options, std::move(work)));
}

ComPtr<ID3D11Texture2D> FakeGpu::create_texture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc) {
    FakeD3d11Device* fake = fake_device(device);
    // The size is checked before make_surface runs, so an oversized description gives an empty
    // pointer instead of a large allocation.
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
    // Closed handles remain in the map, so its size would count too many; only entries still open
    // are counted.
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

// An empty result has two meanings: the device is not one of these fakes, or it was made outside
// every adapter.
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

// Returns a copy, so a test can compare bytes taken before and after a copy or write.
std::vector<std::uint8_t> FakeGpu::bytes_of(ID3D11Texture2D* texture) {
    FakeTexture* fake = fake_texture(texture);
    return fake != nullptr ? fake->surface().bytes : std::vector<std::uint8_t>{};
}

void FakeGpu::write(ID3D11Texture2D* texture, std::span<const std::uint8_t> bytes) {
    FakeTexture* fake = fake_texture(texture);
    if (fake == nullptr) return;
    std::vector<std::uint8_t>& target = fake->surface().bytes;
    // The shorter length wins. A 2 x 2 BGRA texture holds 16 bytes: given 20, the last 4 are
    // ignored; given 4, only the first pixel changes.
    std::copy_n(bytes.begin(), std::min(bytes.size(), target.size()), target.begin());
}

}  // namespace tavrinel::fakes

namespace tavrinel::fakes {

// Writes straight into the surface behind the resource, without a log entry or a command list; a
// null or foreign resource is ignored.
void FakeGpu::write(ID3D12Resource* texture, std::span<const std::uint8_t> bytes) {
    auto* fake = dynamic_cast<FakeResource*>(texture);
    if (fake == nullptr) return;
    std::vector<std::uint8_t>& target = fake->surface()->bytes;
    std::copy_n(bytes.begin(), std::min(bytes.size(), target.size()), target.begin());
}

}  // namespace tavrinel::fakes
