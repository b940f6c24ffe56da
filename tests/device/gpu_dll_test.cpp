// The GPU exports through the shared library itself, as a host calls them: under wine with Xvfb
// the real DXGI and Direct3D 11 (one adapter when TAVRINEL_UNDER_WINE is set); on Linux the
// stand-in without DXGI.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tavrinel/tavrinel.h"

namespace {

#ifdef _WIN32

TEST(GpuThroughTheLibrary, ListsAdaptersAndCreatesADirect3D11Device) {
    TavrinelGpuAdapter* adapters = nullptr;
    std::size_t count = 0;
    ASSERT_EQ(tavrinel_gpu_adapter_list(&adapters, &count), 0);
    ASSERT_GE(count, 1u);
    if (std::getenv("TAVRINEL_UNDER_WINE") != nullptr) {
        EXPECT_EQ(count, 1u);
    }
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_NE(adapters[i].description, nullptr);
        EXPECT_LE(adapters[i].is_hardware, 1);
    }
    const std::uint32_t past_last = adapters[count - 1].adapter_index + 1;
    const std::uint32_t first = adapters[0].adapter_index;
    tavrinel_gpu_adapter_list_free(adapters, count);

    for (const TavrinelGpuDeviceConfig config : {TavrinelGpuDeviceConfig{1, first, 0, 0},
                                                 TavrinelGpuDeviceConfig{0, past_last, 0, 0}}) {
        SCOPED_TRACE(config.adapter_selection);
        TavrinelGpuDevice* device = nullptr;
        ASSERT_EQ(tavrinel_gpu_device_create(&config, &device), 0);
        TavrinelGpuDeviceHandle a{};
        TavrinelGpuDeviceHandle b{};
        ASSERT_EQ(tavrinel_gpu_device_handle(device, &a), 0);
        ASSERT_EQ(tavrinel_gpu_device_handle(device, &b), 0);
        EXPECT_EQ(a.kind, 1u);
        EXPECT_NE(a.handle, nullptr);
        EXPECT_EQ(a.handle, b.handle);
        EXPECT_EQ(a.handle2, nullptr);
        tavrinel_gpu_device_close(device);
    }

    const TavrinelGpuDeviceConfig missing{1, past_last, 0, 0};
    TavrinelGpuDevice* device = reinterpret_cast<TavrinelGpuDevice*>(1);
    EXPECT_EQ(tavrinel_gpu_device_create(&missing, &device), 5);
    EXPECT_EQ(device, nullptr);
}

#else

TEST(GpuThroughTheLibrary, WithoutDxgiTheListAndTheDeviceAreBackendFailures) {
    TavrinelGpuAdapter* adapters = nullptr;
    std::size_t count = 3;
    EXPECT_EQ(tavrinel_gpu_adapter_list(&adapters, &count), 6);
    EXPECT_EQ(adapters, nullptr);
    EXPECT_EQ(count, 0u);
    const TavrinelGpuDeviceConfig config{0, 0, 0, 0};
    TavrinelGpuDevice* device = nullptr;
    EXPECT_EQ(tavrinel_gpu_device_create(&config, &device), 6);
    EXPECT_EQ(device, nullptr);
}

#endif

TEST(GpuThroughTheLibrary, ArgumentChecks) {
    std::size_t count = 0;
    EXPECT_EQ(tavrinel_gpu_adapter_list(nullptr, &count), 1);
    TavrinelGpuDevice* device = nullptr;
    EXPECT_EQ(tavrinel_gpu_device_create(nullptr, &device), 1);
    TavrinelGpuDeviceHandle handle{};
    EXPECT_EQ(tavrinel_gpu_device_handle(nullptr, &handle), 1);
    tavrinel_gpu_device_close(nullptr);
    tavrinel_gpu_adapter_list_free(nullptr, 0);
}

}  // namespace
