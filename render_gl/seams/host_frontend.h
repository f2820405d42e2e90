/* What the OpenGL renderer needs of the host front end (implemented in frontend/): the HUD
 * draw, the overlay images and callbacks drawn at the swap, the present-shot request, and
 * whether presentation fast-forward runs. */
#ifndef VDZ_RENDER_GL_SEAMS_HOST_FRONTEND_H
#define VDZ_RENDER_GL_SEAMS_HOST_FRONTEND_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* Called with the drawable size in pixels on the thread that swaps the frame. */
typedef void (*PsxHostDrawFn)(int width, int height, void* user);

/* Installs a plugin's HUD draw (null removes it); waits until no HUD draw that could still
 * use the previous one is running, unless called from inside a HUD draw. */
PSX_EXPORT void psx_host_set_hud_draw_cb(PsxHostDrawFn draw, void* user);

/* The overlay images drawn over every presented frame (32-bit BGRA, top row first, row
 * stride = width): 1 with the image while it is shown, else 0. */
PSX_EXPORT int host_osd_image(const uint32_t** pixels, int* width, int* height);
PSX_EXPORT int host_osd_volume_image(const uint32_t** pixels, int* width, int* height);
PSX_EXPORT int host_osd_rec_image(const uint32_t** pixels, int* width, int* height);
PSX_EXPORT int psx_host_menu_overlay_image(const uint32_t** pixels, int* width, int* height);
/* After a present that drew the display (emulator thread only); answers x. */
PSX_EXPORT int host_osd_present_done(int x);
/* The plugin HUD and the in-game overlay, drawn over the overlays with the window's size. */
PSX_EXPORT void psx_host_hud_draw(int width, int height);
PSX_EXPORT void psx_host_overlay_draw(int width, int height);

/* A requested present shot: 1 with its path copied into buffer (size bytes), which takes
 * the request; then present_shot_done with whether the file was written. */
PSX_EXPORT int present_shot_take(char* buffer, int size);
PSX_EXPORT void present_shot_done(int ok);
/* Whether the on-screen display changed and needs a present even when the picture did not. */
PSX_EXPORT int host_osd_needs_present(void);
/* Whether driver vsync paces the host frame (every present must swap). */
PSX_EXPORT int psx_present_vsync_owns_cadence(void);

/* Whether presentation fast-forward runs (render passes wait while it does). */
PSX_EXPORT int psx_presentation_fast_forward(void);

/* A mod's temporal blending: the rate (0 the display's refresh, else 60..1000), the blend
 * (0 crossfade, 1 motion-adaptive, 2 hold) and the source (0 every VBlank, 1 frame flips);
 * 1 when accepted. */
PSX_EXPORT int psx_mod_set_frame_interpolation(uint32_t presents_per_second);
PSX_EXPORT int psx_mod_set_frame_interpolation_blend(uint32_t mode);
PSX_EXPORT int psx_mod_set_frame_interpolation_source(uint32_t source);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The idle answer of host_osd_present_done: x. */
int seam_gl_present_done(int x);

/* The OpenGL renderer's calls into the front end, through this table rather than the names
 * so the renderer links without the front end; frontend/render_host_seams.cpp fills it at
 * start-up. Until then no overlay is shown, no HUD drawn, no shot asked for, no
 * fast-forward runs and no mod blending is accepted. */
struct GlHostSeams {
    PSX_SEAM(psx_host_set_hud_draw_cb);
    PSX_SEAM(host_osd_image);
    PSX_SEAM(host_osd_volume_image);
    PSX_SEAM(host_osd_rec_image);
    PSX_SEAM(psx_host_menu_overlay_image);
    decltype(&::host_osd_present_done) host_osd_present_done = seam_gl_present_done;
    PSX_SEAM(psx_host_hud_draw);
    PSX_SEAM(psx_host_overlay_draw);
    PSX_SEAM(present_shot_take);
    PSX_SEAM(present_shot_done);
    PSX_SEAM(host_osd_needs_present);
    PSX_SEAM(psx_present_vsync_owns_cadence);
    PSX_SEAM(psx_presentation_fast_forward);
    PSX_SEAM(psx_mod_set_frame_interpolation);
    PSX_SEAM(psx_mod_set_frame_interpolation_blend);
    PSX_SEAM(psx_mod_set_frame_interpolation_source);
};
extern GlHostSeams gl_host_seams;
} // namespace psx
#endif

#endif
