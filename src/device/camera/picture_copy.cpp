#include "device/camera/picture_copy.hpp"

#include <utility>

namespace tavrinel::device::camera {

platform::mf::PictureRows PictureLayout::rows() const {
    if (format == PixelFormat::Bgra) return platform::mf::PictureRows::bgra(width, height);
    return platform::mf::PictureRows::nv12(width, height);
}

std::optional<Bytes> copy_picture(IMFMediaBuffer& buffer, const PictureLayout& layout) {
    auto picture = platform::mf::copy_picture(buffer, layout.rows(), layout.default_stride);
    if (!picture.ok()) return std::nullopt;
    return std::move(picture).value();
}

}  // namespace tavrinel::device::camera
