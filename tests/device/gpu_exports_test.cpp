// The GPU adapter and device exports against a scripted DXGI and Direct3D 11.

#include <gtest/gtest.h>

#include <cstring>

#include "fakes/fake_com_object.hpp"
#include "fakes/fake_machine.hpp"
#include "ffi/fault_seam.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel {
namespace {

using fakes::FakeAdapter;
using fakes::FakeMachine;

class GpuExports : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(fakes::live_objects(), 0) << "every DXGI object is released"; }
    FakeMachine machine;
};

const std::u16string kHardware = u"NVIDIA GeForce RTX 3060";
const std::u16string kWarp = u"Microsoft Basic Render Driver";

TEST_F(GpuExports, ListsHardwareAndSoftwareAdaptersInOrder) {
    machine.install_gpu({{kHardware, 0x10DE, 0x2504, 12ull << 30, 0, false},
                         {u"Broken", 1, 2, 3, 0, true},
                         {kWarp, 0x1414, 0x8C, 0, DXGI_ADAPTER_FLAG_SOFTWARE, false}});
    TavrinelGpuAdapter* adapters = nullptr;
    std::size_t count = 99;
    ASSERT_EQ(tavrinel_gpu_adapter_list(&adapters, &count), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(adapters[0].adapter_index, 0u);
    EXPECT_STREQ(adapters[0].description, "NVIDIA GeForce RTX 3060");
    EXPECT_EQ(adapters[0].vendor_id, 0x10DEu);
    EXPECT_EQ(adapters[0].device_id, 0x2504u);
    EXPECT_EQ(adapters[0].dedicated_video_memory, 12ull << 30);
    EXPECT_EQ(adapters[0].is_hardware, 1);
    // The adapter whose description failed keeps its position: the next one is index 2.
    EXPECT_EQ(adapters[1].adapter_index, 2u);
    EXPECT_STREQ(adapters[1].description, "Microsoft Basic Render Driver");
    EXPECT_EQ(adapters[1].is_hardware, 0);
    tavrinel_gpu_adapter_list_free(adapters, count);
}

TEST_F(GpuExports, ADescriptionWithoutNulKeepsAll128UnitsAndBadSurrogatesBecomeReplacements) {
    std::u16string full(127, u'x');
    full.push_back(u'\u00E9');
    std::u16string broken = u"GPU ";
    broken.push_back(char16_t(0xD800));
    machine.install_gpu({{full, 1, 1, 0, 0, false}, {broken, 1, 1, 0, 0, false}});
    TavrinelGpuAdapter* adapters = nullptr;
    std::size_t count = 0;
    ASSERT_EQ(tavrinel_gpu_adapter_list(&adapters, &count), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::string(adapters[0].description), std::string(127, 'x') + "\xC3\xA9");
    EXPECT_STREQ(adapters[1].description, "GPU \xEF\xBF\xBD");
    tavrinel_gpu_adapter_list_free(adapters, count);
}

TEST_F(GpuExports, AdapterListFailuresAndArguments) {
    TavrinelGpuAdapter* adapters = reinterpret_cast<TavrinelGpuAdapter*>(1);
    std::size_t count = 5;
    EXPECT_EQ(tavrinel_gpu_adapter_list(nullptr, &count), 1);
    EXPECT_EQ(tavrinel_gpu_adapter_list(&adapters, nullptr), 1);
    // No DXGI on this machine.
    EXPECT_EQ(tavrinel_gpu_adapter_list(&adapters, &count), 6);
    EXPECT_EQ(adapters, nullptr);
    EXPECT_EQ(count, 0u);

    machine.install_gpu({});
    ASSERT_EQ(tavrinel_gpu_adapter_list(&adapters, &count), 0);
    EXPECT_EQ(adapters, nullptr) << "no adapter: NULL and 0";
    EXPECT_EQ(count, 0u);

    machine.fail("CreateDXGIFactory1", static_cast<HRESULT>(0x887A0004u));
    EXPECT_EQ(tavrinel_gpu_adapter_list(&adapters, &count), 6);
    tavrinel_gpu_adapter_list_free(nullptr, 3);
    tavrinel_gpu_adapter_list_free(adapters, 0);
}

TEST_F(GpuExports, AFaultInTheListAnswersTenWithNothingHandedOut) {
    machine.install_gpu({{kHardware, 1, 1, 0, 0, false}});
    TavrinelGpuAdapter* adapters = nullptr;
    std::size_t count = 7;
    ffi::fault_seam::arm();
    EXPECT_EQ(tavrinel_gpu_adapter_list(&adapters, &count), 10);
    ffi::fault_seam::disarm();
    EXPECT_EQ(adapters, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(GpuExports, CreatesADeviceOnTheChosenAdapterWithTheAskedFlags) {
    machine.install_gpu({{kHardware, 1, 1, 0, 0, false}, {kWarp, 2, 2, 0, DXGI_ADAPTER_FLAG_SOFTWARE, false}},
                        /*debug_layer=*/true);
    const TavrinelGpuDeviceConfig config{1, 1, 1, 1};
    TavrinelGpuDevice* device = nullptr;
    ASSERT_EQ(tavrinel_gpu_device_create(&config, &device), 0);
    ASSERT_NE(device, nullptr);
    const auto requests = machine.device_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].adapter, std::optional<std::size_t>(1));
    EXPECT_EQ(requests[0].driver_type, D3D_DRIVER_TYPE_UNKNOWN);
    EXPECT_EQ(requests[0].flags, 0x802u);
    EXPECT_FALSE(requests[0].feature_levels_given);
    EXPECT_EQ(requests[0].sdk_version, 7u);
    EXPECT_FALSE(requests[0].wanted_level);
    EXPECT_FALSE(requests[0].wanted_context);

    TavrinelGpuDeviceHandle first{};
    TavrinelGpuDeviceHandle second{};
    ASSERT_EQ(tavrinel_gpu_device_handle(device, &first), 0);
    ASSERT_EQ(tavrinel_gpu_device_handle(device, &second), 0);
    EXPECT_EQ(first.kind, 1u);
    EXPECT_NE(first.handle, nullptr);
    EXPECT_EQ(first.handle, second.handle);
    EXPECT_EQ(first.handle2, nullptr);
    EXPECT_EQ(fakes::live_objects(), 1) << "the handle holds the device only";
    tavrinel_gpu_device_close(device);
    tavrinel_gpu_device_close(nullptr);
}

TEST_F(GpuExports, AnySelectionButOneUsesTheDefaultHardwareAdapter) {
    machine.install_gpu({{kHardware, 1, 1, 0, 0, false}});
    for (std::uint32_t selection : {0u, 2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(selection);
        const TavrinelGpuDeviceConfig config{selection, 40, 0, 0};  // index 40 names no adapter
        TavrinelGpuDevice* device = nullptr;
        ASSERT_EQ(tavrinel_gpu_device_create(&config, &device), 0);
        const auto requests = machine.device_requests();
        EXPECT_EQ(requests.back().adapter, std::nullopt);
        EXPECT_EQ(requests.back().driver_type, D3D_DRIVER_TYPE_HARDWARE);
        EXPECT_EQ(requests.back().flags, 0u);
        tavrinel_gpu_device_close(device);
    }
}

TEST_F(GpuExports, DeviceCreationFailures) {
    machine.install_gpu({{kHardware, 1, 1, 0, 0, false}});
    TavrinelGpuDevice* device = reinterpret_cast<TavrinelGpuDevice*>(1);
    const TavrinelGpuDeviceConfig past_last{1, 1, 0, 0};
    EXPECT_EQ(tavrinel_gpu_device_create(&past_last, &device), 5);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(tavrinel_gpu_device_create(nullptr, &device), 1);
    EXPECT_EQ(tavrinel_gpu_device_create(&past_last, nullptr), 1);

    struct Case {
        const char* call;
        TavrinelGpuDeviceConfig config;
    };
    const Case cases[] = {
        {"D3D11CreateDevice", {0, 0, 0, 0}},
        {"D3D11CreateDevice", {1, 0, 0, 0}},
        {"CreateDXGIFactory1", {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        FakeMachine failing;
        failing.install_gpu({{kHardware, 1, 1, 0, 0, false}});
        failing.fail(c.call, static_cast<HRESULT>(0x887A0005u));
        device = reinterpret_cast<TavrinelGpuDevice*>(1);
        EXPECT_EQ(tavrinel_gpu_device_create(&c.config, &device), 6);
        EXPECT_EQ(device, nullptr);
    }
    // The debug layer is not installed on this machine.
    FakeMachine no_debug;
    no_debug.install_gpu({{kHardware, 1, 1, 0, 0, false}});
    const TavrinelGpuDeviceConfig debug{0, 0, 0, 1};
    EXPECT_EQ(tavrinel_gpu_device_create(&debug, &device), 6);
}

TEST_F(GpuExports, AFaultInCreateAnswersSixAndAPoisonedHandleTwo) {
    machine.install_gpu({{kHardware, 1, 1, 0, 0, false}});
    const TavrinelGpuDeviceConfig config{0, 0, 0, 0};
    TavrinelGpuDevice* device = nullptr;
    ffi::fault_seam::arm();
    EXPECT_EQ(tavrinel_gpu_device_create(&config, &device), 6);
    ffi::fault_seam::disarm();
    EXPECT_EQ(device, nullptr);

    ASSERT_EQ(tavrinel_gpu_device_create(&config, &device), 0);
    TavrinelGpuDeviceHandle out{};
    EXPECT_EQ(tavrinel_gpu_device_handle(nullptr, &out), 1);
    EXPECT_EQ(tavrinel_gpu_device_handle(device, nullptr), 1);
    ffi::fault_seam::arm();
    EXPECT_EQ(tavrinel_gpu_device_handle(device, &out), 10);
    ffi::fault_seam::disarm();
    EXPECT_EQ(tavrinel_gpu_device_handle(device, &out), 2);
    tavrinel_gpu_device_close(device);
}

}  // namespace
}  // namespace tavrinel
