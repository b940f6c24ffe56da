#pragma once
// Windows.Graphics.Capture's capture session and its access request, which the mingw-w64 headers
// do not declare. Declared from the documentation, for both builds.

#include <cstdint>

#include "platform/decl/winrt_foundation.hpp"

namespace tavrinel::platform::decl {

inline constexpr WCHAR kGraphicsCaptureSessionClass[] = TAV_WIDE("Windows.Graphics.Capture.GraphicsCaptureSession");
inline constexpr WCHAR kGraphicsCaptureAccessClass[] = TAV_WIDE("Windows.Graphics.Capture.GraphicsCaptureAccess");

struct IGraphicsCaptureSession : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE StartCapture() = 0;
};
// {814E42A9-F70F-4AD7-939B-FDDCC6EB880D}
inline constexpr IID IID_IGraphicsCaptureSession = {
    0x814e42a9, 0xf70f, 0x4ad7, {0x93, 0x9b, 0xfd, 0xdc, 0xc6, 0xeb, 0x88, 0x0d}};

// Whether the mouse pointer is drawn into the frames (Windows 10 2004).
struct IGraphicsCaptureSession2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean value) = 0;
};
// {2C39AE40-7D2E-5044-804E-8B6799D4CF9E}
inline constexpr IID IID_IGraphicsCaptureSession2 = {
    0x2c39ae40, 0x7d2e, 0x5044, {0x80, 0x4e, 0x8b, 0x67, 0x99, 0xd4, 0xcf, 0x9e}};

// Whether the system draws its border around the captured window (Windows 10 20348).
struct IGraphicsCaptureSession3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_IsBorderRequired(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsBorderRequired(boolean value) = 0;
};
// {F2CDD966-22AE-5EA1-9596-3A289344C3BE}
inline constexpr IID IID_IGraphicsCaptureSession3 = {
    0xf2cdd966, 0x22ae, 0x5ea1, {0x95, 0x96, 0x3a, 0x28, 0x93, 0x44, 0xc3, 0xbe}};

struct IGraphicsCaptureSessionStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE IsSupported(boolean* supported) = 0;
};
// {2224A540-5974-49AA-B232-0882536F4CB5}
inline constexpr IID IID_IGraphicsCaptureSessionStatics = {
    0x2224a540, 0x5974, 0x49aa, {0xb2, 0x32, 0x08, 0x82, 0x53, 0x6f, 0x4c, 0xb5}};

// Windows.Graphics.Capture.GraphicsCaptureAccessKind.
enum class GraphicsCaptureAccessKind : std::int32_t { Borderless = 0, Programmatic = 1 };

// Windows.Security.Authorization.AppCapabilityAccess.AppCapabilityAccessStatus.
enum class AppCapabilityAccessStatus : std::int32_t {
    DeniedBySystem = 0,
    NotDeclaredByApp = 1,
    DeniedByUser = 2,
    UserPromptRequired = 3,
    Allowed = 4,
};

using IAccessStatusOperation = IAsyncOperation<AppCapabilityAccessStatus>;
using IAccessStatusCompletedHandler = IAsyncOperationCompletedHandler<AppCapabilityAccessStatus>;
// The two instances' type signatures:
// pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};enum(Windows.Security.Authorization.AppCapabilityAccess.AppCapabilityAccessStatus;i4))
// {827CAF42-5FE6-5B5B-84CE-C44834134D3D}
inline constexpr IID IID_IAccessStatusOperation = {
    0x827caf42, 0x5fe6, 0x5b5b, {0x84, 0xce, 0xc4, 0x48, 0x34, 0x13, 0x4d, 0x3d}};
// pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};enum(Windows.Security.Authorization.AppCapabilityAccess.AppCapabilityAccessStatus;i4))
// {6EA0F2E9-BC97-58E8-A3A6-C829B9E5F2AA}
inline constexpr IID IID_IAccessStatusCompletedHandler = {
    0x6ea0f2e9, 0xbc97, 0x58e8, {0xa3, 0xa6, 0xc8, 0x29, 0xb9, 0xe5, 0xf2, 0xaa}};

// GraphicsCaptureAccess's statics: asks the system for a capture capability (Windows 10 20348).
struct IGraphicsCaptureAccessStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE RequestAccessAsync(GraphicsCaptureAccessKind request,
                                                         IAccessStatusOperation** operation) = 0;
};
// {743ED370-06EC-5040-A58A-901F0F757095}
inline constexpr IID IID_IGraphicsCaptureAccessStatics = {
    0x743ed370, 0x06ec, 0x5040, {0xa5, 0x8a, 0x90, 0x1f, 0x0f, 0x75, 0x70, 0x95}};

}  // namespace tavrinel::platform::decl
