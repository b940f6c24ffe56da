#pragma once
// The error of an encode session's frame filters.

#include <cstdint>
#include <string_view>

namespace tavrinel::encoder {

enum class FrameFilterError : std::uint8_t {
    Failed = 0,
    GpuFrameUnsupported = 1,
};

std::string_view message(FrameFilterError error);

}  // namespace tavrinel::encoder
