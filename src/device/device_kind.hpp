#pragma once
// The class of a capture device: one byte inside the library, a 32-bit integer in C records.

#include <cstdint>

namespace tavrinel::device {

enum class DeviceKind : std::uint8_t {
    Monitor = 0,          // a display output
    Window = 1,           // a window; there is no list of windows
    Camera = 2,           // a video capture source
    AudioInput = 3,       // an audio capture endpoint
    AudioOutput = 4,      // an audio render endpoint
    ProcessLoopback = 5,  // the audio of one process tree; there is no list of processes
};

}  // namespace tavrinel::device
