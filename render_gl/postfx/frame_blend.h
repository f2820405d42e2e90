/* Temporal frame blending: the game presented at a higher rate than it renders by
 * cross-fading between its last two frames. */
#ifndef VDZ_RENDER_GL_FRAME_BLEND_H
#define VDZ_RENDER_GL_FRAME_BLEND_H

#include <stdint.h>

#include "machine/exported.h"
#include "render_gl/postfx/frame_schedule.h"

PSX_BEGIN_DECLS

/* Any pointer may be null. */
PSX_EXPORT void gl_renderer_interpolation_diag(int* enabled, int* suspended, int* frames_held, double* host_hz,
                                               double* present_rate, uint64_t* presents);
PSX_EXPORT void gl_renderer_interpolation_source_diag(int* flip_aware, uint32_t* flip_period, uint64_t* captures,
                                                      uint64_t* duplicates);

PSX_END_DECLS

#ifdef __cplusplus
#include <GL/glcorearb.h>

namespace psx::gl {
// One blended present of the previous and current textures (mode 1: change-adaptive);
// true when presented.
bool interp_present_pair(GLuint previous, GLuint current, int mode, float alpha);
// The pair the next blended present shows (the one frame twice after a reset); false
// when no frame is held.
bool interp_pair_textures(GLuint* previous, GLuint* current);
// What render-pass planning reads of blending. The waits, pair presents and intervals are
// counted since the previous take, which resets them.
struct BlendPlanView {
    double next_present, present_interval, next_source; // ticks
    double guest_rate;
    double present_avg; // ticks of one blended present
    int capture_w, capture_h;
    uint64_t idle_wait_ticks, pair_present_ticks, intervals;
};
void interp_take_plan_view(BlendPlanView* out);
// What render passes read of blending without resetting anything: its switches, the frame
// held and the capture it was taken at (wide: 1 the wide surface, 0 VRAM, -1 none yet).
struct BlendPassView {
    bool enabled, suspended, flip_aware, hold, linear;
    double guest_rate;
    int frames_held, capture_w, capture_h, wide, display_x, display_y;
};
void interp_pass_view(BlendPassView* out);
// The interpolation schedule, on whose slots render-pass generations are presented.
FrameInterpolationSchedule* interp_schedule();
// Forgets the blending's GL objects (the context is going away).
void interp_release_objects();
// The captured frames were drawn at another scale: blending starts again from the next one.
void interp_drop_captures();
} // namespace psx::gl
#endif

#endif
