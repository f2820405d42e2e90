// Vulkan through the platform's loader: the program links no Vulkan library, so the
// renderer reaches the driver only through what is handed out here. Handles cross as
// plain pointers and 64-bit words so this header needs no Vulkan types.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace psx::platform {

// Loads the system's Vulkan loader (idempotent). False (with last_error) when none is found.
bool vulkan_load_library();
// vkGetInstanceProcAddr of the loaded library; null before vulkan_load_library.
void* vulkan_instance_proc_address();
// The instance extensions the window needs. With names null only the count is written;
// otherwise up to *count names. False (with last_error) on failure.
bool vulkan_instance_extensions(Window* window, unsigned* count, const char** names);
// A surface for the window on the instance (a VkInstance); false (with last_error) on failure.
bool vulkan_create_surface(Window* window, void* instance, uint64_t* surface);
// The window's size in pixels, as a swapchain must cover it.
void vulkan_drawable_size(Window* window, int* width, int* height);

} // namespace psx::platform
