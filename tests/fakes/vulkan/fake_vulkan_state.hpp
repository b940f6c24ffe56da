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

#include <cstdint>
#include <string_view>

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
    bool synchronization2 = false;
    // VkPhysicalDeviceVideoEncodeAV1FeaturesKHR::videoEncodeAV1 was enabled.
    bool av1_encode = false;
    // Objects made from the device and not yet destroyed ("vkDestroyDevice: all child objects
    // created on device must have been destroyed prior to destroying device").
    std::set<const void*> children;
};

// A scripted failure: the command's calls after the first `successes` answer `result`.
struct ScriptedFailure {
    VkResult result = VK_SUCCESS;
    std::uint32_t successes = 0;
};

struct DriverState {
    std::mutex mutex;
    std::vector<FakePhysicalDevice> script;
    std::map<std::string, ScriptedFailure> failures;
    std::set<std::string> hidden_device_commands;
    std::vector<RecordedCall> calls;
    bool log_calls = true;
    std::vector<std::string> violations;
    std::uint32_t live_objects = 0;
    std::vector<FakeEncodeResult> encode_results;
    std::uint32_t encodes_run = 0;
    std::uint32_t encode_results_from = 0;  // the encode the first scripted result is for
};

DriverState& driver_state();

// The sType of every structure of a chain, head first, without the link structures that the
// loader and the layers insert for themselves (VK_STRUCTURE_TYPE_LOADER_*_CREATE_INFO).
inline std::vector<VkStructureType> chain_of(const void* head) {
    std::vector<VkStructureType> chain;
    for (auto* s = static_cast<const VkBaseInStructure*>(head); s != nullptr; s = s->pNext) {
        if (s->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO ||
            s->sType == VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO) {
            continue;
        }
        chain.push_back(s->sType);
    }
    return chain;
}

template <class T>
T* find_in_chain(void* head, VkStructureType type) {
    for (auto* s = static_cast<VkBaseOutStructure*>(head); s != nullptr; s = s->pNext) {
        if (s->sType == type) return reinterpret_cast<T*>(s);
    }
    return nullptr;
}

template <class T>
const T* find_in_chain(const void* head, VkStructureType type) {
    for (auto* s = static_cast<const VkBaseInStructure*>(head); s != nullptr; s = s->pNext) {
        if (s->sType == type) return reinterpret_cast<const T*>(s);
    }
    return nullptr;
}

inline std::optional<VkResult> enter(std::string name, std::vector<std::vector<VkStructureType>> chains = {},
                                     std::vector<std::string> strings = {}, std::vector<std::uint64_t> values = {});

inline bool is_encode_operation(std::uint32_t operation) {
    return operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR ||
           operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR ||
           operation == VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR;
}

// What the driver answers for a video operation on a device; null when it does not offer it.
const FakeCodecSupport* codec_support(const FakePhysicalDevice& device, std::uint32_t operation);
// The rules of VkVideoProfileInfoKHR; answers the refusal when the profile is not supported.
std::optional<VkResult> check_profile(const char* command, const FakePhysicalDevice& device,
                                      const VkVideoProfileInfoKHR* profile);

// The device-level commands of the driver's resources, video sessions, command buffers and queue.
struct DriverCommand {
    std::string_view name;
    PFN_vkVoidFunction function;
};
// A command's entry point in the form the loader takes it.
template <class F>
PFN_vkVoidFunction fn(F f) {
    return reinterpret_cast<PFN_vkVoidFunction>(f);
}
const std::vector<DriverCommand>& resource_commands();
// The commands of video coding scopes, decode and the copy back into memory.
const std::vector<DriverCommand>& coding_commands();
// The commands of video encode: feedback queries, uploads, encode and the encoded parameters.
const std::vector<DriverCommand>& encode_commands();
// Semaphores (fake_vulkan_sync.cpp).
const std::vector<DriverCommand>& sync_commands();
// Submissions the queue holds until their fence is waited for; forgotten when a script ends.
std::uint32_t pending_submission_count();
void forget_pending_submissions();
// Runs every pending submission of the device (vkDeviceWaitIdle).
void finish_pending_submissions(const DriverDevice* device);

// Records the call and answers its scripted failure, if any.
std::optional<VkResult> enter_call(RecordedCall call);
void record_violation(const std::string& command, const std::string& rule);
void count_object(int delta);

inline std::optional<VkResult> enter(std::string name, std::vector<std::vector<VkStructureType>> chains,
                                     std::vector<std::string> strings, std::vector<std::uint64_t> values) {
    return enter_call(RecordedCall{std::move(name), std::move(chains), std::move(strings), std::move(values)});
}

}  // namespace tavrinel::fakes::vulkan
