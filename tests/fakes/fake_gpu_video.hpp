#pragma once
// The scripted GPU's video processor objects (enumerator, processor, input and output views).

#include "fakes/fake_gpu_context.hpp"

namespace tavrinel::fakes::gpu_parts {

// ---- The video processor (ID3D11VideoDevice, ID3D11VideoContext) ----
// Written from the d3d11.h documentation of the video processor: an enumerator made for one
// content description (input and output sizes) says which formats it takes in and gives out
// (CheckVideoProcessorFormat); input views name a texture and its array slice, output views a
// texture made with D3D11_BIND_RENDER_TARGET; VideoProcessorBlt converts the enabled stream's
// input view into the output view, in the stream's and output's colour spaces (all zero by default:
// full-range RGB, BT.601, nominal range undefined = 16-235). Sizes must equal the enumerator's
// (scaling is not modelled); B8G8R8A8 and NV12 in and out.

inline bool video_format(DXGI_FORMAT format) { return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_NV12; }

template <class Interface>
class FakeVideoChild : public FakeComObject<Interface> {
public:
    explicit FakeVideoChild(ID3D11Device* device) : device_(ComPtr<ID3D11Device>::retain(device)) {}
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override { *device = ComPtr<ID3D11Device>(device_).detach(); }
    ID3D11Device* device() const { return device_.get(); }

private:
    ComPtr<ID3D11Device> device_;
};

class FakeVideoEnumerator final : public FakeVideoChild<ID3D11VideoProcessorEnumerator> {
public:
    FakeVideoEnumerator(ID3D11Device* device, const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& desc)
        : FakeVideoChild(device), desc_(desc) {}
    HRESULT STDMETHODCALLTYPE CheckVideoProcessorFormat(DXGI_FORMAT format, UINT* flags) override {
        if (flags == nullptr) return E_INVALIDARG;
        *flags = video_format(format) ? D3D11_VIDEO_PROCESSOR_FORMAT_SUPPORT_INPUT | D3D11_VIDEO_PROCESSOR_FORMAT_SUPPORT_OUTPUT
                                      : 0;
        return S_OK;
    }
    const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& desc() const { return desc_; }

private:
    bool answers(REFIID) const override { return false; }
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC desc_;
};

class FakeVideoProcessor final : public FakeVideoChild<ID3D11VideoProcessor> {
public:
    FakeVideoProcessor(ID3D11Device* device, const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& desc)
        : FakeVideoChild(device), desc_(desc) {}
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC desc_;
    D3D11_VIDEO_PROCESSOR_COLOR_SPACE stream_space{};
    D3D11_VIDEO_PROCESSOR_COLOR_SPACE output_space{};

private:
    bool answers(REFIID) const override { return false; }
};

// A view over one array slice of a texture.
template <class Interface>
class FakeVideoView final : public FakeVideoChild<Interface> {
public:
    FakeVideoView(ID3D11Device* device, ComPtr<ID3D11Texture2D> texture, UINT slice)
        : FakeVideoChild<Interface>(device), texture_(std::move(texture)), slice_(slice) {}
    FakeTexture& texture() const { return *fake_texture(texture_.get()); }
    UINT slice() const { return slice_; }

private:
    bool answers(REFIID) const override { return false; }
    ComPtr<ID3D11Texture2D> texture_;
    UINT slice_;
};
using FakeInputView = FakeVideoView<ID3D11VideoProcessorInputView>;
using FakeOutputView = FakeVideoView<ID3D11VideoProcessorOutputView>;

}  // namespace tavrinel::fakes::gpu_parts
