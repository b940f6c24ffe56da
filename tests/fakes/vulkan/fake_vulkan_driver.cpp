/*
 * Keeps the scripted driver's shared state and gives the test its handle on it. A test builds a
 * device list with video_gpu or encode_gpu and installs it through ScopedFakeVulkan. Driver
 * commands then pass through enter_call, which logs the call and decides whether it fails, while
 * broken rules go to record_violation. Both sides meet in the one DriverState that driver_state
 * returns, and its mutex is held for each access made here. The destructor resets the script for
 * the next test, so two ScopedFakeVulkan objects must not overlap.
 */
#include "fakes/vulkan/fake_vulkan_driver.hpp"

#include "fakes/vulkan/fake_vulkan_state.hpp"

namespace tavrinel::fakes::vulkan {

DriverState& driver_state() {
    static DriverState state;
    return state;
}

// A returned value is the result the command must answer with, and nullopt lets it proceed. With
// successes at 2, the first two calls count it down and proceed, and the third and later ones get
// the scripted result until the entry is erased.
std::optional<VkResult> enter_call(RecordedCall call) {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    // The lookup comes before the push because the push moves the call, and its name with it.
    const auto it = state.failures.find(call.name);
    if (state.log_calls) state.calls.push_back(std::move(call));
    if (it == state.failures.end()) return std::nullopt;
    if (it->second.successes > 0) {
        --it->second.successes;
        return std::nullopt;
    }
    return it->second.result;
}

void record_violation(const std::string& command, const std::string& rule) {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    state.violations.push_back(command + ": " + rule);
    record_violation_line(command + ": " + rule);
}

void count_object(int delta) {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    // Casting -1 gives 4294967295, and unsigned addition wraps, so a count of 5 becomes 4.
    state.live_objects += static_cast<std::uint32_t>(delta);
}

std::vector<std::string> all_video_decode_extensions() {
    return {"VK_KHR_video_queue", "VK_KHR_video_decode_queue", "VK_KHR_video_decode_h264",
            "VK_KHR_video_decode_h265", "VK_KHR_video_decode_av1"};
}

FakePhysicalDevice video_gpu(std::string name) {
    FakePhysicalDevice device;
    device.name = std::move(name);
    device.queue_families = {
        {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 1, 0},
        {VK_QUEUE_VIDEO_DECODE_BIT_KHR | VK_QUEUE_TRANSFER_BIT, 1,
         VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR | VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR},
    };
    // Left at the FakeCodecSupport defaults, which already describe H.264 decode.
    FakeCodecSupport h264;
    FakeCodecSupport hevc;
    hevc.operation = VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR;
    device.codecs = {h264, hevc};
    device.extensions = all_video_decode_extensions();
    device.extensions.push_back("VK_KHR_synchronization2");
    return device;
}

std::vector<std::string> all_video_encode_extensions() {
    return {"VK_KHR_video_queue", "VK_KHR_video_encode_queue", "VK_KHR_video_encode_h264",
            "VK_KHR_video_encode_h265", "VK_KHR_video_encode_av1"};
}

FakePhysicalDevice encode_gpu(std::string name) {
    FakePhysicalDevice device;
    device.name = std::move(name);
    device.queue_families = {
        {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 1, 0},
        {VK_QUEUE_VIDEO_ENCODE_BIT_KHR | VK_QUEUE_TRANSFER_BIT, 1,
         VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR | VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR |
             VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR},
    };
    for (const std::uint32_t operation : {VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR,
                                          VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR,
                                          VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR}) {
        FakeCodecSupport codec;
        codec.operation = operation;
        codec.max_dpb_slots = 16;
        codec.max_active_reference_pictures = 2;
        // The default usage is for decode pictures, so an encode codec has to replace it or its
        // formats would not be listed for encode usages.
        codec.format_usage = VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR | VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR |
                             VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        device.codecs.push_back(codec);
    }
    device.extensions = all_video_encode_extensions();
    device.extensions.push_back("VK_KHR_synchronization2");
    return device;
}

ScopedFakeVulkan::ScopedFakeVulkan(std::vector<FakePhysicalDevice> devices) {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    state.script = std::move(devices);
}

// The live object count is the one value left alone here, since it follows objects and not the
// script.
ScopedFakeVulkan::~ScopedFakeVulkan() {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    state.script.clear();
    state.failures.clear();
    state.hidden_device_commands.clear();
    state.calls.clear();
    state.log_calls = true;
    state.violations.clear();
    state.encode_results.clear();
    state.encodes_run = 0;
    state.encode_results_from = 0;
    forget_pending_submissions();
    restart_record();
}

void ScopedFakeVulkan::script_encodes(std::vector<FakeEncodeResult> results) {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    state.encode_results = std::move(results);
    // Remembering how many encodes have already run makes the list start at the next one: after 3
    // encodes, the fourth takes index 3 - 3 = 0.
    state.encode_results_from = state.encodes_run;
}

void ScopedFakeVulkan::fail(const std::string& command, VkResult result, std::uint32_t successes) {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    // Replaces an earlier entry for the command, including what was left of its success count.
    state.failures[command] = {result, successes};
}

void ScopedFakeVulkan::stop_failing(const std::string& command) {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    state.failures.erase(command);
}

void ScopedFakeVulkan::keep_call_log(bool keep) {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    state.log_calls = keep;
}

void ScopedFakeVulkan::hide_device_command(const std::string& command) {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    state.hidden_device_commands.insert(command);
}

std::vector<RecordedCall> ScopedFakeVulkan::calls() const {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    return state.calls;
}

std::vector<RecordedCall> ScopedFakeVulkan::calls_named(const std::string& command) const {
    std::vector<RecordedCall> named;
    // calls() returns a copy, so moving entries out of it leaves the log intact.
    for (RecordedCall& call : calls()) {
        if (call.name == command) named.push_back(std::move(call));
    }
    return named;
}

std::vector<std::string> ScopedFakeVulkan::violations() const {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    return state.violations;
}

std::uint32_t ScopedFakeVulkan::pending_submissions() const { return pending_submission_count(); }

std::uint32_t ScopedFakeVulkan::live_objects() const {
    DriverState& state = driver_state();
    std::lock_guard lock(state.mutex);
    return state.live_objects;
}

}  // namespace tavrinel::fakes::vulkan
