// Between bring-up and presentation: the swapchain image each present draws into, and the
// presentation objects tied to the swapchain that must go before it does.
#pragma once

#include "render_vk/vk_procs.h"

namespace psx::vk {

// 1 with the image, the slot's command buffer (reset and begun), the image index and the
// slot; 0 when no image could be had (the frame is dropped).
int acquire_present(VkImage* image, VkCommandBuffer* cmd, uint32_t* index, int* slot);

// Once the device stands: the first performance record counts from here, not from bring-up.
void present_start_counting();

// Presentation's side: objects made per swapchain image, and everything it made.
void pp_release_swapchain();
void present_release_all();

} // namespace psx::vk
