#include "device/wgc/capture_geometry.hpp"

namespace tavrinel::device::wgc {

Status<CaptureError> check_region_fits(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t surface_width, std::uint32_t surface_height) {
    if (width == 0 || height == 0) return Err(CaptureError::invalid_input());
    const std::uint64_t right = std::uint64_t{x} + width;
    const std::uint64_t bottom = std::uint64_t{y} + height;
    if (right > surface_width || bottom > surface_height) {
        return Err(CaptureError::region_out_of_bounds(x, y, width, height, surface_width, surface_height));
    }
    return {};
}

Result<CaptureGeometry, CaptureError> resolve_capture_geometry(const CaptureRegion& region, bool even_size,
                                                               std::uint32_t surface_width,
                                                               std::uint32_t surface_height) {
    CaptureGeometry geometry;
    if (!region.present) {
        const std::uint32_t width = even(surface_width, even_size);
        const std::uint32_t height = even(surface_height, even_size);
        if (width == 0 || height == 0) return Err(CaptureError::backend_failure());
        geometry.output_width = geometry.right = width;
        geometry.output_height = geometry.bottom = height;
        return geometry;
    }
    const std::uint32_t width = even(region.width, even_size);
    const std::uint32_t height = even(region.height, even_size);
    if (auto fits = check_region_fits(region.x, region.y, width, height, surface_width, surface_height); !fits.ok()) {
        return Err(fits.error());
    }
    geometry.mode = region.x == 0 && region.y == 0 ? CaptureGeometry::Mode::RegionAtOrigin
                                                   : CaptureGeometry::Mode::RegionWithOffset;
    geometry.x = region.x;
    geometry.y = region.y;
    geometry.width = geometry.output_width = width;
    geometry.height = geometry.output_height = height;
    geometry.right = region.x + width;
    geometry.bottom = region.y + height;
    return geometry;
}

}  // namespace tavrinel::device::wgc
