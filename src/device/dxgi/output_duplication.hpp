#pragma once
// Duplicating one output of the device's adapter.

#include <cstdint>
#include <functional>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"

namespace tavrinel::device::dxgi {

struct OpenedDuplication {
    platform::ComPtr<IDXGIOutputDuplication> duplication;
    std::uint32_t width = 0;  // the desktop mode's size: the duplicated image's, unrotated
    std::uint32_t height = 0;
    DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY;  // how the output turns the image
};

// How the shared worker duplicates its output: duplicate_output, or a test's own duplication.
using DuplicationOpener =
    std::function<Result<OpenedDuplication, CaptureError>(ID3D11Device& device, std::uint32_t output_index)>;

// The output at the index on the device's adapter, duplicated for the device: the adapter
// unobtainable, no IDXGIOutput1 or a zero mode size answer BackendFailure; any failure to get the
// output answers InvalidInput; a refused DuplicateOutput answers AccessDenied.
Result<OpenedDuplication, CaptureError> duplicate_output(ID3D11Device& device, std::uint32_t output_index);

}  // namespace tavrinel::device::dxgi
