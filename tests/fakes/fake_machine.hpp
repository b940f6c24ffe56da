#pragma once
// A scripted Windows machine for the Linux stand-in: audio endpoints (MMDevice), cameras (Media
// Foundation enumeration), DXGI adapters and Direct3D 11 device creation, each written from the
// components' documented contracts. Any documented call can be made to fail with a chosen HRESULT,
// and every call is logged ("Interface::Method") so tests can check order and arguments.
//
// A machine registers only the components a test installs; the rest stay absent. The registry is
// emptied when the machine goes.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/d3d11.hpp"
#include "platform/media_foundation.hpp"
#include "platform/mmdevice.hpp"

namespace tavrinel::fakes {

struct FakeEndpoint {
    std::optional<std::u16string> id;  // none: GetId fails
    std::optional<std::u16string> friendly_name;   // PKEY_Device_FriendlyName; none: VT_EMPTY
    std::optional<std::u16string> interface_name;  // PKEY_DeviceInterface_FriendlyName
    DWORD state = DEVICE_STATE_ACTIVE;
};

struct FakeCamera {
    std::optional<std::u16string> symbolic_link;  // none: attribute missing
    std::optional<std::u16string> friendly_name;
};

struct FakeAdapter {
    std::u16string description;  // up to 128 units; exactly 128 leaves no NUL
    UINT vendor_id = 0;
    UINT device_id = 0;
    SIZE_T dedicated_video_memory = 0;
    UINT flags = 0;
    bool description_fails = false;  // GetDesc1 answers E_FAIL
};

// What one D3D11CreateDevice call was asked.
struct DeviceRequest {
    std::optional<std::size_t> adapter;  // the fake adapter's position, none for NULL
    D3D_DRIVER_TYPE driver_type = D3D_DRIVER_TYPE_UNKNOWN;
    UINT flags = 0;
    bool feature_levels_given = false;
    UINT sdk_version = 0;
    bool wanted_level = false;
    bool wanted_context = false;
};

class FakeMachine {
public:
    FakeMachine();
    ~FakeMachine();
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    // MMDevice: the endpoints of each flow in enumeration order and the console default of each
    // (a position in that flow's list; none: GetDefaultAudioEndpoint answers E_NOTFOUND).
    void install_audio(std::vector<FakeEndpoint> render, std::optional<std::size_t> default_render,
                       std::vector<FakeEndpoint> capture, std::optional<std::size_t> default_capture);
    // Media Foundation: the video capture sources in enumeration order; null_before[i] puts a
    // null entry before camera i in the array MFEnumDeviceSources hands out.
    void install_cameras(std::vector<FakeCamera> cameras, std::vector<bool> null_before = {});
    // DXGI and Direct3D 11. The debug layer is missing unless installed.
    void install_gpu(std::vector<FakeAdapter> adapters, bool debug_layer = false);

    // The notification clients registered now (borrowed: the enumerator holds no reference), so a
    // test can deliver notifications as the system would.
    std::vector<IMMNotificationClient*> notification_clients() const;

    // IMMDevice::Activate of an endpoint (its flow and identifier) is answered by the activator;
    // without one every endpoint answers E_NOINTERFACE.
    using Activator = std::function<HRESULT(EDataFlow flow, const std::u16string& id, REFIID iid, void** object)>;
    void set_activator(Activator activator);

    // Every later call of the named function or method ("MFEnumDeviceSources",
    // "IDXGIFactory1::EnumAdapters1", "CoInitializeEx", ...) answers hr.
    void fail(const std::string& call, HRESULT hr);

    std::vector<std::string> calls() const;
    std::vector<DeviceRequest> device_requests() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tavrinel::fakes
