#include "fakes/fake_desktop.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "fakes/call_log.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_dxgi_factory.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

using platform::win32::Registry;
using platform::win32::with_registry;

namespace {

// What the next acquire of an output answers: an image, a failure, or success without a resource.
struct AcquireEvent {
    HRESULT result = S_OK;
    std::optional<std::uint32_t> seed;
};

struct OutputState {
    FakeDisplayOutput description;
    std::deque<AcquireEvent> events;
    int live_duplications = 0;
};

}  // namespace

struct FakeDesktop::State : CallLog {
    mutable std::mutex mutex;  // over what follows
    mutable std::condition_variable changed;
    std::vector<std::vector<OutputState>> adapters;
    std::vector<const ID3D11Device*> protected_devices;
    int live_textures = 0;
    int bad_copies = 0;
};

namespace {

using State = FakeDesktop::State;

// A texture whose pixels live in memory; also the IDXGIResource the duplication hands out.
class FakeTexture final : public FakeComObject<ID3D11Texture2D>, public IDXGIResource {
public:
    FakeTexture(std::shared_ptr<State> state, ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc, bool counted)
        : state_(std::move(state)),
          device_(platform::ComPtr<ID3D11Device>::retain(device)),
          desc_(desc),
          pixels_(std::size_t{desc.Width} * desc.Height),
          counted_(counted) {
        if (counted_) {
            std::lock_guard lock(state_->mutex);
            ++state_->live_textures;
        }
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object != nullptr && riid == IID_IDXGIResource) {
            *object = static_cast<IDXGIResource*>(this);
            AddRef();
            return S_OK;
        }
        return FakeComObject<ID3D11Texture2D>::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject<ID3D11Texture2D>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject<ID3D11Texture2D>::Release(); }

    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* desc) override {
        if (desc != nullptr) *desc = desc_;
    }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override {
        *device = platform::ComPtr<ID3D11Device>(device_).detach();
    }

    const D3D11_TEXTURE2D_DESC& desc() const { return desc_; }
    std::vector<std::uint32_t>& pixels() { return pixels_; }

private:
    ~FakeTexture() override {
        if (counted_) {
            std::lock_guard lock(state_->mutex);
            --state_->live_textures;
        }
    }
    bool answers(REFIID riid) const override { return riid == IID_ID3D11Texture2D || riid == IID_ID3D11Resource; }

    std::shared_ptr<State> state_;
    platform::ComPtr<ID3D11Device> device_;
    D3D11_TEXTURE2D_DESC desc_;
    std::vector<std::uint32_t> pixels_;
    bool counted_;
};

FakeTexture* fake_texture(ID3D11Resource* resource) {
    return static_cast<FakeTexture*>(static_cast<ID3D11Texture2D*>(resource));
}

class FakeImmediateContext final : public FakeComObject<ID3D11DeviceContext> {
public:
    explicit FakeImmediateContext(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource* destination, UINT destination_subresource, UINT x,
                                                 UINT y, UINT z, ID3D11Resource* source, UINT source_subresource,
                                                 const D3D11_BOX* box) override {
        state_->enter("ID3D11DeviceContext::CopySubresourceRegion");
        FakeTexture* to = fake_texture(destination);
        FakeTexture* from = fake_texture(source);
        const D3D11_BOX whole{0, 0, 0, from->desc().Width, from->desc().Height, 1};
        const D3D11_BOX b = box != nullptr ? *box : whole;
        const bool fits = destination_subresource == 0 && source_subresource == 0 && z == 0 && b.left < b.right &&
                          b.top < b.bottom && b.right <= from->desc().Width && b.bottom <= from->desc().Height &&
                          x + (b.right - b.left) <= to->desc().Width && y + (b.bottom - b.top) <= to->desc().Height &&
                          to->desc().Format == from->desc().Format;
        if (!fits) {
            count_bad_copy();
            return;
        }
        for (UINT row = 0; row < b.bottom - b.top; ++row) {
            for (UINT column = 0; column < b.right - b.left; ++column) {
                to->pixels()[std::size_t{y + row} * to->desc().Width + x + column] =
                    from->pixels()[std::size_t{b.top + row} * from->desc().Width + b.left + column];
            }
        }
    }
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override {
        state_->enter("ID3D11DeviceContext::CopyResource");
        FakeTexture* to = fake_texture(destination);
        FakeTexture* from = fake_texture(source);
        if (to == from || to->desc().Width != from->desc().Width || to->desc().Height != from->desc().Height ||
            to->desc().Format != from->desc().Format) {
            count_bad_copy();
            return;
        }
        to->pixels() = from->pixels();
    }

private:
    bool answers(REFIID) const override { return false; }
    void count_bad_copy() {
        std::lock_guard lock(state_->mutex);
        ++state_->bad_copies;
    }
    std::shared_ptr<State> state_;
};

class FakeDisplayAdapterObject;

class FakeDevice final : public FakeComObject<ID3D11Device>, public IDXGIDevice, public ID3D11Multithread {
public:
    FakeDevice(std::shared_ptr<State> state, std::size_t adapter)
        : state_(std::move(state)), adapter_(adapter), context_(platform::ComPtr<ID3D11DeviceContext>::adopt(new FakeImmediateContext(state_))) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object != nullptr && riid == IID_IDXGIDevice) {
            *object = static_cast<IDXGIDevice*>(this);
            AddRef();
            return S_OK;
        }
        if (object != nullptr && riid == IID_ID3D11Multithread) {
            *object = static_cast<ID3D11Multithread*>(this);
            AddRef();
            return S_OK;
        }
        return FakeComObject<ID3D11Device>::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeComObject<ID3D11Device>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeComObject<ID3D11Device>::Release(); }

    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                              ID3D11Texture2D** texture) override {
        if (auto hr = state_->enter("ID3D11Device::CreateTexture2D")) return *hr;
        if (desc == nullptr || texture == nullptr) return E_INVALIDARG;
        *texture = nullptr;
        if (desc->Width == 0 || desc->Height == 0 || desc->MipLevels != 1 || desc->ArraySize != 1 ||
            desc->SampleDesc.Count != 1 || desc->Format != DXGI_FORMAT_B8G8R8A8_UNORM || initial != nullptr) {
            return E_INVALIDARG;
        }
        *texture = new FakeTexture(state_, this, *desc, true);
        return S_OK;
    }
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** context) override {
        state_->enter("ID3D11Device::GetImmediateContext");
        context_->AddRef();
        *context = context_.get();
    }
    // S_OK while the device works (d3d11.h documentation); a scripted failure is the removal reason.
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override {
        if (auto hr = state_->enter("ID3D11Device::GetDeviceRemovedReason")) return *hr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter** adapter) override;
    void STDMETHODCALLTYPE Enter() override {}
    void STDMETHODCALLTYPE Leave() override {}
    BOOL STDMETHODCALLTYPE GetMultithreadProtected() override {
        std::lock_guard lock(state_->mutex);
        return std::find(state_->protected_devices.begin(), state_->protected_devices.end(),
                         static_cast<ID3D11Device*>(this)) != state_->protected_devices.end();
    }
    BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL protect) override {
        state_->enter("ID3D11Multithread::SetMultithreadProtected");
        std::lock_guard lock(state_->mutex);
        const bool was = std::find(state_->protected_devices.begin(), state_->protected_devices.end(),
                                   static_cast<ID3D11Device*>(this)) != state_->protected_devices.end();
        if (protect != 0 && !was) state_->protected_devices.push_back(this);
        return was ? TRUE : FALSE;
    }

    std::size_t adapter() const { return adapter_; }

private:
    bool answers(REFIID riid) const override { return riid == IID_ID3D11Device; }
    std::shared_ptr<State> state_;
    std::size_t adapter_;
    platform::ComPtr<ID3D11DeviceContext> context_;
};

class FakeDuplication final : public FakeComObject<IDXGIOutputDuplication> {
public:
    FakeDuplication(std::shared_ptr<State> state, ID3D11Device* device, std::size_t adapter, std::size_t output)
        : state_(std::move(state)), adapter_(adapter), output_(output) {
        std::lock_guard lock(state_->mutex);
        OutputState& o = state_->adapters[adapter_][output_];
        o.live_duplications++;
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = o.description.width;
        desc.Height = o.description.height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.SampleDesc = {1, 0};
        image_ = platform::ComPtr<FakeTexture>::adopt(new FakeTexture(state_, device, desc, false));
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
        desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
    }

    HRESULT STDMETHODCALLTYPE AcquireNextFrame(UINT timeout_ms, DXGI_OUTDUPL_FRAME_INFO* info,
                                               IDXGIResource** resource) override {
        if (auto hr = state_->enter("IDXGIOutputDuplication::AcquireNextFrame")) return *hr;
        if (info == nullptr || resource == nullptr) return E_INVALIDARG;
        *resource = nullptr;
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
        if (event.result == DXGI_ERROR_ACCESS_LOST) lost_ = true;
        if (FAILED(event.result)) return event.result;
        *info = DXGI_OUTDUPL_FRAME_INFO{};
        info->AccumulatedFrames = 1;
        acquired_ = true;
        if (!event.seed) return S_OK;
        D3D11_TEXTURE2D_DESC desc{};
        image_->GetDesc(&desc);
        image_->pixels() = FakeDesktop::image_of(*event.seed, desc.Width, desc.Height);
        image_->AddRef();
        *resource = static_cast<IDXGIResource*>(image_.get());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ReleaseFrame() override {
        if (auto hr = state_->enter("IDXGIOutputDuplication::ReleaseFrame")) return *hr;
        if (lost_) return DXGI_ERROR_ACCESS_LOST;
        if (!acquired_) return DXGI_ERROR_INVALID_CALL;
        acquired_ = false;
        // The system reuses the image for the next frame at once.
        std::fill(image_->pixels().begin(), image_->pixels().end(), kScribble);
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
    platform::ComPtr<FakeTexture> image_;
    bool acquired_ = false;
    bool lost_ = false;
};

class FakeOutputObject final : public FakeComObject<IDXGIOutput1> {
public:
    FakeOutputObject(std::shared_ptr<State> state, std::size_t adapter, std::size_t output)
        : state_(std::move(state)), adapter_(adapter), output_(output) {}

    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) override {
        if (auto hr = state_->enter("IDXGIOutput::GetDesc")) return *hr;
        if (desc == nullptr) return E_INVALIDARG;
        std::lock_guard lock(state_->mutex);
        const FakeDisplayOutput& o = state_->adapters[adapter_][output_].description;
        if (o.description_fails) return E_FAIL;
        *desc = DXGI_OUTPUT_DESC{};
        o.device_name.copy(desc->DeviceName, std::min<std::size_t>(o.device_name.size(), 32));
        desc->DesktopCoordinates = {0, 0, static_cast<LONG>(o.width), static_cast<LONG>(o.height)};
        desc->AttachedToDesktop = TRUE;
        desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) override {
        if (auto hr = state_->enter("IDXGIOutput1::DuplicateOutput")) return *hr;
        if (device == nullptr || duplication == nullptr) return E_INVALIDARG;
        *duplication = nullptr;
        platform::ComPtr<ID3D11Device> d3d;
        if (FAILED(device->QueryInterface(IID_ID3D11Device, d3d.put_void())) || !d3d) return E_INVALIDARG;
        if (static_cast<FakeDevice*>(d3d.get())->adapter() != adapter_) return E_INVALIDARG;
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

class FakeDisplayAdapterObject final : public FakeComObject<IDXGIAdapter1> {
public:
    FakeDisplayAdapterObject(std::shared_ptr<State> state, std::size_t position)
        : state_(std::move(state)), position_(position) {}

    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput** output) override {
        if (auto hr = state_->enter("IDXGIAdapter::EnumOutputs")) return *hr;
        if (output == nullptr) return E_INVALIDARG;
        *output = nullptr;
        if (index >= state_->adapters[position_].size()) return DXGI_ERROR_NOT_FOUND;
        *output = new FakeOutputObject(state_, position_, index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) override {
        if (auto hr = state_->enter("IDXGIAdapter1::GetDesc1")) return *hr;
        if (desc == nullptr) return E_INVALIDARG;
        *desc = DXGI_ADAPTER_DESC1{};
        return S_OK;
    }
    std::size_t position() const { return position_; }

private:
    bool answers(REFIID riid) const override { return riid == IID_IDXGIAdapter || riid == IID_IDXGIAdapter1; }
    std::shared_ptr<State> state_;
    std::size_t position_;
};

HRESULT STDMETHODCALLTYPE FakeDevice::GetAdapter(IDXGIAdapter** adapter) {
    if (auto hr = state_->enter("IDXGIDevice::GetAdapter")) return *hr;
    if (adapter == nullptr) return E_INVALIDARG;
    *adapter = new FakeDisplayAdapterObject(state_, adapter_);
    return S_OK;
}

}  // namespace

FakeDesktop::FakeDesktop(std::vector<FakeDisplayAdapter> adapters) : state_(std::make_shared<State>()) {
    for (FakeDisplayAdapter& adapter : adapters) {
        std::vector<OutputState> outputs;
        for (FakeDisplayOutput& output : adapter.outputs) outputs.push_back(OutputState{std::move(output), {}, 0});
        state_->adapters.push_back(std::move(outputs));
    }
    platform::win32::reset_registry();
    std::shared_ptr<State> state = state_;
    with_registry([&](Registry& r) {
        install_adapter_factory<State, FakeDisplayAdapterObject>(r, state);
    });
}

FakeDesktop::~FakeDesktop() { platform::win32::reset_registry(); }

platform::ComPtr<ID3D11Device> FakeDesktop::create_device(std::size_t adapter) {
    return platform::ComPtr<ID3D11Device>::adopt(new FakeDevice(state_, adapter));
}

void FakeDesktop::present(std::size_t adapter, std::size_t output, std::uint32_t seed) {
    std::lock_guard lock(state_->mutex);
    state_->adapters[adapter][output].events.push_back(AcquireEvent{S_OK, seed});
    state_->changed.notify_all();
}

void FakeDesktop::script_acquire(std::size_t adapter, std::size_t output, HRESULT hr) {
    std::lock_guard lock(state_->mutex);
    state_->adapters[adapter][output].events.push_back(AcquireEvent{hr, std::nullopt});
    state_->changed.notify_all();
}

void FakeDesktop::set_mode(std::size_t adapter, std::size_t output, UINT width, UINT height) {
    std::lock_guard lock(state_->mutex);
    state_->adapters[adapter][output].description.width = width;
    state_->adapters[adapter][output].description.height = height;
}

void FakeDesktop::fail(const std::string& call, HRESULT hr) { state_->CallLog::fail(call, hr); }

void FakeDesktop::clear_failure(const std::string& call) { state_->CallLog::clear_failure(call); }

std::vector<std::string> FakeDesktop::calls() const { return state_->CallLog::calls(); }

std::size_t FakeDesktop::call_count(const std::string& call) const {
    const std::vector<std::string> calls = state_->CallLog::calls();
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

int FakeDesktop::live_duplications(std::size_t adapter, std::size_t output) const {
    std::lock_guard lock(state_->mutex);
    return state_->adapters[adapter][output].live_duplications;
}

int FakeDesktop::live_textures() const {
    std::lock_guard lock(state_->mutex);
    return state_->live_textures;
}

bool FakeDesktop::multithread_protected(ID3D11Device* device) const {
    std::lock_guard lock(state_->mutex);
    return std::find(state_->protected_devices.begin(), state_->protected_devices.end(), device) !=
           state_->protected_devices.end();
}

int FakeDesktop::bad_copies() const {
    std::lock_guard lock(state_->mutex);
    return state_->bad_copies;
}

bool FakeDesktop::wait_until_consumed(std::size_t adapter, std::size_t output, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->adapters[adapter][output].events.empty(); });
}

std::uint32_t FakeDesktop::pixel_value(std::uint32_t seed, std::uint32_t x, std::uint32_t y) {
    return (seed * 0x01000193u) ^ (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ 0xFF000000u;
}

std::vector<std::uint32_t> FakeDesktop::pixels_of(ID3D11Texture2D* texture) {
    return static_cast<FakeTexture*>(texture)->pixels();
}

void FakeDesktop::paint(ID3D11Texture2D* texture, const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint32_t>& target = static_cast<FakeTexture*>(texture)->pixels();
    std::copy_n(pixels.begin(), std::min(pixels.size(), target.size()), target.begin());
}

std::vector<std::uint32_t> FakeDesktop::image_of(std::uint32_t seed, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) pixels[std::size_t{y} * width + x] = pixel_value(seed, x, y);
    }
    return pixels;
}

}  // namespace tavrinel::fakes
