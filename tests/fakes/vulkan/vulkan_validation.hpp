#pragma once
// Runs the test process's Vulkan against the scripted driver alone, with the Khronos validation
// layer between the caller and the driver when the environment asks for it
// (TAVRINEL_VULKAN_VALIDATION=1: scripts/vulkan-tests.sh sets it in the Debian 13 root, whose
// layer knows the final video-encode extensions and AV1). The layer writes every message of
// severity error or warning into a pipe that this process reads, so a test can fail on any
// validation error.

#include <string>
#include <vector>

namespace tavrinel::fakes::vulkan {

// Points the loader at the scripted driver's manifest only and, when asked for, enables the
// validation layer, for every instance created afterwards in this process. Call before the first
// Vulkan use.
void use_scripted_driver_with_validation();

// Whether the validation layer sits between the caller and the scripted driver.
bool validation_layer_enabled();

// For a test whose subject the layer would answer itself (a command it resolves with its own):
// instances created while the object lives go to the driver directly.
class WithoutValidationLayer {
public:
    WithoutValidationLayer();
    ~WithoutValidationLayer();
    WithoutValidationLayer(const WithoutValidationLayer&) = delete;
    WithoutValidationLayer& operator=(const WithoutValidationLayer&) = delete;
};

// The validation layer's messages since the last call; its errors begin "Validation Error".
std::vector<std::string> take_validation_messages();

}  // namespace tavrinel::fakes::vulkan
