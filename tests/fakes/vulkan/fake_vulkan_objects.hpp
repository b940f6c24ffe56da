#pragma once
// The objects of the scripted Vulkan driver (memory, images, views, buffers, video sessions and
// their parameters, fences, command pools and buffers with their recorded work, the queue's
// pending submissions) and the helpers its commands share.

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "fakes/vulkan/fake_vulkan_state.hpp"

namespace tavrinel::fakes::vulkan::objects {

struct Memory {
    DriverDevice* device = nullptr;
    std::uint32_t type = 0;
    VkMemoryPropertyFlags flags = 0;
    std::vector<std::uint8_t> bytes;
    bool mapped = false;
};

struct Image {
    DriverDevice* device = nullptr;
    VkImageCreateInfo info{};  // its chain dropped
    std::uint32_t video_operation = 0;
    VkMemoryRequirements requirements{};
    Memory* memory = nullptr;
    std::vector<VkImageLayout> layouts;  // per array layer, as the queue has left them
};

struct ImageView {
    DriverDevice* device = nullptr;
    Image* image = nullptr;
    std::uint32_t base_layer = 0;
    std::uint32_t layer_count = 0;
};

struct Buffer {
    DriverDevice* device = nullptr;
    VkBufferCreateInfo info{};
    VkMemoryRequirements requirements{};
    Memory* memory = nullptr;
};

struct VideoSession {
    DriverDevice* device = nullptr;
    std::uint32_t operation = 0;
    std::vector<FakeSessionMemory> requirements;
    std::vector<bool> bound;
    VkExtent2D max_coded_extent{};
    std::uint32_t max_dpb_slots = 0;
    std::uint32_t max_active_references = 0;
    // As the queue has left it: reset by a control command before its first decode, and which
    // slots hold a picture.
    bool reset = false;
    std::vector<bool> active_slots;
};

struct SessionParameters {
    DriverDevice* device = nullptr;
    VideoSession* session = nullptr;
};

struct Fence {
    DriverDevice* device = nullptr;
    bool signaled = false;
};

// A layout transition of one layer, as a recorded barrier asks the queue to make it.
struct Transition {
    Image* image = nullptr;
    std::uint32_t layer = 0;
    VkImageLayout old_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageLayout new_layout = VK_IMAGE_LAYOUT_UNDEFINED;
};

// A picture as a decode names it: the layer of an image.
struct Picture {
    Image* image = nullptr;
    std::uint32_t layer = 0;
    friend bool operator==(const Picture&, const Picture&) = default;
};

// A decode as the queue runs it: the picture written (the setup slot's, which is also the
// output), the slot it activates, the references it reads, and the picture's order.
struct Decode {
    VideoSession* session = nullptr;
    Picture output;
    std::int32_t setup_slot = -1;
    std::vector<std::pair<std::int32_t, Picture>> references;
    std::int64_t order = 0;
};

// One region of an image-to-buffer copy.
struct Copy {
    Image* image = nullptr;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    Buffer* buffer = nullptr;
    VkBufferImageCopy region{};
};

struct ControlReset {
    VideoSession* session = nullptr;
};

using Operation = std::variant<Transition, ControlReset, Decode, Copy>;

struct CommandPool;

enum class Recording : std::uint8_t { Initial, Recording, Executable, Pending, Invalid };

// Dispatchable: begins with the word the loader patches.
struct CommandBuffer {
    VK_LOADER_DATA loader_data;
    DriverDevice* device = nullptr;
    CommandPool* pool = nullptr;
    Recording state = Recording::Initial;
    VkCommandBufferUsageFlags usage = 0;
    std::vector<Operation> operations;
    // The video coding scope being recorded: its session and the slots it bound.
    VideoSession* coding = nullptr;
    std::vector<std::pair<std::int32_t, Picture>> bound_slots;
};

struct CommandPool {
    DriverDevice* device = nullptr;
    std::uint32_t family = 0;
    VkCommandPoolCreateFlags flags = 0;
    std::vector<std::unique_ptr<CommandBuffer>> buffers;
};

struct Submission {
    DriverDevice* device = nullptr;
    Fence* fence = nullptr;
    std::vector<CommandBuffer*> buffers;
};

inline std::vector<Submission>& pending() {
    static std::vector<Submission> submissions;
    return submissions;
}

template <class T, class H>
T* object(H handle) {
    return reinterpret_cast<T*>(handle);
}

template <class H, class T>
H handle_of(T* object) {
    return reinterpret_cast<H>(object);
}

inline DriverDevice* device_of(VkDevice handle) { return object<DriverDevice>(handle); }

inline void violation(const char* command, const std::string& rule) { record_violation(command, rule); }

template <class T>
T* adopt(DriverDevice* device, std::unique_ptr<T> made) {
    T* raw = made.release();
    device->children.insert(raw);
    count_object(1);
    return raw;
}

template <class T>
void release(T* made) {
    made->device->children.erase(made);
    count_object(-1);
    delete made;
}

// "All submitted commands that refer to <object> must have completed execution": the driver
// holds the whole device to it, since nothing of the decoder is destroyed with work in flight.
inline void check_idle(const char* command, DriverDevice* device) {
    for (const Submission& s : pending()) {
        if (s.device == device) {
            violation(command, "an object is destroyed while a submission that may use it is pending");
            return;
        }
    }
}

inline const FakePhysicalDevice& script_of(DriverDevice* device) { return device->physical->script; }

inline std::uint32_t existing_types(const FakePhysicalDevice& script, std::uint32_t bits) {
    const std::size_t count = std::min<std::size_t>(script.memory_types.size(), VK_MAX_MEMORY_TYPES);
    return count >= 32 ? bits : bits & ((1u << count) - 1u);
}

inline bool is_video_decode_usage(VkImageUsageFlags usage) {
    return (usage & (VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR | VK_IMAGE_USAGE_VIDEO_DECODE_SRC_BIT_KHR |
                     VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR)) != 0;
}

// The decode profile a VkVideoProfileListInfoKHR in the chain names (checked like every profile),
// or 0 when there is none.
inline std::uint32_t profile_in_chain(const char* command, DriverDevice* device, const void* chain) {
    const auto* list = find_in_chain<VkVideoProfileListInfoKHR>(chain, VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR);
    if (list == nullptr || list->profileCount == 0) return 0;
    std::uint32_t operation = 0;
    for (std::uint32_t i = 0; i < list->profileCount; ++i) {
        if (check_profile(command, script_of(device), &list->pProfiles[i])) {
            violation(command, "a profile of the profile list is not supported");
        }
        operation = list->pProfiles[i].videoCodecOperation;
    }
    return operation;
}

inline CommandBuffer* command_buffer(VkCommandBuffer handle) { return reinterpret_cast<CommandBuffer*>(handle); }

inline VkQueueFlags family_flags(const CommandBuffer& buffer) {
    const auto& families = script_of(buffer.device).queue_families;
    return buffer.pool->family < families.size() ? families[buffer.pool->family].flags : 0u;
}

// What the queue does for recorded work (fake_vulkan_coding.cpp).
void run_transition(const Transition& transition);
void run_decode(const Decode& decode);
void run_copy(const Copy& copy);

}  // namespace tavrinel::fakes::vulkan::objects
