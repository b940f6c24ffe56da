#pragma once
// A scripted window capture system for the Linux stand-in, over the Direct3D 11 devices and
// textures of a FakeGpu, written from the documented contracts of Windows.Graphics.Capture
// (Microsoft's Windows Runtime reference pages of its classes, and of IClosable and IAsyncOperation
// for closed objects and the asynchronous access request; wine has none of it to test against):
// - windows have a size that changes over time; an item made for an unknown window fails;
// - a free-threaded frame pool owns `buffers` textures of its size, made on the device behind the
//   Windows Runtime device it was given. A presented image goes into a free buffer and waits for
//   TryGetNextFrame (S_OK with no frame when none waits); with no free buffer it is dropped. The
//   content is drawn from the buffer's top-left corner, clipped to the buffer; ContentSize is the
//   window's size, which differs from the surface's until the pool is recreated (as OBS's window
//   capture expects: it copies only the content's part of the surface). A frame holds its buffer until it is closed or released; a buffer given back is
//   scribbled over, as the system reuses it;
// - Recreate drops waiting frames and makes new buffers of the new size; frames the caller holds
//   keep theirs; a closed pool answers RO_E_CLOSED;
// - images reach a pool only while its session is started and alive;
// - a window that is destroyed raises its items' Closed event ("occurs when the capture item is
//   closed", GraphicsCaptureItem.Closed) on a thread of the system's; no image comes after it, and
//   no item can be made for it. Frames already in a pool stay there;
// - the borderless access request completes at once, later on a thread of its own, never, or with
//   an error; a completion handler set after completion is called at once, a second one is refused,
//   results are refused before completion, Cancel completes the request as cancelled;
// - the border can be switched off only once borderless access was allowed; otherwise the write
//   succeeds and changes nothing.
// - the classes are served by one module, which activation loads into the caller's apartment and
//   which goes when no apartment holds it any more (the stand-in's apartments, as Microsoft
//   documents CoUninitialize and CoIncrementMTAUsage); a call into any object of the fake after that
//   is counted and refused with E_UNEXPECTED, where Windows would run freed code.
// Every call is logged ("Interface::Method", activation as "RoGetActivationFactory <class>") and any
// can be made to fail with a chosen HRESULT. The hooks are removed when the fake goes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_desktop.hpp"
#include "fakes/registry_hooks.hpp"
#include "platform/decl/graphics_capture_item.hpp"

namespace tavrinel::fakes {

class FakeWindowCapture {
public:
    // Serves the Direct3D 11 devices of a FakeGpu (a FakeDesktop's, say): its pools make their
    // buffers on the device behind the Windows Runtime device they are given.
    FakeWindowCapture();
    ~FakeWindowCapture();
    FakeWindowCapture(const FakeWindowCapture&) = delete;
    FakeWindowCapture& operator=(const FakeWindowCapture&) = delete;

    HWND add_window(std::int32_t width, std::int32_t height);
    void resize(HWND window, std::int32_t width, std::int32_t height);
    // The window goes: Closed is raised for its items, on a thread that settle() waits for.
    void destroy_window(HWND window);
    // Draws the image of the seed (FakeDesktop::pixel_value) at the window's current size into a
    // free buffer of every started pool capturing the window. How many pools it reached.
    int present(HWND window, std::uint32_t seed);

    // GraphicsCaptureSession.IsSupported's answer (true at first).
    void set_supported(bool supported);

    enum class Access { Allowed, Denied, Later, Never, Fails };
    // How the next borderless access requests complete (Allowed at first).
    void script_access(Access access);

    void fail(const std::string& call, HRESULT hr);
    void clear_failure(const std::string& call);
    std::vector<std::string> calls() const;
    std::size_t call_count(const std::string& call) const;

    // The last pool's size, and whether its session captures the cursor and shows the border (while
    // the pool is alive).
    platform::decl::SizeInt32 pool_size() const;
    bool cursor_captured() const;
    bool border_required() const;
    // Pools and sessions alive, and images dropped for want of a free buffer.
    int live_pools() const;
    int live_sessions() const;
    int dropped_images() const;
    // Handles the system holds for the process: like wine 10's combase, one registry key left open
    // at every activation of a capture class that is registered.
    int open_handles() const;
    // Calls into an object of the fake after its module was unloaded.
    int calls_into_unloaded_module() const;
    // The display affinity last set for the window (WDA_NONE at first).
    DWORD affinity(HWND window) const;
    // Waits for requests completing on threads of their own to have done so.
    void settle();

    // What the pool's buffers hold where no content was drawn, and what a buffer given back holds.
    static constexpr std::uint32_t kBlank = 0x00000000u;
    static constexpr std::uint32_t kScribble = 0xDEADBEEFu;

    struct State;

private:
    std::shared_ptr<State> state_;
    RegistryHooks hooks_;  // taken back first, when the fake goes
};

}  // namespace tavrinel::fakes
