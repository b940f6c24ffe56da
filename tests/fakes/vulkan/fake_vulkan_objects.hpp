#pragma once
// The objects of the scripted Vulkan driver (memory, images, views, buffers, video sessions and
// their parameters, fences, command pools and buffers with their recorded work, the queue's
// pending submissions) and the helpers its commands share.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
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
    // What the host sees of memory that is not host-coherent: the device's writes reach it only
    // through vkInvalidateMappedMemoryRanges (and the host's reach the device only through a flush).
    std::vector<std::uint8_t> host_view;
    bool mapped = false;
    // The device wrote the memory (a copy, fill or encode into a buffer on it) and no barrier to
    // the host stage with host read access followed: a fence wait alone does not make device
    // writes available to the host (the memory model's host domain operations).
    bool device_writes_unavailable = false;
};

// Which queue family holds an exclusive resource (a layer of an image, or a buffer) as the queue
// has left it: none before its first use, or a release on its way to another family, with the
// layouts both halves of the transfer name (fake_vulkan_sync.cpp).
struct Ownership {
    std::optional<std::uint32_t> family;
    std::optional<std::uint32_t> released_to;
    std::uint32_t released_from = 0;
    VkImageLayout old_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageLayout new_layout = VK_IMAGE_LAYOUT_UNDEFINED;
};

struct Image {
    DriverDevice* device = nullptr;
    VkImageCreateInfo info{};  // its chain dropped
    std::uint32_t video_operation = 0;
    std::uint32_t h264_profile_idc = 0;  // the H.264 decode profile it was made for, if any
    VkMemoryRequirements requirements{};
    Memory* memory = nullptr;
    std::vector<VkImageLayout> layouts;  // per array layer, as the queue has left them
    std::vector<Ownership> owners;       // per array layer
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
    Ownership owner;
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
    // Encode sessions: the rate-control mode the queue has set (0: the default state after
    // creation and reset).
    std::uint32_t rate_control_mode = 0;
    // Decode sessions: the H.264 profile's stdProfileIdc (0 for other codecs), and the
    // picture-access granularity the driver reported for the profile.
    std::uint32_t h264_profile_idc = 0;
    VkExtent2D picture_access_granularity{1, 1};
};

// The parameter sets an encode session's parameters were made with, copied (their own pointers
// into the copies), for the encoded form the driver writes of them.
struct EncodeParameterSets {
    StdVideoH264SequenceParameterSet h264_sps{};
    StdVideoH264PictureParameterSet h264_pps{};
    StdVideoH265ProfileTierLevel h265_ptl{};
    StdVideoH265DecPicBufMgr h265_dpbm{};
    StdVideoH265VideoParameterSet h265_vps{};
    StdVideoH265SequenceParameterSet h265_sps{};
    StdVideoH265PictureParameterSet h265_pps{};
    StdVideoAV1SequenceHeader av1_sequence{};
    StdVideoAV1ColorConfig av1_color{};
    StdVideoEncodeAV1OperatingPointInfo av1_operating_point{};
    bool has_sps = false, has_pps = false, has_vps = false, has_sequence = false;
};

// The parameter sets a decode session's parameters hold, copied without their pointers: what
// the driver reads of them when a decode names them (decode_std_rules.cpp).
struct DecodeParameterSets {
    std::vector<StdVideoH264SequenceParameterSet> h264_sps;
    std::vector<StdVideoH264PictureParameterSet> h264_pps;
    std::optional<StdVideoAV1SequenceHeader> av1_sequence;
};

struct SessionParameters {
    DriverDevice* device = nullptr;
    VideoSession* session = nullptr;
    EncodeParameterSets sets;
    DecodeParameterSets decode_sets;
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
    bool reset = true;
    // The rate-control mode a control command with the rate-control flag sets; 0 for none.
    std::uint32_t rate_control_mode = 0;
};

// The beginning of a coding scope on an encode session: the rate-control mode it names must be the
// session's current one when the queue runs it (VUID-vkCmdBeginVideoCodingKHR-pBeginInfo-08253/08254).
struct ScopeCheck {
    VideoSession* session = nullptr;
    std::uint32_t rate_control_mode = 0;  // 0: none named, the default state expected
};

// A buffer-to-image upload region, a buffer fill, and the encode feedback query's work.
struct Upload {
    Buffer* buffer = nullptr;
    Image* image = nullptr;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkBufferImageCopy region{};
};

struct Fill {
    Buffer* buffer = nullptr;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    std::uint32_t value = 0;
};

struct QueryPool;

struct QueryReset {
    QueryPool* pool = nullptr;
};

// An encode as the queue runs it: the source and setup pictures, the references read, the
// bitstream range written, the slot it activates and the feedback query it reports to.
struct Encode {
    VideoSession* session = nullptr;
    Picture source;
    Picture setup;
    std::int32_t setup_slot = -1;
    std::vector<std::pair<std::int32_t, Picture>> references;
    Buffer* bitstream = nullptr;
    VkDeviceSize offset = 0;
    VkDeviceSize range = 0;
    bool key = false;
    QueryPool* query = nullptr;
};

// One half of a queue family ownership transfer of a layer of an image or of a buffer, as a
// recorded barrier names it: a release on the source family or an acquire on the destination.
struct Handoff {
    Image* image = nullptr;
    std::uint32_t layer = 0;
    Buffer* buffer = nullptr;
    bool release = true;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    VkImageLayout old_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageLayout new_layout = VK_IMAGE_LAYOUT_UNDEFINED;
};

// A barrier that makes the device's writes to a buffer's memory available to the host.
struct ToHost {
    Memory* memory = nullptr;
};

using Operation =
    std::variant<Transition, ControlReset, Decode, Copy, ScopeCheck, Upload, Fill, QueryReset, Encode, Handoff, ToHost>;

struct QueryPool {
    DriverDevice* device = nullptr;
    std::uint32_t operation = 0;
    VkVideoEncodeFeedbackFlagsKHR feedback = 0;
    // The one query's state: reset before use, then its result as the queue left it.
    bool reset = false;
    bool available = false;
    std::uint32_t offset = 0;
    std::uint32_t bytes = 0;
    std::int32_t status = 0;
};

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
    // The video coding scope being recorded: its session, parameters and the slots it bound.
    VideoSession* coding = nullptr;
    SessionParameters* coding_parameters = nullptr;
    std::vector<std::pair<std::int32_t, Picture>> bound_slots;
    // The query begun inside the coding scope, if any.
    QueryPool* active_query = nullptr;
};

struct CommandPool {
    DriverDevice* device = nullptr;
    std::uint32_t family = 0;
    VkCommandPoolCreateFlags flags = 0;
    std::vector<std::unique_ptr<CommandBuffer>> buffers;
};

// A binary semaphore is signalled or not; a timeline semaphore has a counter, as the queue has
// left them (fake_vulkan_sync.cpp).
struct Semaphore {
    DriverDevice* device = nullptr;
    // Binary: signalled by a submission made and not yet waited for by a later one (submission order).
    bool signaled = false;
    bool timeline = false;
    std::uint64_t value = 0;
};

struct Submission {
    DriverDevice* device = nullptr;
    const DriverQueue* queue = nullptr;
    Fence* fence = nullptr;
    std::vector<CommandBuffer*> buffers;
    // The semaphores it waits for and signals, and the values it sets the timeline ones to.
    std::vector<const Semaphore*> waits;
    std::vector<const Semaphore*> signals;
    std::vector<std::pair<Semaphore*, std::uint64_t>> timeline_signals;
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
// holds the whole device to it, since nothing of the decoder is destroyed with work in flight. A
// program scripted through its environment (ffmpeg) destroys objects while unrelated work is
// pending, which that rule, stricter than Vulkan's own, does not allow: it is not held to it.
inline void check_idle(const char* command, DriverDevice* device) {
    if (driver_state().from_environment) return;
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

inline bool is_video_encode_usage(VkImageUsageFlags usage) {
    return (usage & (VK_IMAGE_USAGE_VIDEO_ENCODE_DST_BIT_KHR | VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR |
                     VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR)) != 0;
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

// Where a command may be recorded relative to a video coding scope: the "Video Coding" column of
// each vkCmd*'s command properties in the Vulkan specification.
enum class CodingScope : std::uint8_t { Outside, Inside, Both };

// The check every vkCmd* opens with, after its call is entered: the buffer is recording
// (VUID-<command>-commandBuffer-recording, the implicit rule of every vkCmd*) and inside or
// outside a video coding scope as the command allows (VUID-<command>-videocoding). The buffer, or
// null for a command that needs a scope recorded outside one: it then does nothing more
// (fake_vulkan_resources.cpp).
CommandBuffer* open_command(const char* command, VkCommandBuffer handle, CodingScope scope);

// Whether the buffer's family takes copies and fills: transfer, graphics or compute.
inline bool takes_transfers(const CommandBuffer& buffer) {
    return (family_flags(buffer) & (VK_QUEUE_TRANSFER_BIT | VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) != 0;
}

// A picture resource as the session may use it (fake_vulkan_coding.cpp); a violation otherwise.
Picture picture_of(const char* command, const VideoSession& session, const VkVideoPictureResourceInfoKHR* resource);
// One region of a copy between a buffer of `buffer_size` bytes and a picture: its rules checked
// (fake_vulkan_coding.cpp); whether it may run.
bool check_plane_region(const char* command, const char* image_parameter, const Image& image, VkDeviceSize buffer_size,
                        const VkBufferImageCopy& region, const char* overrun_rule);
// The bytes of one layer of a picture image in its memory (fake_vulkan_coding.cpp).
std::uint8_t* layer_bytes(const Image& image, std::uint32_t layer);
// What the queue does for recorded work (fake_vulkan_coding.cpp).
void run_transition(const Transition& transition);
void run_decode(const Decode& decode);
void run_copy(const Copy& copy);
// ... and for the encode work (fake_vulkan_encode.cpp).
void copy_encode_parameter_sets(const char* command, std::uint32_t operation,
                                const VkVideoSessionParametersCreateInfoKHR& info, EncodeParameterSets& sets);
// ... and the rules of the Std fields a decode hands the driver (decode_std_rules.cpp): the
// session's profile noted at creation, the parameter sets copied at parameters creation, and a
// decode's Std fields, parameter set references and picture extents checked when it is recorded.
void note_decode_profile(VideoSession& session, const VkVideoProfileInfoKHR& profile, const FakeCodecSupport& codec);
// The stdProfileIdc of the H.264 decode profile a VkVideoProfileListInfoKHR in the chain names; 0
// for none.
std::uint32_t h264_decode_profile_in_list(const void* chain);
void copy_decode_parameter_sets(const VkVideoSessionParametersCreateInfoKHR& info, DecodeParameterSets& sets);
void check_decode_std_rules(const char* command, const CommandBuffer& buffer, const VkVideoDecodeInfoKHR& info);
// The rate-control mode a VkVideoEncodeRateControlInfoKHR in the chain names, its rules checked
// against the session's profile; 0 when the chain has none.
std::uint32_t rate_control_in_chain(const char* command, const VideoSession& session, const void* chain);
// The rules on the meaning of the Std fields (encode_std_rules.cpp): the parameter sets against
// the profile's capabilities, an AV1 picture's fields, and one rate-control layer.
void check_encode_parameter_rules(const char* command, const FakePhysicalDevice& device, std::uint32_t operation,
                                  const EncodeParameterSets& sets);
void check_av1_encode_picture(const char* command, const StdVideoEncodeAV1PictureInfo& picture);
void check_encode_picture_extent(const char* command, const FakeCodecSupport& codec, const char* picture_name,
                                 const Picture& picture, VkExtent2D coded);
void check_rate_control_layer(const char* command, const FakeCodecSupport& codec, std::uint32_t mode,
                              const VkVideoEncodeRateControlLayerInfoKHR& layer);
void run_encode_operation(const Operation& operation);
// ... and for queue family ownership (fake_vulkan_sync.cpp): the transfers' halves, and each
// access to an exclusive resource checked against the family that holds it, `family` being the
// family of the command buffer that runs the operation.
void run_ownership(const Operation& operation, std::uint32_t family);
// Whether a barrier whose families are `from` and `to`, recorded on a command buffer of `family`,
// is half of an ownership transfer (a violation when it names neither family of the buffer).
enum class HandoffHalf : std::uint8_t { None, Release, Acquire };
HandoffHalf handoff_half(const char* command, std::uint32_t family, std::uint32_t from, std::uint32_t to);
// The semaphores of one VkSubmitInfo2, their rules checked in submission order, into the submission.
void note_semaphores(const char* command, const VkSubmitInfo2& submit, Submission& submission);
// Whether `later` must run after `earlier` (same queue, or it waits for a semaphore `earlier` signals).
bool runs_after(const Submission& later, const Submission& earlier);
// The timeline values of a submission that has run (fake_vulkan_sync.cpp).
void signal_semaphores(const Submission& submission);
// Runs, in submission order, the pending submissions that `wanted` picks and every one they must
// follow (fake_vulkan_resources.cpp).
void run_pending(const std::function<bool(const Submission&)>& wanted);

}  // namespace tavrinel::fakes::vulkan::objects
