// Between bring-up and presentation: the swapchain image each present draws into, and the
// presentation objects tied to the swapchain that must go before it does.
#pragma once

#include "render_vk/vk_procs.h"

namespace psx::vk {

// 1 with the image, the slot's command buffer (reset and begun), the image index and the
// slot; 0 when no image could be had (the frame is dropped).
int acquire_present(VkImage* image, VkCommandBuffer* cmd, uint32_t* index, int* slot);

// The presenter thread, started once the device stands and stopped (after showing the frame
// still waiting) before anything goes.
void presenter_start();
void presenter_stop();
// A frame is waiting or being presented (a hint: it may change at once).
bool presenter_busy();

// Presentation's side: objects made per swapchain image, and everything it made.
void pp_release_swapchain();
void present_release_all();

} // namespace psx::vk
