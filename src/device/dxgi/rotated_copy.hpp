#pragma once
// The desktop as a rotated output shows it. Desktop duplication hands out the image of the
// output's mode unrotated (DXGI_OUTDUPL_DESC.Rotation says how the output turns it), so the worker
// turns it: the image is copied to a staging texture, turned on the CPU and written into the
// published texture. No shader is involved, and the device's pipeline state is not touched.

#include <cstdint>
#include <vector>

#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"

namespace tavrinel::device::dxgi {

struct ShownSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Whether the output turns its image (a quarter, half or three-quarter turn).
bool turns_image(DXGI_MODE_ROTATION rotation);

// The size the output shows: the mode's size, its sides swapped for a quarter turn either way.
ShownSize shown_size(std::uint32_t width, std::uint32_t height, DXGI_MODE_ROTATION rotation);

// Writes the width x height image (4-byte pixels, rows `pitch` bytes apart) into `shown`, rows
// packed, as the output shows it: ROTATE90 turns it a quarter clockwise (the image's top row
// becomes the right column), ROTATE180 half, ROTATE270 a quarter counter-clockwise. `shown` holds
// width x height pixels.
void turn_pixels(const std::uint8_t* image, std::size_t pitch, std::uint32_t width, std::uint32_t height,
                 DXGI_MODE_ROTATION rotation, std::uint32_t* shown);

// The worker's copy of a turned desktop image into a published texture of the shown size.
class RotatedCopy {
public:
    RotatedCopy(std::uint32_t mode_width, std::uint32_t mode_height, DXGI_MODE_ROTATION rotation)
        : width_(mode_width), height_(mode_height), rotation_(rotation) {}

    // False when a step failed: the frame is skipped. The staging texture is made once.
    bool copy(ID3D11Device& device, ID3D11DeviceContext& context, ID3D11Texture2D& desktop, ID3D11Texture2D& target);

private:
    std::uint32_t width_;
    std::uint32_t height_;
    DXGI_MODE_ROTATION rotation_;
    platform::ComPtr<ID3D11Texture2D> staging_;
    std::vector<std::uint32_t> shown_;
};

}  // namespace tavrinel::device::dxgi
