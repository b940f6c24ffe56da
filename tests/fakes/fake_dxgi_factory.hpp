#pragma once
// The DXGI factory of a scripted machine: CreateDXGIFactory1 makes an IDXGIFactory1 whose
// EnumAdapters1 lists the machine's adapters in order (DXGI_ERROR_NOT_FOUND past the last,
// DXGI_ERROR_INVALID_CALL without an out-parameter). Calls are logged to the machine's CallLog
// ("CreateDXGIFactory1", "IDXGIFactory1::EnumAdapters1").

#include <cstddef>
#include <memory>
#include <utility>

#include "fakes/fake_com_object.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

// State: a CallLog with `adapters`, a list; Adapter: an IDXGIAdapter1 made as Adapter(state, index).
template <class State, class Adapter>
class FakeAdapterFactory final : public FakeComObject<IDXGIFactory1> {
public:
    explicit FakeAdapterFactory(std::shared_ptr<State> state) : state_(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override {
        if (auto hr = state_->enter("IDXGIFactory1::EnumAdapters1")) return *hr;
        if (adapter == nullptr) return DXGI_ERROR_INVALID_CALL;
        *adapter = nullptr;
        if (index >= state_->adapters.size()) return DXGI_ERROR_NOT_FOUND;
        *adapter = new Adapter(state_, index);
        return S_OK;
    }

private:
    bool answers(REFIID riid) const override { return riid == IID_IDXGIFactory1; }
    std::shared_ptr<State> state_;
};

template <class State, class Adapter>
void install_adapter_factory(platform::win32::Registry& r, const std::shared_ptr<State>& state) {
    r.create_dxgi_factory1 = [state](REFIID riid, void** factory) -> HRESULT {
        if (auto hr = state->enter("CreateDXGIFactory1")) return *hr;
        auto* made = new FakeAdapterFactory<State, Adapter>(state);
        const HRESULT hr = made->QueryInterface(riid, factory);
        made->Release();
        return hr;
    };
}

}  // namespace tavrinel::fakes
