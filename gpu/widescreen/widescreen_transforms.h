/* Per-draw widescreen transforms of primitive assembly. In projection mode the picture is
 * stretched by N/D, so HUD elements and sprites are squashed back by D/N about an anchor;
 * in native-wide mode the picture is wider, so HUD elements move outward by the configured
 * offset and full-screen backdrops are widened. Each transform rewrites the decoded
 * vertices in place and leaves them alone when its inputs are missing. */
#ifndef VDZ_GPU_WIDESCREEN_TRANSFORMS_H
#define VDZ_GPU_WIDESCREEN_TRANSFORMS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The size factor of auto-UI elements (1 unless proportional sizing shrinks them). */
PSX_EXPORT double ws_auto_ui_size(void);
/* The auto-UI x of one edge at x, anchored at a, size factor f. */
PSX_EXPORT int32_t ws_ui_x(int32_t x, int32_t anchor, double f);
/* The offset of the copy of a shared UI element being drawn (0 outside the UI passes). */
PSX_EXPORT int32_t ws_shared_ui_delta(void);
/* 1 when a transform applied. */
PSX_EXPORT int ws_auto_ui_transform_part(int32_t* xs, int32_t* ys, int n);
PSX_EXPORT void ws_auto_ui_transform_quad(int32_t xs[4], int32_t ys[4]);
PSX_EXPORT int ws_auto_ui_transform_rect(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
/* The new width of a fixed-size sprite, or 0 for no change. */
PSX_EXPORT int32_t ws_sprt_fixed_transform(int32_t* x, int32_t* y, int32_t nominal, int32_t* h);
PSX_EXPORT int32_t ws_nw_hud_shift(int32_t x, int32_t width);
PSX_EXPORT void ws_nw_hud_shift_vertices(int32_t* xs, int n);
/* 1 when the packet is a radial screen mask (the quad is scaled then). */
PSX_EXPORT int ws_nw_radial_mask_transform(int32_t xs[4], int32_t ys[4]);
PSX_EXPORT void ws_nw_backdrop_stretch_quad(int32_t xs[4], int32_t ys[4]);
PSX_EXPORT void ws_screen_transform_quad(int32_t xs[4]);
PSX_EXPORT void ws_expand_fullscreen_rect(int32_t* x, int32_t y, int32_t* w, int32_t h);
/* 1 when the four vertices are the four corners of their bounding box. */
PSX_EXPORT int ws_axis_aligned_quad(const int32_t xs[4], const int32_t ys[4]);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gpu {
// The squash ratio N:D is in force: projection mode stretches the picture and the frame is
// not presented at 4:3.
bool squash_active(int32_t* n, int32_t* d);
// x squashed about anchor a: a + (d D + s N/2) / N with d = x - a and s its sign.
int32_t squash_x(int32_t x, int32_t a, int32_t n, int32_t d);
// A width squashed: max(1, (w D + N/2) / N).
int32_t squash_size(int32_t w, int32_t n, int32_t d);
// The anchor of a sprite of this width at x: the left edge, the centre or the right edge
// of the layout, by the third its centre lies in.
int32_t sprite_third_anchor(int32_t x, int32_t width);
} // namespace psx::gpu
#endif

#endif
