#pragma once
// The scripted driver's one state, shared by its entry points and the test's script.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <vulkan/vk_icd.h>

#include "fakes/vulkan/fake_vulkan_driver.hpp"

namespace tavrinel::fakes::vulkan {

// Dispatchable objects begin with the word the loader patches with its dispatch table (the
// loader-driver interface: "dispatchable objects ... must be created with ICD_LOADER_MAGIC").
struct DriverPhysicalDevice {
    VK_LOADER_DATA loader_data;
    FakePhysicalDevice script;
};

struct DriverInstance {
    VK_LOADER_DATA loader_data;
    std::vector<std::unique_ptr<DriverPhysicalDevice>> physical_devices;
};

struct DriverQueue {
    VK_LOADER_DATA loader_data;
    std::uint32_t family = 0;
    std::uint32_t index = 0;
};

struct DriverDevice {
    VK_LOADER_DATA loader_data;
    DriverPhysicalDevice* physical = nullptr;
    std::vector<std::string> extensions;
    std::vector<std::unique_ptr<DriverQueue>> queues;
};

struct DriverState {
    std::mutex mutex;
    std::vector<FakePhysicalDevice> script;
    std::map<std::string, VkResult> failures;
    std::set<std::string> hidden_device_commands;
    std::vector<RecordedCall> calls;
    std::vector<std::string> violations;
    std::uint32_t live_objects = 0;
};

DriverState& driver_state();

// Records the call and answers its scripted failure, if any.
std::optional<VkResult> enter_call(RecordedCall call);
void record_violation(const std::string& command, const std::string& rule);
void count_object(int delta);

}  // namespace tavrinel::fakes::vulkan
