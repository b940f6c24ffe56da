#pragma once
// Windows.Graphics.Capture's capture item, frame pool and frames, with the desktop interop that
// makes an item for a window, which the mingw-w64 headers do not declare. Declared from the
// documentation, for both builds.

#include "platform/decl/direct3d11_interop.hpp"
#include "platform/decl/graphics_capture_session.hpp"

namespace tavrinel::platform::decl {

inline constexpr WCHAR kGraphicsCaptureItemClass[] = TAV_WIDE("Windows.Graphics.Capture.GraphicsCaptureItem");
inline constexpr WCHAR kDirect3D11CaptureFramePoolClass[] =
    TAV_WIDE("Windows.Graphics.Capture.Direct3D11CaptureFramePool");

struct IGraphicsCaptureItem;
struct IDirect3D11CaptureFramePool;

using IItemClosedHandler = ITypedEventHandler<IGraphicsCaptureItem, IInspectable>;
using IFrameArrivedHandler = ITypedEventHandler<IDirect3D11CaptureFramePool, IInspectable>;
// pinterface({9de1c534-6ae1-11e0-84e1-18a905bcc53f};rc(Windows.Graphics.Capture.GraphicsCaptureItem;{79c3f95b-31f7-4ec2-a464-632ef5d30760});cinterface(IInspectable))
// {E9C610C0-A68C-5BD9-8021-8589346EEEE2}
inline constexpr IID IID_IItemClosedHandler = {
    0xe9c610c0, 0xa68c, 0x5bd9, {0x80, 0x21, 0x85, 0x89, 0x34, 0x6e, 0xee, 0xe2}};
// pinterface({9de1c534-6ae1-11e0-84e1-18a905bcc53f};rc(Windows.Graphics.Capture.Direct3D11CaptureFramePool;{24eb6d22-1975-422e-82e7-780dbd8ddf24});cinterface(IInspectable))
// {51A947F7-79CF-5A3E-A3A5-1289CFA6DFE8}
inline constexpr IID IID_IFrameArrivedHandler = {
    0x51a947f7, 0x79cf, 0x5a3e, {0xa3, 0xa5, 0x12, 0x89, 0xcf, 0xa6, 0xdf, 0xe8}};

// The activation factory's desktop interop: an item for a window or a monitor.
struct IGraphicsCaptureItemInterop : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID iid, void** item) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID iid, void** item) = 0;
};
// {3628E81B-3CAC-4C60-B7F4-23CE0E0C3356}
inline constexpr IID IID_IGraphicsCaptureItemInterop = {
    0x3628e81b, 0x3cac, 0x4c60, {0xb7, 0xf4, 0x23, 0xce, 0x0e, 0x0c, 0x33, 0x56}};

struct IGraphicsCaptureItem : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(SizeInt32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Closed(IItemClosedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Closed(EventRegistrationToken token) = 0;
};
// {79C3F95B-31F7-4EC2-A464-632EF5D30760}
inline constexpr IID IID_IGraphicsCaptureItem = {
    0x79c3f95b, 0x31f7, 0x4ec2, {0xa4, 0x64, 0x63, 0x2e, 0xf5, 0xd3, 0x07, 0x60}};

// One captured image: its surface, when it was taken, and the size of the content within it.
struct IDirect3D11CaptureFrame : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Surface(IDirect3DSurface** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(std::int64_t* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentSize(SizeInt32* value) = 0;
};
// {FA50C623-38DA-4B32-ACF3-FA9734AD800E}
inline constexpr IID IID_IDirect3D11CaptureFrame = {
    0xfa50c623, 0x38da, 0x4b32, {0xac, 0xf3, 0xfa, 0x97, 0x34, 0xad, 0x80, 0x0e}};

struct IDirect3D11CaptureFramePool : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Recreate(IDirect3DDevice* device, DirectXPixelFormat format,
                                               std::int32_t buffers, SizeInt32 size) = 0;
    // S_OK with NULL when no frame is waiting.
    virtual HRESULT STDMETHODCALLTYPE TryGetNextFrame(IDirect3D11CaptureFrame** frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameArrived(IFrameArrivedHandler* handler,
                                                       EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCaptureSession(IGraphicsCaptureItem* item,
                                                           IGraphicsCaptureSession** session) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DispatcherQueue(IInspectable** queue) = 0;
};
// {24EB6D22-1975-422E-82E7-780DBD8DDF24}
inline constexpr IID IID_IDirect3D11CaptureFramePool = {
    0x24eb6d22, 0x1975, 0x422e, {0x82, 0xe7, 0x78, 0x0d, 0xbd, 0x8d, 0xdf, 0x24}};

// The frame pool's statics for a pool the system fills from its own threads, with no dispatcher
// queue (Windows 10 1809).
struct IDirect3D11CaptureFramePoolStatics2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateFreeThreaded(IDirect3DDevice* device, DirectXPixelFormat format,
                                                         std::int32_t buffers, SizeInt32 size,
                                                         IDirect3D11CaptureFramePool** pool) = 0;
};
// {589B103F-6BBC-5DF5-A991-02E28B3B66D5}
inline constexpr IID IID_IDirect3D11CaptureFramePoolStatics2 = {
    0x589b103f, 0x6bbc, 0x5df5, {0xa9, 0x91, 0x02, 0xe2, 0x8b, 0x3b, 0x66, 0xd5}};

}  // namespace tavrinel::platform::decl
