#pragma once
// The one way Direct3D 11 frames reach a hardware encoder. Each frame's texture is checked against
// what the encoder was opened for (its device, its size, its format), then copied into a texture
// of a small pool the stage owns, converted from BGRA to NV12 by the Direct3D 11 video processor
// when the encoder's input type is NV12. The encoder reads the pool's texture, so the caller's
// texture (a capture slot) can be written again as soon as the frame call returns, however long
// the encoder holds the picture. A pool texture is written again once the encoder gave out the
// picture it holds; the pool grows to the encoder's delay (the pictures it holds at once), at most
// kMaxPool textures.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/result.hpp"
#include "encoder/encode_error.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"

namespace tavrinel::encoder::gpu_interop {

class GpuInputStage {
public:
    // A picture the encoder has not given out after this many later ones is taken as dropped, and
    // its texture reused. No hardware encoder holds more pictures at once.
    static constexpr std::size_t kMaxPool = 16;

    struct Shape {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        DXGI_FORMAT frames = DXGI_FORMAT_NV12;   // what frames arrive in: B8G8R8A8_UNORM or NV12
        DXGI_FORMAT encoder = DXGI_FORMAT_NV12;  // what the encoder's input type declares
    };

    // Unsupported when the shape needs a conversion the device cannot make (no video processor,
    // or one that does not take BGRA in or give NV12 out), naming the call; BackendFailure for a
    // failed call.
    static Result<GpuInputStage, EncodeError> open(platform::ComPtr<ID3D11Device> device, Shape shape);

    GpuInputStage(GpuInputStage&&) noexcept;
    GpuInputStage& operator=(GpuInputStage&&) noexcept;
    ~GpuInputStage();

    // Copies the texture's subresource into a pool texture tagged with `time` and answers that
    // texture (subresource 0), which stays the stage's. InvalidInput for a texture of another
    // device, size or format, or a subresource it does not have; a failed call is BackendFailure.
    Result<ID3D11Texture2D*, EncodeError> copy_in(ID3D11Texture2D* texture, std::uint32_t subresource,
                                                  std::int64_t time);
    // The encoder gave out the picture of that time, or refused it: its texture may be written again.
    void picture_out(std::int64_t time);
    // The encoder holds no picture any more (after a drain).
    void all_out();
    std::size_t pool_size() const;

    struct State;

private:
    explicit GpuInputStage(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tavrinel::encoder::gpu_interop
