#pragma once
// A scripted Windows machine for the Linux stand-in: audio endpoints (MMDevice), cameras (Media
// Foundation enumeration), DXGI adapters and Direct3D 11 device creation, each written from the
// components' documented contracts (Microsoft's pages for IMMDeviceEnumerator, IMMDeviceCollection,
// IMMDevice and IPropertyStore, and wine's dlls/mmdevapi/tests/mmdevenum.c, which runs on Windows;
// named beside each behaviour in fake_machine.cpp). Any documented call can be made to fail with a
// chosen HRESULT, and every call is logged ("Interface::Method") so tests can check order and
// arguments.
//
// A machine registers only the components a test installs; the rest stay absent. Its hooks
// are taken back when the machine goes.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_camera.hpp"
#include "fakes/fake_gpu.hpp"
#include "fakes/registry_hooks.hpp"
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

using FakeAdapter = FakeGpuAdapter;
using DeviceRequest = GpuDeviceRequest;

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
    // Media Foundation: the video capture sources in enumeration order (a FakeCameraSystem that
    // lists them, logging to the machine's log); null_before[i] puts a null entry before camera i
    // in the array MFEnumDeviceSources hands out.
    void install_cameras(std::vector<FakeCamera> cameras, std::vector<bool> null_before = {});
    // DXGI and Direct3D 11: a FakeGpu with these adapters (each given a LUID of its own when it
    // has none), logging to the machine's log. The debug layer is missing unless installed.
    void install_gpu(std::vector<FakeAdapter> adapters, bool debug_layer = false);
    // The GPU install_gpu made (null before).
    FakeGpu* gpu() const;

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
    std::unique_ptr<FakeGpu> gpu_;
    std::unique_ptr<FakeCameraSystem> cameras_;
    RegistryHooks hooks_;  // taken back first, when the fake goes
};

}  // namespace tavrinel::fakes
