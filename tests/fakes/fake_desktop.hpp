#pragma once
// A scripted desktop for the Linux stand-in: display outputs on the adapters of a FakeGpu (whose
// Direct3D 11 devices and textures it uses) and output duplication, written from the documented
// contract of IDXGIOutput1 and IDXGIOutputDuplication (Microsoft's reference pages of
// IDXGIOutput1::DuplicateOutput, IDXGIOutputDuplication::AcquireNextFrame and ::ReleaseFrame,
// DXGI_OUTDUPL_FRAME_INFO and DXGI_OUTDUPL_DESC; wine implements no duplication, so it has no
// conformance test to follow):
// - DuplicateOutput answers E_INVALIDARG for a device of another adapter and while the process
//   already duplicates the output;
// - AcquireNextFrame waits up to its timeout for the next presented image (DXGI_ERROR_WAIT_TIMEOUT
//   when none comes), answers DXGI_ERROR_INVALID_CALL while the previous frame is not released,
//   and once access is lost answers DXGI_ERROR_ACCESS_LOST to every call (a removed device
//   DXGI_ERROR_DEVICE_REMOVED to every call);
// - a desktop switch (a UAC prompt, the lock screen: the secure desktop) loses access, and until
//   the switch is over DuplicateOutput answers E_ACCESSDENIED ("only an application that runs at
//   LOCAL_SYSTEM can access the secure desktop"), then DXGI_ERROR_UNSUPPORTED or
//   DXGI_ERROR_NOT_CURRENTLY_AVAILABLE for a while, as the IDXGIOutput1::DuplicateOutput reference
//   lists them, each for a span of the desktop's clock;
// - frame information (DXGI_OUTDUPL_FRAME_INFO): a new desktop image has AccumulatedFrames 1 and a
//   non-zero LastPresentTime (performance-counter time); an update of the pointer alone still hands
//   out the desktop resource, with AccumulatedFrames 0 and LastPresentTime 0 ("a zero value
//   indicates that the desktop image was not updated");
// - a rotated output (DXGI_OUTDUPL_DESC.Rotation) hands out the unrotated image of its mode's size:
//   the application rotates it; the output's desktop coordinates are the rotated size;
// - the desktop image is one BGRA texture per duplication on the duplicating device, overwritten
//   by each acquire and scribbled over at ReleaseFrame, so a copy made after the release shows.
// Every call is logged ("Interface::Method") to the GPU's log and any can be made to fail with a
// chosen HRESULT.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_gpu.hpp"
#include "platform/clock.hpp"
#include "platform/com_ptr.hpp"
#include "platform/d3d11.hpp"

namespace tavrinel::fakes {

struct FakeDisplayOutput {
    std::u16string device_name;  // up to 32 units; exactly 32 leaves no NUL
    UINT width = 0;  // the desktop mode: the size of the duplicated (unrotated) image
    UINT height = 0;
    bool description_fails = false;  // IDXGIOutput::GetDesc answers E_FAIL
    DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY;
};

// One answer DuplicateOutput gives after a desktop switch, for a span of the desktop's clock.
struct DuplicationRefusal {
    HRESULT result = E_ACCESSDENIED;
    std::chrono::nanoseconds lasting{0};
};

struct FakeDisplayAdapter {
    std::vector<FakeDisplayOutput> outputs;
};

class FakeDesktop {
public:
    // The outputs of each adapter of the GPU, in order (adapters past the list drive no display).
    FakeDesktop(FakeGpu& gpu, std::vector<FakeDisplayAdapter> adapters);
    // The same on a GPU of its own with one adapter for each entry, sharing the desktop's log.
    explicit FakeDesktop(std::vector<FakeDisplayAdapter> adapters);
    ~FakeDesktop();
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    // A Direct3D 11 device made on the adapter (as D3D11CreateDevice would from a factory-1
    // adapter); it answers IDXGIDevice and ID3D11Multithread.
    platform::ComPtr<ID3D11Device> create_device(std::size_t adapter);
    FakeGpu& gpu() { return *gpu_; }

    // Queues a desktop image for the output: pixel (x, y) is pixel_value(seed, x, y).
    void present(std::size_t adapter, std::size_t output, std::uint32_t seed);
    // Queues an acquire that answers hr (DXGI_ERROR_ACCESS_LOST ends that duplication), or that
    // succeeds without a desktop resource (S_OK).
    void script_acquire(std::size_t adapter, std::size_t output, HRESULT hr);
    // Queues a desktop switch: the acquire that takes it answers DXGI_ERROR_ACCESS_LOST, and from
    // then on DuplicateOutput answers each refusal for its span of the clock, in order.
    void switch_desktop(std::size_t adapter, std::size_t output, std::vector<DuplicationRefusal> refusals);
    // Queues an update of the mouse pointer alone.
    void move_pointer(std::size_t adapter, std::size_t output);
    // The output's desktop mode from now on (duplications made later report it).
    void set_mode(std::size_t adapter, std::size_t output, UINT width, UINT height);
    // The clock the refusals' spans and the present times are read from (the system's at first);
    // it must outlive the desktop.
    void set_clock(platform::Clock& clock);

    // Every later call of the named method answers hr ("IDXGIOutput1::DuplicateOutput",
    // "ID3D11Device::CreateTexture2D", "IDXGIOutputDuplication::AcquireNextFrame", ...).
    void fail(const std::string& call, HRESULT hr);
    void clear_failure(const std::string& call);

    std::vector<std::string> calls() const;
    std::size_t call_count(const std::string& call) const;
    // Duplications of the output alive now.
    int live_duplications(std::size_t adapter, std::size_t output) const;
    // Textures made by CreateTexture2D and not yet released.
    int live_textures() const;
    // Whether SetMultithreadProtected(TRUE) was called on the device.
    bool multithread_protected(ID3D11Device* device) const;
    // Copies between textures whose size or format differ (Direct3D drops them).
    int bad_copies() const;
    // Waits up to the limit until every queued image and scripted answer of the output has been
    // acquired; whether they have.
    bool wait_until_consumed(std::size_t adapter, std::size_t output, std::chrono::milliseconds limit) const;

    static std::uint32_t pixel_value(std::uint32_t seed, std::uint32_t x, std::uint32_t y);
    // The pixels of a texture of the fake GPU, row after row.
    static std::vector<std::uint32_t> pixels_of(ID3D11Texture2D* texture);
    // Overwrites them (as many as the texture holds), as the system drawing into it would.
    static void paint(ID3D11Texture2D* texture, const std::vector<std::uint32_t>& pixels);
    static std::vector<std::uint32_t> image_of(std::uint32_t seed, std::uint32_t width, std::uint32_t height);

    struct State;

private:
    FakeDesktop(std::unique_ptr<FakeGpu> own_gpu, FakeGpu* gpu, std::vector<FakeDisplayAdapter>&& adapters);
    std::unique_ptr<FakeGpu> own_gpu_;
    FakeGpu* gpu_;
    std::shared_ptr<State> state_;
};

}  // namespace tavrinel::fakes
