#include "fakes/fake_desktop.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

#include "fakes/call_log.hpp"
#include "fakes/fake_com_object.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

using platform::win32::Registry;

namespace {

// What the next acquire of an output answers: an image, a failure, success without a resource,
// an update of the pointer alone, or a desktop switch.
struct AcquireEvent {
    HRESULT result = S_OK;
    std::optional<std::uint32_t> seed;
    bool pointer_only = false;
    std::vector<DuplicationRefusal> refusals;  // a desktop switch: DuplicateOutput's answers after it
};

// A refusal of DuplicateOutput until the clock reaches `until`.
struct ActiveRefusal {
    HRESULT result = S_OK;
    std::chrono::nanoseconds until{0};
};

struct OutputState {
    FakeDisplayOutput description;
    std::deque<AcquireEvent> events;
    std::deque<ActiveRefusal> refusals;
    int live_duplications = 0;
};

}  // namespace

struct FakeDesktop::State {
    std::shared_ptr<CallLog> log;
    std::optional<HRESULT> enter(const std::string& call) { return log->enter(call); }

    std::atomic<platform::Clock*> clock{&platform::system_clock()};

    mutable std::mutex mutex;  // over what follows
    mutable std::condition_variable changed;
    std::vector<std::vector<OutputState>> adapters;

    // The output's desktop switch begins now: its refusals run one after the other from now on.
    void begin_switch(std::size_t adapter, std::size_t output, const std::vector<DuplicationRefusal>& refusals) {
        std::chrono::nanoseconds at = clock.load()->now();
        std::lock_guard lock(mutex);
        auto& active = adapters[adapter][output].refusals;
        active.clear();
        for (const DuplicationRefusal& r : refusals) {
            at += r.lasting;
            active.push_back(ActiveRefusal{r.result, at});
        }
    }
    // What DuplicateOutput answers now because of a desktop switch (S_OK: nothing).
    HRESULT refusal(std::size_t adapter, std::size_t output) {
        const std::chrono::nanoseconds now = clock.load()->now();
        std::lock_guard lock(mutex);
        auto& active = adapters[adapter][output].refusals;
        while (!active.empty() && active.front().until <= now) active.pop_front();
        return active.empty() ? S_OK : active.front().result;
    }
};

namespace {

using State = FakeDesktop::State;

std::vector<std::uint8_t> bytes_of_pixels(const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> bytes(pixels.size() * 4);
    std::memcpy(bytes.data(), pixels.data(), bytes.size());
    return bytes;
}

class FakeDuplication final : public FakeComObject<IDXGIOutputDuplication> {
public:
    FakeDuplication(std::shared_ptr<State> state, ID3D11Device* device, std::size_t adapter, std::size_t output)
        : state_(std::move(state)), adapter_(adapter), output_(output) {
        std::lock_guard lock(state_->mutex);
        OutputState& o = state_->adapters[adapter_][output_];
        o.live_duplications++;
        rotation_ = o.description.rotation;
        image_ = FakeGpu::create_texture(device, bgra_texture_desc(o.description.width, o.description.height));
    }

    void STDMETHODCALLTYPE GetDesc(DXGI_OUTDUPL_DESC* desc) override {
        state_->enter("IDXGIOutputDuplication::GetDesc");
        if (desc == nullptr) return;
        *desc = DXGI_OUTDUPL_DESC{};
        D3D11_TEXTURE2D_DESC image{};
        image_->GetDesc(&image);
        desc->ModeDesc.Width = image.Width;
        desc->ModeDesc.Height = image.Height;
        desc->ModeDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc->Rotation = rotation_;
    }

    HRESULT STDMETHODCALLTYPE AcquireNextFrame(UINT timeout_ms, DXGI_OUTDUPL_FRAME_INFO* info,
                                               IDXGIResource** resource) override {
        // IDXGIOutputDuplication::AcquireNextFrame's return values: E_INVALIDARG for a missing
        // out-pointer, DXGI_ERROR_ACCESS_LOST once the duplication is invalid (a desktop switch, a
        // mode change), DXGI_ERROR_INVALID_CALL while the previous frame is held,
        // DXGI_ERROR_WAIT_TIMEOUT when no new frame came within the timeout.
        if (auto hr = state_->enter("IDXGIOutputDuplication::AcquireNextFrame")) return *hr;
        if (info == nullptr || resource == nullptr) return E_INVALIDARG;
        *resource = nullptr;
        if (removed_) return DXGI_ERROR_DEVICE_REMOVED;
        if (lost_) return DXGI_ERROR_ACCESS_LOST;
        if (acquired_) return DXGI_ERROR_INVALID_CALL;
        std::unique_lock lock(state_->mutex);
        auto& events = state_->adapters[adapter_][output_].events;
        if (!state_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !events.empty(); })) {
            return DXGI_ERROR_WAIT_TIMEOUT;
        }
        const AcquireEvent event = events.front();
        events.pop_front();
        state_->changed.notify_all();
        lock.unlock();
        if (event.result == DXGI_ERROR_ACCESS_LOST) {
            lost_ = true;
            state_->begin_switch(adapter_, output_, event.refusals);
        }
        if (event.result == DXGI_ERROR_DEVICE_REMOVED) removed_ = true;
        if (FAILED(event.result)) return event.result;
        *info = DXGI_OUTDUPL_FRAME_INFO{};
        acquired_ = true;
        // Performance-counter time, never zero for a real update: DXGI_OUTDUPL_FRAME_INFO says a zero
        // LastPresentTime means the image was not updated, a zero LastMouseUpdateTime that the
        // pointer was not.
        const std::int64_t now = state_->clock.load()->now().count() / 100 + 1;
        if (event.pointer_only) {
            info->LastMouseUpdateTime.QuadPart = now;
            info->PointerPosition.Visible = TRUE;
        } else if (event.seed) {
            info->LastPresentTime.QuadPart = now;
            info->AccumulatedFrames = 1;
            D3D11_TEXTURE2D_DESC desc{};
            image_->GetDesc(&desc);
            FakeGpu::write(image_.get(),
                           bytes_of_pixels(FakeDesktop::image_of(*event.seed, desc.Width, desc.Height)));
        } else {
            return S_OK;
        }
        // The desktop image answers IDXGIResource, as the texture it is.
        return image_->QueryInterface(IID_IDXGIResource, reinterpret_cast<void**>(resource));
    }

    HRESULT STDMETHODCALLTYPE ReleaseFrame() override {
        // DXGI_ERROR_INVALID_CALL when no frame is held, DXGI_ERROR_ACCESS_LOST once the duplication
        // is invalid (IDXGIOutputDuplication::ReleaseFrame).
        if (auto hr = state_->enter("IDXGIOutputDuplication::ReleaseFrame")) return *hr;
        if (removed_) return DXGI_ERROR_DEVICE_REMOVED;
        if (lost_) return DXGI_ERROR_ACCESS_LOST;
        if (!acquired_) return DXGI_ERROR_INVALID_CALL;
        acquired_ = false;
        // The system reuses the image for the next frame at once: the application may read it only
        // between AcquireNextFrame and ReleaseFrame (the ReleaseFrame remarks).
        D3D11_TEXTURE2D_DESC desc{};
        image_->GetDesc(&desc);
        const std::vector<std::uint32_t> scribble(std::size_t{desc.Width} * desc.Height, kScribble);
        FakeGpu::write(image_.get(), bytes_of_pixels(scribble));
        return S_OK;
    }

    static constexpr std::uint32_t kScribble = 0xDEADBEEFu;

private:
    ~FakeDuplication() override {
        std::lock_guard lock(state_->mutex);
        state_->adapters[adapter_][output_].live_duplications--;
    }
    bool answers(REFIID riid) const override { return riid == IID_IDXGIOutputDuplication; }

    std::shared_ptr<State> state_;
    std::size_t adapter_;
    std::size_t output_;
    platform::ComPtr<ID3D11Texture2D> image_;
    DXGI_MODE_ROTATION rotation_ = DXGI_MODE_ROTATION_IDENTITY;
    bool acquired_ = false;
    bool lost_ = false;
    bool removed_ = false;
};

class FakeOutputObject final : public FakeComObject<IDXGIOutput1> {
public:
    FakeOutputObject(std::shared_ptr<State> state, std::size_t adapter, std::size_t output)
        : state_(std::move(state)), adapter_(adapter), output_(output) {}

    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) override {
        if (auto hr = state_->enter("IDXGIOutput::GetDesc")) return *hr;
        if (desc == nullptr) return E_INVALIDARG;
        // DesktopCoordinates are in the desktop's (rotated) orientation, Rotation says how the
        // image is turned (DXGI_OUTPUT_DESC, DXGI_OUTDUPL_DESC: the application rotates the
        // unrotated image it is given).
        std::lock_guard lock(state_->mutex);
        const FakeDisplayOutput& o = state_->adapters[adapter_][output_].description;
        if (o.description_fails) return E_FAIL;
        *desc = DXGI_OUTPUT_DESC{};
        o.device_name.copy(desc->DeviceName, std::min<std::size_t>(o.device_name.size(), 32));
        const bool sideways = o.rotation == DXGI_MODE_ROTATION_ROTATE90 || o.rotation == DXGI_MODE_ROTATION_ROTATE270;
        desc->DesktopCoordinates = {0, 0, static_cast<LONG>(sideways ? o.height : o.width),
                                    static_cast<LONG>(sideways ? o.width : o.height)};
        desc->AttachedToDesktop = TRUE;
        desc->Rotation = o.rotation;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) override {
        // IDXGIOutput1::DuplicateOutput's return values: E_INVALIDARG for a device not made on the
        // output's adapter or while the output is already duplicated; after a desktop switch the
        // scripted refusals (E_ACCESSDENIED on the secure desktop, DXGI_ERROR_UNSUPPORTED,
        // DXGI_ERROR_NOT_CURRENTLY_AVAILABLE), each for its span of the clock.
        if (auto hr = state_->enter("IDXGIOutput1::DuplicateOutput")) return *hr;
        if (device == nullptr || duplication == nullptr) return E_INVALIDARG;
        *duplication = nullptr;
        platform::ComPtr<ID3D11Device> d3d;
        if (FAILED(device->QueryInterface(IID_ID3D11Device, d3d.put_void())) || !d3d) return E_INVALIDARG;
        if (FakeGpu::adapter_index_of(d3d.get()) != adapter_) return E_INVALIDARG;
        if (const HRESULT refused = state_->refusal(adapter_, output_); FAILED(refused)) return refused;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->adapters[adapter_][output_].live_duplications > 0) return E_INVALIDARG;
        }
        *duplication = new FakeDuplication(state_, d3d.get(), adapter_, output_);
        return S_OK;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IDXGIOutput || riid == IID_IDXGIOutput1; }
    std::shared_ptr<State> state_;
    std::size_t adapter_;
    std::size_t output_;
};

}  // namespace

namespace {

std::vector<FakeGpuAdapter> adapters_for(std::size_t count) {
    std::vector<FakeGpuAdapter> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i].luid = LUID{static_cast<DWORD>(0x100 + i), 0};
    return out;
}

}  // namespace

FakeDesktop::FakeDesktop(FakeGpu& gpu, std::vector<FakeDisplayAdapter> adapters)
    : FakeDesktop(nullptr, &gpu, std::move(adapters)) {}

FakeDesktop::FakeDesktop(std::vector<FakeDisplayAdapter> adapters)
    : FakeDesktop(std::make_unique<FakeGpu>(adapters_for(adapters.size())), nullptr, std::move(adapters)) {}

FakeDesktop::FakeDesktop(std::unique_ptr<FakeGpu> own_gpu, FakeGpu* gpu, std::vector<FakeDisplayAdapter>&& adapters)
    : own_gpu_(std::move(own_gpu)), gpu_(gpu != nullptr ? gpu : own_gpu_.get()), state_(std::make_shared<State>()) {
    state_->log = gpu_->log();
    for (FakeDisplayAdapter& adapter : adapters) {
        std::vector<OutputState> outputs;
        for (FakeDisplayOutput& output : adapter.outputs) outputs.push_back(OutputState{std::move(output), {}, {}, 0});
        state_->adapters.push_back(std::move(outputs));
    }
    std::shared_ptr<State> state = state_;
    gpu_->set_outputs([state](std::size_t adapter, UINT index, IDXGIOutput** output) -> HRESULT {
        if (adapter >= state->adapters.size() || index >= state->adapters[adapter].size()) return DXGI_ERROR_NOT_FOUND;
        *output = new FakeOutputObject(state, adapter, index);
        return S_OK;
    });
}

FakeDesktop::~FakeDesktop() { gpu_->set_outputs({}); }

platform::ComPtr<ID3D11Device> FakeDesktop::create_device(std::size_t adapter) {
    return gpu_->create_d3d11_device(adapter);
}

void FakeDesktop::present(std::size_t adapter, std::size_t output, std::uint32_t seed) {
    std::lock_guard lock(state_->mutex);
    AcquireEvent event;
    event.seed = seed;
    state_->adapters[adapter][output].events.push_back(std::move(event));
    state_->changed.notify_all();
}

void FakeDesktop::script_acquire(std::size_t adapter, std::size_t output, HRESULT hr) {
    std::lock_guard lock(state_->mutex);
    AcquireEvent event;
    event.result = hr;
    state_->adapters[adapter][output].events.push_back(std::move(event));
    state_->changed.notify_all();
}

void FakeDesktop::switch_desktop(std::size_t adapter, std::size_t output, std::vector<DuplicationRefusal> refusals) {
    std::lock_guard lock(state_->mutex);
    AcquireEvent event;
    event.result = DXGI_ERROR_ACCESS_LOST;
    event.refusals = std::move(refusals);
    state_->adapters[adapter][output].events.push_back(std::move(event));
    state_->changed.notify_all();
}

void FakeDesktop::move_pointer(std::size_t adapter, std::size_t output) {
    std::lock_guard lock(state_->mutex);
    AcquireEvent event;
    event.pointer_only = true;
    state_->adapters[adapter][output].events.push_back(std::move(event));
    state_->changed.notify_all();
}

void FakeDesktop::set_clock(platform::Clock& clock) { state_->clock.store(&clock); }

void FakeDesktop::set_mode(std::size_t adapter, std::size_t output, UINT width, UINT height) {
    std::lock_guard lock(state_->mutex);
    state_->adapters[adapter][output].description.width = width;
    state_->adapters[adapter][output].description.height = height;
}

void FakeDesktop::fail(const std::string& call, HRESULT hr) { state_->log->fail(call, hr); }

void FakeDesktop::clear_failure(const std::string& call) { state_->log->clear_failure(call); }

std::vector<std::string> FakeDesktop::calls() const { return state_->log->calls(); }

std::size_t FakeDesktop::call_count(const std::string& call) const {
    const std::vector<std::string> calls = state_->log->calls();
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

int FakeDesktop::live_duplications(std::size_t adapter, std::size_t output) const {
    std::lock_guard lock(state_->mutex);
    return state_->adapters[adapter][output].live_duplications;
}

int FakeDesktop::live_textures() const { return gpu_->live_textures(); }

bool FakeDesktop::multithread_protected(ID3D11Device* device) const { return FakeGpu::multithread_protected(device); }

int FakeDesktop::bad_copies() const { return gpu_->bad_copies(); }

bool FakeDesktop::wait_until_consumed(std::size_t adapter, std::size_t output, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->adapters[adapter][output].events.empty(); });
}

std::uint32_t FakeDesktop::pixel_value(std::uint32_t seed, std::uint32_t x, std::uint32_t y) {
    return (seed * 0x01000193u) ^ (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ 0xFF000000u;
}

std::vector<std::uint32_t> FakeDesktop::pixels_of(ID3D11Texture2D* texture) {
    const std::vector<std::uint8_t> bytes = FakeGpu::bytes_of(texture);
    std::vector<std::uint32_t> pixels(bytes.size() / 4);
    std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
    return pixels;
}

void FakeDesktop::paint(ID3D11Texture2D* texture, const std::vector<std::uint32_t>& pixels) {
    FakeGpu::write(texture, bytes_of_pixels(pixels));
}

std::vector<std::uint32_t> FakeDesktop::image_of(std::uint32_t seed, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) pixels[std::size_t{y} * width + x] = pixel_value(seed, x, y);
    }
    return pixels;
}

}  // namespace tavrinel::fakes
