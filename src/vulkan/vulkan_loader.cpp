/*
 * Opens the Vulkan loader library and resolves the commands that work before any instance exists.
 * VulkanLoader::load takes vkGetInstanceProcAddr from the library's exports and asks that function
 * for the other global commands. Library and table then move into one shared object, so the
 * function pointers stay valid while a holder keeps it.
 */
#include "vulkan/vulkan_loader.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavrinel::vulkan {
namespace {

// A missing loader must not raise the system's "no disk" or "missing file" dialog: the load runs
// with critical-error dialogs off for this thread, and the thread's previous mode comes back.
platform::DynLibResult open_quietly(std::string_view name) {
#ifdef _WIN32
    DWORD previous = 0;
    const bool mode_set = SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous) != 0;
    platform::DynLibResult library = platform::DynLib::open(name);
    // Restored only when the set succeeded: otherwise previous is still 0, not the thread's mode.
    if (mode_set) SetThreadErrorMode(previous, nullptr);
    return library;
#else
    return platform::DynLib::open(name);
#endif
}

template <class Fn>
Fn global(PFN_vkGetInstanceProcAddr get, const char* name) {
    // The lookup returns an untyped function pointer, so Fn must be the type of the command named.
    // Only global commands may be asked for with a null instance.
    return reinterpret_cast<Fn>(get(VK_NULL_HANDLE, name));
}

}  // namespace

Result<std::shared_ptr<const VulkanLoader>, VulkanLoaderError> VulkanLoader::load(std::string_view name) {
    platform::DynLibResult library = open_quietly(name);
    if (!library) return Err(VulkanLoaderError::not_loaded(library.error().system_code));
    GlobalCommands commands;
    commands.get_instance_proc_addr = library->function<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr");
    // The one absence that fails the load, since the other commands are looked up through it;
    // those may stay null in the table.
    if (commands.get_instance_proc_addr == nullptr) return Err(VulkanLoaderError::no_entry_point());
    const PFN_vkGetInstanceProcAddr get = commands.get_instance_proc_addr;
    commands.create_instance = global<PFN_vkCreateInstance>(get, "vkCreateInstance");
    commands.enumerate_instance_extension_properties =
        global<PFN_vkEnumerateInstanceExtensionProperties>(get, "vkEnumerateInstanceExtensionProperties");
    commands.enumerate_instance_layer_properties =
        global<PFN_vkEnumerateInstanceLayerProperties>(get, "vkEnumerateInstanceLayerProperties");
    commands.enumerate_instance_version = global<PFN_vkEnumerateInstanceVersion>(get, "vkEnumerateInstanceVersion");
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<const VulkanLoader>(new VulkanLoader(std::move(*library), commands));
}

}  // namespace tavrinel::vulkan
