/* A Vulkan loader of Vulkan 1.0 for the loader tests: it exports vkGetInstanceProcAddr, creates
 * instances and answers the 1.0 commands, and answers NULL for every later command (the 1.1
 * vkGetPhysicalDeviceFeatures2 and vkGetPhysicalDeviceQueueFamilyProperties2, the video queue
 * extension's commands), as vkGetInstanceProcAddr's reference page (Khronos) has it for a command
 * the implementation does not support. It lists no physical device, so only the instance
 * commands are ever called. */
#include <stdint.h>
#include <string.h>

#include <vulkan/vulkan.h>

#if defined(_WIN32)
#  define FAKE_EXPORT __declspec(dllexport)
#else
#  define FAKE_EXPORT __attribute__((visibility("default")))
#endif

static int g_instance_object;
static int32_t g_live_instances;

/* Instances created and not yet destroyed: each one a test's code made must be destroyed again. */
FAKE_EXPORT int32_t tavrinel_fake_vulkan_loader_live_instances(void) { return g_live_instances; }

static VKAPI_ATTR VkResult VKAPI_CALL create_instance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* allocator,
                                                      VkInstance* instance) {
    (void)info;
    (void)allocator;
    *instance = (VkInstance)(void*)&g_instance_object;
    ++g_live_instances;
    return VK_SUCCESS;
}

static VKAPI_ATTR void VKAPI_CALL destroy_instance(VkInstance instance, const VkAllocationCallbacks* allocator) {
    (void)allocator;
    if (instance != VK_NULL_HANDLE) --g_live_instances;
}

static VKAPI_ATTR VkResult VKAPI_CALL enumerate_physical_devices(VkInstance instance, uint32_t* count,
                                                                 VkPhysicalDevice* devices) {
    (void)instance;
    (void)devices;
    *count = 0;
    return VK_SUCCESS;
}

static VKAPI_ATTR VkResult VKAPI_CALL enumerate_instance_extensions(const char* layer, uint32_t* count,
                                                                    VkExtensionProperties* properties) {
    (void)properties;
    *count = 0;
    return layer == NULL ? VK_SUCCESS : VK_ERROR_LAYER_NOT_PRESENT;
}

static VKAPI_ATTR VkResult VKAPI_CALL enumerate_instance_layers(uint32_t* count, VkLayerProperties* properties) {
    (void)properties;
    *count = 0;
    return VK_SUCCESS;
}

/* Commands of a physical device: never reached, as there is none. */
static VKAPI_ATTR void VKAPI_CALL unreachable_void(void) {}

FAKE_EXPORT VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance instance, const char* name);

FAKE_EXPORT VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance instance, const char* name) {
    (void)instance;
    static const struct {
        const char* name;
        PFN_vkVoidFunction function;
    } commands[] = {
        {"vkGetInstanceProcAddr", (PFN_vkVoidFunction)vkGetInstanceProcAddr},
        {"vkCreateInstance", (PFN_vkVoidFunction)create_instance},
        {"vkDestroyInstance", (PFN_vkVoidFunction)destroy_instance},
        {"vkEnumerateInstanceExtensionProperties", (PFN_vkVoidFunction)enumerate_instance_extensions},
        {"vkEnumerateInstanceLayerProperties", (PFN_vkVoidFunction)enumerate_instance_layers},
        {"vkEnumeratePhysicalDevices", (PFN_vkVoidFunction)enumerate_physical_devices},
        {"vkGetPhysicalDeviceProperties", unreachable_void},
        {"vkGetPhysicalDeviceQueueFamilyProperties", unreachable_void},
        {"vkGetPhysicalDeviceMemoryProperties", unreachable_void},
        {"vkEnumerateDeviceExtensionProperties", unreachable_void},
        {"vkCreateDevice", unreachable_void},
        {"vkGetDeviceProcAddr", unreachable_void},
    };
    if (name == NULL) return NULL;
    for (size_t i = 0; i < sizeof commands / sizeof commands[0]; ++i) {
        if (strcmp(commands[i].name, name) == 0) return commands[i].function;
    }
    return NULL;
}
