/* The native-wide view window and the presentation switches of the backdrops: how the 2E
 * extra columns split left and right from where the game's camera stands in its level,
 * the width the native-wide picture is presented at, the backdrop switches the GP0
 * transforms and renderers read, and the per-frame phase note of phase-classified
 * backdrops. The switch setters are declared in widescreen.h. */
#ifndef VDZ_ENHANCE_VIEW_WINDOW_H
#define VDZ_ENHANCE_VIEW_WINDOW_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The layout's present width, plus 2E in native wide while not held. */
PSX_EXPORT int32_t ws_nw_present_width(void);
/* Level bounds used instead of the guest's; ignored when minimum > maximum. */
PSX_EXPORT void gpu_ws_set_view_bounds_override(int on, int32_t minimum, int32_t maximum);
/* Samples the view from the guest's camera into ws_view_sample (the GPU reads that global,
 * so the sampling has a name of its own). */
PSX_EXPORT void ws_view_sample_take(void);
/* Backgrounds are stretched: a background tag 0..2 frames back in native wide, not held. */
PSX_EXPORT int gpu_ws_background_stretch_active(void);
/* The game's draw phase: a value whose bits 4 and up are 3 marks the phase-3 point of the
 * frame. */
PSX_EXPORT void ws_bg_phase_note(int32_t phase);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {
bool nw_flat_backdrop();
bool nw_phase_backdrop();
bool nw_textured_edges();
bool auto_ui_in_place();
// A phase-3 note was made in the current frame.
bool phase3_noted_this_frame();
// The frame of the latest phase-3 note (1000 frames back when none).
uint32_t phase3_frame();
void view_window_reset();
void view_bounds_override_clear();
} // namespace psx::ws
#endif

#endif
