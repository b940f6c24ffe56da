#include "fakes/vulkan/vulkan_validation.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace tavrinel::fakes::vulkan {
namespace {

int g_read_end = -1;
bool g_layer = false;
constexpr const char* kLayer = "VK_LAYER_KHRONOS_validation";

}  // namespace

void use_scripted_driver_with_validation() {
    if (g_read_end >= 0) return;
    const char* wanted = std::getenv("TAVRINEL_VULKAN_VALIDATION");
    g_layer = wanted != nullptr && std::string(wanted) == "1";
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    g_read_end = fds[0];
    fcntl(g_read_end, F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);  // room for every message of a test between two reads
    // The layer opens its log by the name its settings give, at each instance: the write end
    // stays open, at the descriptor the settings name, for the whole process.
    if (dup3(fds[1], TAVRINEL_VALIDATION_LOG_FD, O_CLOEXEC) < 0) std::abort();
    close(fds[1]);

    setenv("VK_LAYER_SETTINGS_PATH", TAVRINEL_FAKE_VULKAN_LAYER_SETTINGS, 1);
    setenv("VK_DRIVER_FILES", TAVRINEL_FAKE_VULKAN_MANIFEST, 1);
    setenv("VK_ICD_FILENAMES", TAVRINEL_FAKE_VULKAN_MANIFEST, 1);
    if (g_layer) {
        setenv("VK_INSTANCE_LAYERS", kLayer, 1);
    } else {
        unsetenv("VK_INSTANCE_LAYERS");
    }
    // The device-selection layer of the machine's drivers reorders devices; keep the driver's order.
    setenv("NODEVICE_SELECT", "1", 1);
}

bool validation_layer_enabled() { return g_layer; }

WithoutValidationLayer::WithoutValidationLayer() { unsetenv("VK_INSTANCE_LAYERS"); }

WithoutValidationLayer::~WithoutValidationLayer() {
    if (g_layer) setenv("VK_INSTANCE_LAYERS", kLayer, 1);
}

std::vector<std::string> take_validation_messages() {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(g_read_end, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace tavrinel::fakes::vulkan
