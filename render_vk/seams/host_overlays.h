/* What the Vulkan presenter needs of the host front end (implemented in frontend/): the
 * overlay images copied over every presented frame and the note that one was presented. */
#ifndef VDZ_RENDER_VK_SEAMS_HOST_OVERLAYS_H
#define VDZ_RENDER_VK_SEAMS_HOST_OVERLAYS_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* 32-bit ARGB images, top row first, row stride = width: 1 with the image while it is
 * shown, else 0. */
PSX_EXPORT int host_osd_image(const uint32_t** pixels, int* width, int* height);
PSX_EXPORT int host_osd_volume_image(const uint32_t** pixels, int* width, int* height);
PSX_EXPORT int host_osd_rec_image(const uint32_t** pixels, int* width, int* height);
PSX_EXPORT int psx_host_menu_overlay_image(const uint32_t** pixels, int* width, int* height);
/* After a present that drew the display; answers x. */
PSX_EXPORT int host_osd_present_done(int x);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The idle answer of host_osd_present_done: x. */
int seam_vk_present_done(int x);

/* The Vulkan renderer's calls into the front end, through this table rather than the names
 * so the renderer links without the front end; frontend/render_host_seams.cpp fills it at
 * start-up. Until then no overlay is shown. */
struct VkHostSeams {
    PSX_SEAM(host_osd_image);
    PSX_SEAM(host_osd_volume_image);
    PSX_SEAM(host_osd_rec_image);
    PSX_SEAM(psx_host_menu_overlay_image);
    decltype(&::host_osd_present_done) host_osd_present_done = seam_vk_present_done;
};
extern VkHostSeams vk_host_seams;
} // namespace psx
#endif

#endif
