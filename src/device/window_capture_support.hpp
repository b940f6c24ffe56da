#pragma once
// Whether the platform's window capture (Windows.Graphics.Capture) is supported here.

namespace tavrinel::device {

// GraphicsCaptureSession.IsSupported; false when it answers false or cannot be asked (no Windows
// Runtime class, COM unavailable on this thread).
bool window_capture_supported();

}  // namespace tavrinel::device
