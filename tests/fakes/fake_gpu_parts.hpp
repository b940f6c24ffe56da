#pragma once
// What the parts of the scripted GPU (fake_gpu.cpp and the fake_gpu_*.hpp beside it) share: the
// memory behind textures, the shared handles, the GPU's state and how an object is handed out.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_gpu.hpp"

namespace tavrinel::fakes {

namespace gpu_parts {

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

inline bool same_luid(const LUID& a, const LUID& b) { return a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

// Bytes per pixel of the formats whose rows copy pixel by pixel here; 0 for others.
inline UINT pixel_bytes(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM ? 4 : 0;
}

inline std::size_t surface_bytes(const D3D11_TEXTURE2D_DESC& d) {
    const std::size_t pixels = std::size_t{d.Width} * d.Height * std::max<UINT>(d.ArraySize, 1);
    if (d.Format == DXGI_FORMAT_NV12) return pixels + pixels / 2;
    return pixels * pixel_bytes(d.Format);
}

inline std::size_t slice_bytes(const D3D11_TEXTURE2D_DESC& d) {
    return surface_bytes(d) / std::max<UINT>(d.ArraySize, 1);
}

// The row alignment of a mapped texture: what desktop drivers commonly give.
constexpr UINT kMapRowAlignment = 256;

// No test texture needs more; a larger one is refused as the driver refuses what it cannot hold.
constexpr std::size_t kMaxSurfaceBytes = std::size_t{256} << 20;

inline std::shared_ptr<Surface> make_surface(const D3D11_TEXTURE2D_DESC& desc) {
    auto surface = std::make_shared<Surface>();
    surface->desc = desc;
    surface->bytes.resize(surface_bytes(desc));
    return surface;
}

}  // namespace gpu_parts

struct FakeGpu::State {
    std::shared_ptr<CallLog> log;
    std::optional<HRESULT> enter(const std::string& call) { return log->enter(call); }

    mutable std::mutex mutex;  // over what follows
    std::vector<FakeGpuAdapter> adapters;
    bool debug_layer = false;
    Outputs outputs;
    std::vector<ResourceRequest> resources;
    std::vector<GpuDeviceRequest> devices;
    std::map<std::uintptr_t, gpu_parts::SharedHandle> handles;
    std::uintptr_t next_handle = 0x100;
    int live_textures = 0;
    int bad_copies = 0;
    std::optional<int> query_polls = 0;  // GetData polls before an event query completes; none: never
    bool remove_on_copy = false;
    bool removed = false;  // the Direct3D 11 devices were removed
    // CopyResource waits in the immediate context until Flush (or a Map) sends it to the GPU.
    bool defer_copies = false;
    std::vector<std::pair<std::shared_ptr<gpu_parts::Surface>, std::vector<std::uint8_t>>> queued_copies;

    LUID luid_of(std::optional<std::size_t> adapter) const {
        std::lock_guard lock(mutex);
        return adapter && *adapter < adapters.size() ? adapters[*adapter].luid : LUID{0, 0};
    }
    void count_bad_copy() {
        std::lock_guard lock(mutex);
        ++bad_copies;
    }
    // The queued copies land, in order.
    void run_queued_copies() {
        std::lock_guard lock(mutex);
        for (auto& [surface, bytes] : queued_copies) surface->bytes = std::move(bytes);
        queued_copies.clear();
    }
};

namespace gpu_parts {

using platform::ComPtr;

using State = FakeGpu::State;
using StatePtr = std::shared_ptr<State>;

template <class Object, class Interface>
HRESULT hand_out(Object* made, REFIID riid, Interface** out) {
    const HRESULT hr = made->QueryInterface(riid, reinterpret_cast<void**>(out));
    made->Release();
    return hr;
}

// A Direct3D 11 device's adapter; zero for a device that is not one of ours.
LUID luid_of_device(ID3D11Device* device);

}  // namespace gpu_parts

}  // namespace tavrinel::fakes
