#pragma once
// The fixture of the tests against the scripted Vulkan video driver, loaded by the system's
// Vulkan loader with the Khronos validation layer in between: any validation error, any rule the
// driver checks itself, any object left alive and any submission never waited for fails the test.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoder/vulkan/vulkan_device.hpp"
#include "fakes/vulkan/fake_vulkan_driver.hpp"
#include "fakes/vulkan/vulkan_validation.hpp"
#include "vulkan/vulkan_instance.hpp"
#include "vulkan/vulkan_loader.hpp"

namespace tavrinel::decoder::vulkan {

namespace fv = tavrinel::fakes::vulkan;

inline constexpr auto kAv1 = VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR;

// A device that decodes all three codecs on family 1 (which also copies).
inline fv::FakePhysicalDevice all_codecs() {
    fv::FakePhysicalDevice device = fv::video_gpu();
    device.queue_families[1].video_operations |= kAv1;
    fv::FakeCodecSupport av1;
    av1.operation = kAv1;
    av1.max_dpb_slots = 8;
    av1.max_active_reference_pictures = 7;
    av1.picture_access_granularity = {8, 8};
    device.codecs.push_back(av1);
    return device;
}

class ScriptedVulkan : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fv::use_scripted_driver_with_validation(); }

    void TearDown() override { check_and_forget(); }

    // The checks of a test's end, for a table test that scripts the driver once per case.
    void check_and_forget() {
        for (const std::string& line : fv::take_validation_messages()) {
            EXPECT_EQ(line.find("Validation Error"), std::string::npos) << line;
            EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
        }
        if (driver_) {
            EXPECT_EQ(driver_->violations(), std::vector<std::string>{});
            EXPECT_EQ(driver_->live_objects(), 0u);
            EXPECT_EQ(driver_->pending_submissions(), 0u);
        }
        driver_.reset();
    }

    fv::ScopedFakeVulkan& script(std::vector<fv::FakePhysicalDevice> devices) {
        driver_.reset();
        driver_.emplace(std::move(devices));
        return *driver_;
    }

    static std::shared_ptr<const VulkanInstance> instance() {
        auto loader = VulkanLoader::load();
        EXPECT_TRUE(loader.ok());
        auto made = VulkanInstance::create(loader.value(), kDecoderApplicationName);
        EXPECT_TRUE(made.ok()) << made.error().message();
        return made.value();
    }

    std::optional<fv::ScopedFakeVulkan> driver_;
};

}  // namespace tavrinel::decoder::vulkan
