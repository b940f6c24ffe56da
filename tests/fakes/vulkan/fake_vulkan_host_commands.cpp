// The scripted driver's host side of timeline semaphores (the counter, waits and signals), the
// first form of queue submission, the second forms of memory binding, host access to mapped memory
// and query pools, and the objects of compute and graphics work that a caller may make beside video
// work without running any of it (samplers, Y'CbCr conversions, shader modules, descriptor sets,
// pipelines). Written from the Vulkan specification (1.3 core: "Synchronization and Cache Control",
// "Memory Allocation", "Queries", "Resource Descriptors", "Pipelines").
//
// The queue runs a submission when the host waits for what it signals: a fence, or a value of a
// timeline semaphore (waited for, or read while the work that will set it is pending).

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakes/vulkan/fake_vulkan_objects.hpp"

namespace tavrinel::fakes::vulkan {
namespace {

using namespace objects;

// ---- Semaphores ----

// The queue runs the pending work that sets the timeline semaphore to `value` or beyond.
void run_signals_of(const Semaphore* semaphore, std::uint64_t value) {
    run_pending([&](const Submission& s) {
        return std::any_of(s.timeline_signals.begin(), s.timeline_signals.end(),
                           [&](const auto& signal) { return signal.first == semaphore && signal.second >= value; });
    });
}

VKAPI_ATTR VkResult VKAPI_CALL get_semaphore_counter_value(VkDevice, VkSemaphore handle, std::uint64_t* value) {
    if (auto failure = enter("vkGetSemaphoreCounterValue")) return *failure;
    const Semaphore* semaphore = object<Semaphore>(handle);
    if (!semaphore->timeline) {
        violation("vkGetSemaphoreCounterValue", "VUID-vkGetSemaphoreCounterValue-semaphore-03255: not a timeline semaphore");
    }
    run_signals_of(semaphore, 0);
    *value = semaphore->value;
    return VK_SUCCESS;
}

// Records: the semaphore count, the flags and the timeout. The queue first runs the work that
// signals the values waited for; a wait still not satisfied waits for a signal nothing will make.
VKAPI_ATTR VkResult VKAPI_CALL wait_semaphores(VkDevice, const VkSemaphoreWaitInfo* info, std::uint64_t timeout) {
    constexpr const char* kName = "vkWaitSemaphores";
    if (auto failure = enter(kName, {chain_of(info)}, {}, {info->semaphoreCount, info->flags, timeout})) return *failure;
    std::uint32_t reached = 0;
    for (std::uint32_t i = 0; i < info->semaphoreCount; ++i) {
        const Semaphore* semaphore = object<Semaphore>(info->pSemaphores[i]);
        if (!semaphore->timeline) violation(kName, "VUID-VkSemaphoreWaitInfo-pSemaphores-03256: not a timeline semaphore");
        run_signals_of(semaphore, info->pValues[i]);
        reached += semaphore->value >= info->pValues[i] ? 1u : 0u;
    }
    const bool any = (info->flags & VK_SEMAPHORE_WAIT_ANY_BIT) != 0;
    if (any ? reached > 0 : reached == info->semaphoreCount) return VK_SUCCESS;
    if (timeout == UINT64_MAX) violation(kName, "waits without limit for a value that nothing will signal");
    return VK_TIMEOUT;
}

// Records: the value.
VKAPI_ATTR VkResult VKAPI_CALL signal_semaphore(VkDevice, const VkSemaphoreSignalInfo* info) {
    constexpr const char* kName = "vkSignalSemaphore";
    if (auto failure = enter(kName, {chain_of(info)}, {}, {info->value})) return *failure;
    Semaphore* semaphore = object<Semaphore>(info->semaphore);
    if (info->value <= semaphore->value) {
        violation(kName, "VUID-VkSemaphoreSignalInfo-value-03258: value not greater than the current value");
    }
    semaphore->value = info->value;
    return VK_SUCCESS;
}

// ---- The first form of submission ----

// The same submission in the second form (its timeline values from VkTimelineSemaphoreSubmitInfo),
// passed on to vkQueueSubmit2; recorded as that.
VKAPI_ATTR VkResult VKAPI_CALL queue_submit(VkQueue queue, std::uint32_t count, const VkSubmitInfo* submits,
                                            VkFence fence) {
    struct Converted {
        std::vector<VkSemaphoreSubmitInfo> waits, signals;
        std::vector<VkCommandBufferSubmitInfo> buffers;
    };
    std::vector<Converted> converted(count);
    std::vector<VkSubmitInfo2> infos(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const VkSubmitInfo& s = submits[i];
        const auto* values = find_in_chain<VkTimelineSemaphoreSubmitInfo>(s.pNext, VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO);
        Converted& c = converted[i];
        for (std::uint32_t k = 0; k < s.waitSemaphoreCount; ++k) {
            const std::uint64_t value = values != nullptr && k < values->waitSemaphoreValueCount ? values->pWaitSemaphoreValues[k] : 0;
            c.waits.push_back({VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO, nullptr, s.pWaitSemaphores[k], value,
                               s.pWaitDstStageMask[k], 0});
        }
        for (std::uint32_t k = 0; k < s.signalSemaphoreCount; ++k) {
            const std::uint64_t value = values != nullptr && k < values->signalSemaphoreValueCount ? values->pSignalSemaphoreValues[k] : 0;
            c.signals.push_back({VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO, nullptr, s.pSignalSemaphores[k], value,
                                 VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, 0});
        }
        for (std::uint32_t k = 0; k < s.commandBufferCount; ++k) {
            c.buffers.push_back({VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO, nullptr, s.pCommandBuffers[k], 0});
        }
        infos[i] = {VK_STRUCTURE_TYPE_SUBMIT_INFO_2, nullptr, 0,
                    static_cast<std::uint32_t>(c.waits.size()), c.waits.data(),
                    static_cast<std::uint32_t>(c.buffers.size()), c.buffers.data(),
                    static_cast<std::uint32_t>(c.signals.size()), c.signals.data()};
    }
    for (const DriverCommand& c : resource_commands()) {
        if (c.name == "vkQueueSubmit2") {
            return reinterpret_cast<PFN_vkQueueSubmit2>(c.function)(queue, count, infos.data(), fence);
        }
    }
    return VK_ERROR_UNKNOWN;
}

// ---- Memory: the second forms of binding, host access ----

PFN_vkVoidFunction resource_command(std::string_view name) {
    for (const DriverCommand& c : resource_commands()) {
        if (c.name == name) return c.function;
    }
    return nullptr;
}

// Each binding as its first form would make it.
VKAPI_ATTR VkResult VKAPI_CALL bind_image_memory2(VkDevice device, std::uint32_t count, const VkBindImageMemoryInfo* infos) {
    const auto bind = reinterpret_cast<PFN_vkBindImageMemory>(resource_command("vkBindImageMemory"));
    for (std::uint32_t i = 0; i < count; ++i) {
        if (const VkResult r = bind(device, infos[i].image, infos[i].memory, infos[i].memoryOffset); r != VK_SUCCESS) return r;
    }
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL bind_buffer_memory2(VkDevice device, std::uint32_t count, const VkBindBufferMemoryInfo* infos) {
    const auto bind = reinterpret_cast<PFN_vkBindBufferMemory>(resource_command("vkBindBufferMemory"));
    for (std::uint32_t i = 0; i < count; ++i) {
        if (const VkResult r = bind(device, infos[i].buffer, infos[i].memory, infos[i].memoryOffset); r != VK_SUCCESS) return r;
    }
    return VK_SUCCESS;
}

// Records: the range count. Makes the host's writes to memory that is not host-coherent visible to
// the device (the mirror of vkInvalidateMappedMemoryRanges, fake_vulkan_resources.cpp).
VKAPI_ATTR VkResult VKAPI_CALL flush_mapped_memory_ranges(VkDevice, std::uint32_t count, const VkMappedMemoryRange* ranges) {
    constexpr const char* kName = "vkFlushMappedMemoryRanges";
    if (auto failure = enter(kName, {}, {}, {count})) return *failure;
    for (std::uint32_t i = 0; i < count; ++i) {
        Memory* memory = object<Memory>(ranges[i].memory);
        if (!memory->mapped) violation(kName, "VUID-VkMappedMemoryRange-memory-00684: the memory is not mapped");
        if (memory->host_view.empty()) continue;
        const std::size_t total = memory->bytes.size();
        const std::size_t from = std::min<std::size_t>(ranges[i].offset, total);
        const std::size_t to =
            ranges[i].size == VK_WHOLE_SIZE ? total : std::min<std::size_t>(from + ranges[i].size, total);
        std::copy(memory->host_view.begin() + from, memory->host_view.begin() + to, memory->bytes.begin() + from);
    }
    return VK_SUCCESS;
}

// The host's reset of a query pool (hostQueryReset): the one query becomes unavailable.
VKAPI_ATTR void VKAPI_CALL reset_query_pool(VkDevice, VkQueryPool pool, std::uint32_t first, std::uint32_t count) {
    enter("vkResetQueryPool", {}, {}, {first, count});
    QueryPool* p = object<QueryPool>(pool);
    p->reset = true;
    p->available = false;
}

// ---- Objects of compute and graphics work, made and destroyed only ----

// An object that holds nothing the driver reads: its creation records the call and its chain.
struct Inert {
    DriverDevice* device = nullptr;
};

template <class Info, class Handle>
VkResult make_inert(const char* command, VkDevice device, const Info* info, Handle* out) {
    if (auto failure = enter(command, {chain_of(info)})) return *failure;
    auto made = std::make_unique<Inert>();
    made->device = device_of(device);
    *out = handle_of<Handle>(adopt(device_of(device), std::move(made)));
    return VK_SUCCESS;
}

template <class Handle>
void destroy_inert(const char* command, Handle handle) {
    if (handle == VK_NULL_HANDLE) return;
    enter(command);
    release(object<Inert>(handle));
}

#define INERT_OBJECT(Type, Info, create_name, destroy_name)                                                          \
    VKAPI_ATTR VkResult VKAPI_CALL create_##Type(VkDevice device, const Info* info, const VkAllocationCallbacks*,    \
                                                 Vk##Type* out) {                                                    \
        return make_inert(create_name, device, info, out);                                                           \
    }                                                                                                                \
    VKAPI_ATTR void VKAPI_CALL destroy_##Type(VkDevice, Vk##Type handle, const VkAllocationCallbacks*) {             \
        destroy_inert(destroy_name, handle);                                                                         \
    }

INERT_OBJECT(Sampler, VkSamplerCreateInfo, "vkCreateSampler", "vkDestroySampler")
INERT_OBJECT(SamplerYcbcrConversion, VkSamplerYcbcrConversionCreateInfo, "vkCreateSamplerYcbcrConversion",
             "vkDestroySamplerYcbcrConversion")
INERT_OBJECT(ShaderModule, VkShaderModuleCreateInfo, "vkCreateShaderModule", "vkDestroyShaderModule")
INERT_OBJECT(DescriptorSetLayout, VkDescriptorSetLayoutCreateInfo, "vkCreateDescriptorSetLayout",
             "vkDestroyDescriptorSetLayout")
INERT_OBJECT(PipelineLayout, VkPipelineLayoutCreateInfo, "vkCreatePipelineLayout", "vkDestroyPipelineLayout")
INERT_OBJECT(DescriptorPool, VkDescriptorPoolCreateInfo, "vkCreateDescriptorPool", "vkDestroyDescriptorPool")
#undef INERT_OBJECT

VKAPI_ATTR VkResult VKAPI_CALL create_compute_pipelines(VkDevice device, VkPipelineCache, std::uint32_t count,
                                                        const VkComputePipelineCreateInfo* infos,
                                                        const VkAllocationCallbacks*, VkPipeline* out) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (const VkResult r = make_inert("vkCreateComputePipelines", device, &infos[i], &out[i]); r != VK_SUCCESS) return r;
    }
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroy_pipeline(VkDevice, VkPipeline handle, const VkAllocationCallbacks*) {
    destroy_inert("vkDestroyPipeline", handle);
}

}  // namespace

// Timeline semaphores, host query reset and Y'CbCr conversions, as every device of these
// commands offers them (all core in 1.2 and 1.1).
void fill_host_features(VkPhysicalDeviceFeatures2* out) {
    for (auto* s = static_cast<VkBaseOutStructure*>(out->pNext); s != nullptr; s = s->pNext) {
        switch (s->sType) {
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES:
            reinterpret_cast<VkPhysicalDeviceVulkan11Features*>(s)->samplerYcbcrConversion = VK_TRUE;
            break;
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLER_YCBCR_CONVERSION_FEATURES:
            reinterpret_cast<VkPhysicalDeviceSamplerYcbcrConversionFeatures*>(s)->samplerYcbcrConversion = VK_TRUE;
            break;
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES: {
            auto& f = *reinterpret_cast<VkPhysicalDeviceVulkan12Features*>(s);
            f.timelineSemaphore = VK_TRUE;
            f.hostQueryReset = VK_TRUE;
            break;
        }
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TIMELINE_SEMAPHORE_FEATURES:
            reinterpret_cast<VkPhysicalDeviceTimelineSemaphoreFeatures*>(s)->timelineSemaphore = VK_TRUE;
            break;
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_HOST_QUERY_RESET_FEATURES:
            reinterpret_cast<VkPhysicalDeviceHostQueryResetFeatures*>(s)->hostQueryReset = VK_TRUE;
            break;
        default:
            break;
        }
    }
}

const std::vector<DriverCommand>& host_commands() {
    static const std::vector<DriverCommand> commands = {
        {"vkGetSemaphoreCounterValue", fn(get_semaphore_counter_value)},
        {"vkGetSemaphoreCounterValueKHR", fn(get_semaphore_counter_value)},
        {"vkWaitSemaphores", fn(wait_semaphores)},
        {"vkWaitSemaphoresKHR", fn(wait_semaphores)},
        {"vkSignalSemaphore", fn(signal_semaphore)},
        {"vkSignalSemaphoreKHR", fn(signal_semaphore)},
        {"vkQueueSubmit", fn(queue_submit)},
        {"vkBindImageMemory2", fn(bind_image_memory2)},
        {"vkBindImageMemory2KHR", fn(bind_image_memory2)},
        {"vkBindBufferMemory2", fn(bind_buffer_memory2)},
        {"vkBindBufferMemory2KHR", fn(bind_buffer_memory2)},
        {"vkFlushMappedMemoryRanges", fn(flush_mapped_memory_ranges)},
        {"vkResetQueryPool", fn(reset_query_pool)},
        {"vkResetQueryPoolEXT", fn(reset_query_pool)},
        {"vkCreateSampler", fn(create_Sampler)},
        {"vkDestroySampler", fn(destroy_Sampler)},
        {"vkCreateSamplerYcbcrConversion", fn(create_SamplerYcbcrConversion)},
        {"vkCreateSamplerYcbcrConversionKHR", fn(create_SamplerYcbcrConversion)},
        {"vkDestroySamplerYcbcrConversion", fn(destroy_SamplerYcbcrConversion)},
        {"vkDestroySamplerYcbcrConversionKHR", fn(destroy_SamplerYcbcrConversion)},
        {"vkCreateShaderModule", fn(create_ShaderModule)},
        {"vkDestroyShaderModule", fn(destroy_ShaderModule)},
        {"vkCreateDescriptorSetLayout", fn(create_DescriptorSetLayout)},
        {"vkDestroyDescriptorSetLayout", fn(destroy_DescriptorSetLayout)},
        {"vkCreatePipelineLayout", fn(create_PipelineLayout)},
        {"vkDestroyPipelineLayout", fn(destroy_PipelineLayout)},
        {"vkCreateDescriptorPool", fn(create_DescriptorPool)},
        {"vkDestroyDescriptorPool", fn(destroy_DescriptorPool)},
        {"vkCreateComputePipelines", fn(create_compute_pipelines)},
        {"vkDestroyPipeline", fn(destroy_pipeline)},
    };
    return commands;
}

}  // namespace tavrinel::fakes::vulkan
