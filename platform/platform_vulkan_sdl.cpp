/*
 * Reaches Vulkan through SDL: load the library first, then fetch the entry point, query the
 * extensions, and create the surface on a window made with the Vulkan flag.
 */
#include <SDL_vulkan.h>

#include "platform/platform_vulkan.h"
#include "platform/sdl_window.h"

namespace psx::platform {

bool vulkan_load_library() { return SDL_Vulkan_LoadLibrary(nullptr) == 0; }

void* vulkan_instance_proc_address() { return SDL_Vulkan_GetVkGetInstanceProcAddr(); }

bool vulkan_instance_extensions(Window* window, unsigned* count, const char** names) {
    return SDL_Vulkan_GetInstanceExtensions(window ? window->sdl : nullptr, count, names) == SDL_TRUE;
}

bool vulkan_create_surface(Window* window, void* instance, uint64_t* surface) {
    // A local receives the handle, so the caller's value stays untouched on failure.
    VkSurfaceKHR made{};
    if (!window || !SDL_Vulkan_CreateSurface(window->sdl, static_cast<VkInstance>(instance), &made)) return false;
    *surface = (uint64_t)made;
    return true;
}

void vulkan_drawable_size(Window* window, int* width, int* height) {
    *width = 0;
    *height = 0;
    // Without a window the size stays 0 x 0.
    if (window) SDL_Vulkan_GetDrawableSize(window->sdl, width, height);
}

} // namespace psx::platform
