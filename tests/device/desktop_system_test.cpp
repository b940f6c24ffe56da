// Display outputs and their duplication on the machine itself: under wine the real DXGI (one
// adapter, one output, DuplicateOutput answering E_NOTIMPL) and Direct3D 11, with a duplication of
// our own that hands out real textures so the worker's copies run on a real device context; on
// Linux the stand-in without DXGI.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "device/dxgi/display_outputs.hpp"
#include "device/dxgi/dxgi_capture.hpp"
#include "device/dxgi/rotated_copy.hpp"
#include "device/gpu/gpu_adapters.hpp"
#include "platform/agile_com_object.hpp"
#include "platform/d3d/textures.hpp"
#ifdef _WIN32
#include "support/d3d11_read_back.hpp"
#include "support/under_wine.hpp"
#endif

namespace tavrinel::device::dxgi {
namespace {

using platform::ComPtr;

#ifndef _WIN32

// Built only where _WIN32 is not defined. Listing fails there instead of giving an empty list, so
// a caller can tell a missing DXGI from a machine without a monitor.
TEST(DesktopOnTheMachine, WithoutDxgiThereIsNoOutput) {
    EXPECT_EQ(list_display_outputs().error(), CaptureError::backend_failure());
}

#else

using tavrinel::testing::under_wine;

// A failed creation comes back as an empty pointer, so callers assert on the result before they
// dereference it.
ComPtr<ID3D11Device> make_device() {
    auto device = gpu::d3d11_create_device(nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT);
    return device.ok() ? std::move(device).value() : ComPtr<ID3D11Device>();
}

// The id and name from the list are fed back into the lookup on the adapter of a new device. That
// gives index 0 as long as the first listed output is also the first output of that adapter.
TEST(DesktopOnTheMachine, OutputsAreListedAndFoundOnTheDevicesAdapter) {
    auto listed = list_display_outputs();
    ASSERT_TRUE(listed.ok());
    ASSERT_GE(listed.value().size(), 1u);
    // Wine has exactly one output. A real machine may have several, so there only the lower bound
    // of one is checked.
    if (under_wine()) {
        EXPECT_EQ(listed.value().size(), 1u);
    }
    const DeviceInfo& first = listed.value()[0];
    EXPECT_EQ(first.index, 0u);
    EXPECT_TRUE(first.is_default);
    EXPECT_FALSE(first.name.empty());
    EXPECT_EQ(first.id.tag(), DeviceId::Tag::DxgiOutput);

    ComPtr<ID3D11Device> device = make_device();
    ASSERT_TRUE(device);
    auto adapter = adapter_of_device(*device.get());
    ASSERT_TRUE(adapter.ok());
    IDXGIAdapter& a = *adapter.value().get();
    EXPECT_EQ(find_output_on_adapter(a, DeviceSelector{first.id}).value(), 0u);
    EXPECT_EQ(find_output_on_adapter(a, DeviceSelector{DeviceSelector::FriendlyName{first.name}}).value(), 0u);
    // The tag is right but the name matches nothing, so the lookup itself has to refuse. An index
    // past the last output, as below, gives the same error.
    EXPECT_EQ(find_output_on_adapter(a, DeviceSelector{DeviceId(DeviceId::Tag::DxgiOutput, "no such output")}).error(),
              CaptureError::invalid_input());
    EXPECT_TRUE(adapter_output_at(a, 0).ok());
    EXPECT_EQ(adapter_output_at(a, 1000).error(), CaptureError::invalid_input());
}

TEST(DesktopOnTheMachine, WinesDuplicationRefusalIsAccessDenied) {
    if (!under_wine()) GTEST_SKIP() << "only wine's answer is known";
    ComPtr<ID3D11Device> device = make_device();
    ASSERT_TRUE(device);
    EXPECT_EQ(duplicate_output(*device.get(), 0).error(), CaptureError::access_denied());
    // The screen session behind the capture interface meets the refusal when its worker sets up.
    DesktopCaptureRequest request;
    request.gpu_device = {EncodeDevice::Kind::D3d11, device.get()};
    request.target = DeviceSelector{DeviceSelector::Default{}};
    request.time_base = {1, 30};
    EXPECT_EQ(desktop_capture_box_dxgi(request).error(), CaptureError::access_denied());
}

// A duplication that hands out real textures of the caller's device, each filled with a known
// picture, in the documented acquire and release order.
class TextureDuplication final
    : public platform::AgileComObject<IDXGIOutputDuplication, IID_IDXGIOutputDuplication> {
public:
    // The size and rotation are merely reported by GetDesc and not compared with the queued
    // textures. Callers must queue images of the unrotated width x height themselves.
    TextureDuplication(UINT width, UINT height, DXGI_MODE_ROTATION rotation)
        : width_(width), height_(height), rotation_(rotation) {}

    // The test queues images while the worker acquires them on its own thread, hence the lock.
    // Images are handed out in the order they were queued.
    void queue(ComPtr<ID3D11Texture2D> image) {
        std::lock_guard lock(mutex_);
        images_.push_back(std::move(image));
    }
    // Counts acquires that found an image; timeouts and refused calls leave it alone.
    int acquired() const { return acquired_count_.load(); }

    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override {
        *parent = nullptr;
        return E_NOINTERFACE;
    }
    void STDMETHODCALLTYPE GetDesc(DXGI_OUTDUPL_DESC* desc) override {
        *desc = DXGI_OUTDUPL_DESC{};
        desc->ModeDesc.Width = width_;
        desc->ModeDesc.Height = height_;
        desc->ModeDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc->Rotation = rotation_;
    }
    // Takes the oldest queued image, or waits out the timeout when there is none. The out pointer
    // is cleared first, so the caller gets null with each failure code.
    HRESULT STDMETHODCALLTYPE AcquireNextFrame(UINT timeout_ms, DXGI_OUTDUPL_FRAME_INFO* info,
                                               IDXGIResource** resource) override {
        *resource = nullptr;
        // One frame at a time: a second acquire before ReleaseFrame is refused, so a worker that
        // forgot to release would get no further image.
        if (held_) return DXGI_ERROR_INVALID_CALL;
        ComPtr<ID3D11Texture2D> image;
        {
            // The lock covers just the removal from the queue. Held over the sleep below, it would
            // block queue() for a whole timeout.
            std::lock_guard lock(mutex_);
            if (!images_.empty()) {
                image = std::move(images_.front());
                images_.pop_front();
            }
        }
        if (!image) {
            // Waiting the full timeout keeps the acquiring loop from spinning. An image queued
            // during the sleep is picked up by the next acquire.
            Sleep(timeout_ms);
            return DXGI_ERROR_WAIT_TIMEOUT;
        }
        *info = DXGI_OUTDUPL_FRAME_INFO{};
        // A new desktop image: one frame, presented now.
        info->AccumulatedFrames = 1;
        // A present time other than zero marks a new desktop image; DXGI reports zero when only
        // the pointer changed.
        QueryPerformanceCounter(&info->LastPresentTime);
        held_ = true;
        ++acquired_count_;
        // QueryInterface adds a reference for the caller. The local pointer drops its own on
        // return, so the caller's reference keeps the texture alive.
        return image->QueryInterface(IID_IDXGIResource, reinterpret_cast<void**>(resource));
    }
    HRESULT STDMETHODCALLTYPE GetFrameDirtyRects(UINT, RECT*, UINT*) override { return DXGI_ERROR_INVALID_CALL; }
    HRESULT STDMETHODCALLTYPE GetFrameMoveRects(UINT, DXGI_OUTDUPL_MOVE_RECT*, UINT*) override {
        return DXGI_ERROR_INVALID_CALL;
    }
    HRESULT STDMETHODCALLTYPE GetFramePointerShape(UINT, void*, UINT*, DXGI_OUTDUPL_POINTER_SHAPE_INFO*) override {
        return DXGI_ERROR_INVALID_CALL;
    }
    HRESULT STDMETHODCALLTYPE MapDesktopSurface(DXGI_MAPPED_RECT*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE UnMapDesktopSurface() override { return DXGI_ERROR_INVALID_CALL; }
    HRESULT STDMETHODCALLTYPE ReleaseFrame() override {
        if (!held_) return DXGI_ERROR_INVALID_CALL;
        held_ = false;
        return S_OK;
    }

private:
    UINT width_;
    UINT height_;
    DXGI_MODE_ROTATION rotation_;
    std::mutex mutex_;
    std::deque<ComPtr<ID3D11Texture2D>> images_;
    // A plain bool without the lock, so AcquireNextFrame and ReleaseFrame must be called from one
    // thread at a time.
    bool held_ = false;
    // Atomic because the acquiring thread increments it while the test reads it from another.
    std::atomic<int> acquired_count_{0};
};

// The sides differ so that a quarter turn shows in the size: 64 x 32 becomes 32 x 64.
constexpr UINT kWidth = 64;
constexpr UINT kHeight = 32;

// Opaque, with the seed in red, y in green and x in blue: seed 2 at x 5, y 3 gives 0xFF020305.
// Each value must stay below 256 or it spills into the next channel; 64 x 32 images and seeds up
// to 4 fit.
std::uint32_t pixel(std::uint32_t seed, UINT x, UINT y) { return 0xFF000000u | (seed << 16) | (y << 8) | x; }

ComPtr<ID3D11Texture2D> image_texture(ID3D11Device& device, std::uint32_t seed) {
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    for (UINT y = 0; y < kHeight; ++y) {
        for (UINT x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = pixel(seed, x, y);
    }
    const D3D11_TEXTURE2D_DESC desc = platform::d3d::bgra_texture_desc(kWidth, kHeight);
    // Rows are 64 * 4 = 256 bytes apart; the slice pitch has no meaning for a 2D texture. Direct3D
    // copies this data during creation, so the vector may go when the function returns.
    const D3D11_SUBRESOURCE_DATA data{pixels.data(), kWidth * 4, 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_TRUE(SUCCEEDED(device.CreateTexture2D(&desc, &data, texture.put())));
    return texture;
}

// The texture's pixels, read back through a staging copy.
std::vector<std::uint32_t> read_back(ID3D11Device& device, ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    const std::vector<std::uint8_t> bytes = tavrinel::testing::read_back_rows(device, texture, desc.Height, desc.Width * 4);
    std::vector<std::uint32_t> pixels(bytes.size() / 4);
    // The data pointer of an empty vector may be null, which memcpy does not accept even for zero
    // bytes. A failed read back then yields an empty vector, which cannot equal the expected
    // picture.
    if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
}

// The worker copies (and for a rotated output turns) real textures on a real device context.
TEST(DesktopOnTheMachine, TheWorkerCopiesRealTexturesOnTheCallersDevice) {
    ComPtr<ID3D11Device> device = make_device();
    ASSERT_TRUE(device);
    // Identity needs a straight copy and ROTATE90 a turned one, so both ways of filling the
    // handed-out texture run on the real context.
    for (DXGI_MODE_ROTATION rotation : {DXGI_MODE_ROTATION_IDENTITY, DXGI_MODE_ROTATION_ROTATE90}) {
        SCOPED_TRACE(static_cast<int>(rotation));
        ComPtr<IDXGIOutputDuplication> owned = TextureDuplication::make<TextureDuplication>(kWidth, kHeight, rotation);
        // A borrowed pointer for the calls the interface lacks. The owning pointer lives to the
        // end of the loop body, so the count can still be read after the capture has closed.
        auto* duplication = static_cast<TextureDuplication*>(owned.get());
        WorkerEnvironment environment;
        // Stands in for the real DuplicateOutput, which wine refuses. The size it reports is the
        // one before rotation; the capture has to work out the shown size itself.
        environment.opener = [&](ID3D11Device&, std::uint32_t) -> Result<OpenedDuplication, CaptureError> {
            return OpenedDuplication{owned, kWidth, kHeight, rotation};
        };
        DesktopCaptureRequest request;
        request.gpu_device = {EncodeDevice::Kind::D3d11, device.get()};
        request.target = DeviceSelector{DeviceSelector::Default{}};
        request.time_base = {1, 30};
        auto opened = DxgiCapture::open(request, environment);
        ASSERT_TRUE(opened.ok()) << opened.error().message();
        DxgiCapture& capture = *opened.value();
        const ShownSize shown = shown_size(kWidth, kHeight, rotation);
        EXPECT_EQ(capture.geometry().width, shown.width);
        EXPECT_EQ(capture.geometry().height, shown.height);

        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(seed);
            duplication->queue(image_texture(*device.get(), seed));
            std::vector<std::uint32_t> image(kWidth * kHeight);
            for (UINT y = 0; y < kHeight; ++y) {
                for (UINT x = 0; x < kWidth; ++x) image[y * kWidth + x] = pixel(seed, x, y);
            }
            // The expected picture is turned on the CPU from the same pixel formula. A turn only
            // swaps the sides, so the pixel count stays 64 * 32 = 2048.
            std::vector<std::uint32_t> expected(kWidth * kHeight);
            turn_pixels(reinterpret_cast<const std::uint8_t*>(image.data()), kWidth * 4, kWidth, kHeight, rotation,
                        expected.data());
            auto frame = capture.poll_frame_blocking(5, 0);
            ASSERT_TRUE(frame.ok()) << frame.error().message();
            // The pts counts the frames handed out by this capture, from 0: seed 1 gives 0 and
            // seed 4 gives 3.
            EXPECT_EQ(frame.value().pts, static_cast<std::int64_t>(seed - 1));
            auto* texture = static_cast<ID3D11Texture2D*>(frame.value().gpu()->pointer);
            D3D11_TEXTURE2D_DESC desc{};
            texture->GetDesc(&desc);
            EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
            EXPECT_EQ(desc.Width, shown.width);
            EXPECT_EQ(read_back(*device.get(), texture), expected);
            // The frame must go back before the next round, because a poll while one is held
            // fails.
            ASSERT_TRUE(capture.release_frame().ok());
        }
        EXPECT_TRUE(capture.close().ok());
        // Four images were queued, so four acquires succeeded: none was lost and none handed out
        // twice.
        EXPECT_EQ(duplication->acquired(), 4);
    }
}

#endif

}  // namespace
}  // namespace tavrinel::device::dxgi
