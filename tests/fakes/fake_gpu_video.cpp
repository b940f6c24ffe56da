/*
 * Carries out the video processor's work on the CPU, directly on the bytes of the fake textures.
 * The two setters store colour spaces on the processor object, and a later VideoProcessorBlt reads
 * them, so they must be set before the blit they are meant for. The blit checks its arguments and
 * sizes, finds the array slice behind each view, then copies equal formats or converts BGRA to
 * NV12 pixel by pixel.
 */
#include "fakes/fake_gpu_video.hpp"

#include <algorithm>
#include <cmath>

namespace tavrinel::fakes::gpu_parts {

namespace {

struct Yuv {
    double y, cb, cr;
};

// One pixel's Y'CbCr, before quantisation, in the processor's colour spaces.
Yuv to_yuv(const std::uint8_t* bgra, const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& in,
           const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& out) {
    // Maps a byte to 0..1: full range divides by 255, while limited range takes 16 to 0 and 235 to
    // 1.
    const auto level = [&](std::uint8_t v) { return in.RGB_Range == 0 ? v / 255.0 : (v - 16) / 219.0; };
    const double b = level(bgra[0]);
    const double g = level(bgra[1]);
    const double r = level(bgra[2]);
    // Matrix 1 selects the BT.709 weights, anything else BT.601. The divisors below bring chroma
    // into -0.5..0.5: full blue under BT.601 has y = 0.114 and cb = 0.886 / 1.772 = 0.5.
    const double kr = out.YCbCr_Matrix == 1 ? 0.2126 : 0.299;
    const double kb = out.YCbCr_Matrix == 1 ? 0.0722 : 0.114;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    return {y, (b - y) / (2 * (1 - kb)), (r - y) / (2 * (1 - kr))};
}

std::uint8_t quantise(double v, bool chroma, const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& out) {
    const bool full = out.Nominal_Range == D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_0_255;
    // In the 16-235 range white gives 16 + 219 = 235 and a cb of 0.5 gives 128 + 112 = 240. In
    // full range that same cb gives 255.5, which rounds to 256, so the clamp must come before the
    // cast or the byte would wrap to 0.
    const double scaled = chroma ? 128 + v * (full ? 255 : 224) : (full ? 0 : 16) + v * (full ? 255 : 219);
    return static_cast<std::uint8_t>(std::clamp(std::lround(scaled), 0L, 255L));
}

// BGRA to NV12: luma per pixel, chroma the mean of each 2 x 2 block.
void convert_bgra_to_nv12(const std::uint8_t* from, std::uint8_t* to, UINT width, UINT height,
                          const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& in, const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& out) {
    for (UINT row = 0; row < height; ++row) {
        for (UINT col = 0; col < width; ++col) {
            to[std::size_t{row} * width + col] = quantise(to_yuv(from + (std::size_t{row} * width + col) * 4, in, out).y, false, out);
        }
    }
    // Interleaved cb and cr follow the luma plane, with rows of the same byte width but half as
    // many. For a 4 x 4 picture luma fills bytes 0 to 15 and chroma 16 to 23.
    std::uint8_t* chroma = to + std::size_t{width} * height;
    for (UINT row = 0; row < height / 2; ++row) {
        for (UINT col = 0; col < width / 2; ++col) {
            double cb = 0;
            double cr = 0;
            for (UINT dy = 0; dy < 2; ++dy) {
                for (UINT dx = 0; dx < 2; ++dx) {
                    const Yuv p = to_yuv(from + ((std::size_t{row} * 2 + dy) * width + col * 2 + dx) * 4, in, out);
                    // The mean is taken before quantising, so a block is rounded once and not once
                    // per pixel.
                    cb += p.cb / 4;
                    cr += p.cr / 4;
                }
            }
            chroma[std::size_t{row} * width + col * 2] = quantise(cb, true, out);
            chroma[std::size_t{row} * width + col * 2 + 1] = quantise(cr, true, out);
        }
    }
}

}  // namespace

void FakeContext::VideoProcessorSetOutputColorSpace(ID3D11VideoProcessor* processor,
                                                    const D3D11_VIDEO_PROCESSOR_COLOR_SPACE* space) {
    // A void method has no HRESULT to return, so enter's answer is not used here.
    state_->enter("ID3D11VideoContext::VideoProcessorSetOutputColorSpace");
    auto* fake = dynamic_cast<FakeVideoProcessor*>(processor);
    if (fake != nullptr && space != nullptr) fake->output_space = *space;
}

void FakeContext::VideoProcessorSetStreamColorSpace(ID3D11VideoProcessor* processor, UINT stream,
                                                    const D3D11_VIDEO_PROCESSOR_COLOR_SPACE* space) {
    state_->enter("ID3D11VideoContext::VideoProcessorSetStreamColorSpace");
    auto* fake = dynamic_cast<FakeVideoProcessor*>(processor);
    // Only stream 0 is kept, since the blit accepts exactly one stream.
    if (fake != nullptr && space != nullptr && stream == 0) fake->stream_space = *space;
}

HRESULT FakeContext::VideoProcessorBlt(ID3D11VideoProcessor* processor, ID3D11VideoProcessorOutputView* view,
                                       UINT output_frame, UINT stream_count, const D3D11_VIDEO_PROCESSOR_STREAM* streams) {
    if (auto hr = state_->enter("ID3D11VideoContext::VideoProcessorBlt")) return *hr;
    auto* vp = dynamic_cast<FakeVideoProcessor*>(processor);
    auto* out = dynamic_cast<FakeOutputView*>(view);
    if (vp == nullptr || out == nullptr || output_frame != 0 || stream_count != 1 || streams == nullptr ||
        !streams[0].Enable) {
        return E_INVALIDARG;
    }
    auto* in = dynamic_cast<FakeInputView*>(streams[0].pInputSurface);
    if (in == nullptr) return E_INVALIDARG;
    const D3D11_TEXTURE2D_DESC& f = in->texture().surface().desc;
    const D3D11_TEXTURE2D_DESC& t = out->texture().surface().desc;
    const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& c = vp->desc_;
    if (f.Width != c.InputWidth || f.Height != c.InputHeight || t.Width != c.OutputWidth || t.Height != c.OutputHeight) {
        return E_INVALIDARG;
    }
    // Reached only when both textures match the processor's description, so a 1920 x 1080 to 1280
    // x 720 processor gets E_NOTIMPL, while a texture of the wrong size has already got
    // E_INVALIDARG.
    if (f.Width != t.Width || f.Height != t.Height) return E_NOTIMPL;  // scaling: not modelled
    // Array slices lie one after another in the surface, so slice 2 starts at twice the slice
    // size.
    const std::uint8_t* from = in->texture().surface().bytes.data() + slice_bytes(f) * in->slice();
    std::uint8_t* to = out->texture().surface().bytes.data() + slice_bytes(t) * out->slice();
    if (f.Format == t.Format) {
        // Equal formats are copied byte for byte, and the colour spaces play no part.
        std::copy_n(from, slice_bytes(f), to);
    } else if (f.Format == DXGI_FORMAT_B8G8R8A8_UNORM && t.Format == DXGI_FORMAT_NV12) {
        convert_bgra_to_nv12(from, to, f.Width, f.Height, vp->stream_space, vp->output_space);
    } else {
        return E_NOTIMPL;  // NV12 to BGRA: not modelled
    }
    return S_OK;
}

}  // namespace tavrinel::fakes::gpu_parts
