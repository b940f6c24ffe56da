#pragma once
// Windows.Graphics.Capture.GraphicsCaptureSession's statics (IsSupported), which the mingw-w64
// headers do not declare. Windows only: the Linux stand-in has no Windows Runtime.
#ifdef _WIN32

#include <inspectable.h>

namespace tavrinel::platform::decl {

inline constexpr wchar_t kGraphicsCaptureSessionClass[] = L"Windows.Graphics.Capture.GraphicsCaptureSession";

// {2224A540-5974-49AA-B232-0882536F4CB5}
inline constexpr IID IID_IGraphicsCaptureSessionStatics = {
    0x2224a540, 0x5974, 0x49aa, {0xb2, 0x32, 0x08, 0x82, 0x53, 0x6f, 0x4c, 0xb5}};

struct IGraphicsCaptureSessionStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE IsSupported(boolean* supported) = 0;
};

}  // namespace tavrinel::platform::decl

#endif
