/* Whether the GL side can run each kind of render transaction now, from the renderer's
 * state, and the debug switch that refuses them all. */
#ifndef VDZ_RENDER_GL_PASS_AVAILABILITY_H
#define VDZ_RENDER_GL_PASS_AVAILABILITY_H

#include <stdint.h>

#include "machine/exported.h"

/* What the answer depends on. */
typedef struct GlPassConditions {
    int context, ready, hr_fbo;
    int blending_enabled, blending_suspended, flip_aware;
    double guest_rate;
    int blending_holds_frame;
    int dual_cpu_authority, netplay_passes;
    int hires_window_mode, hd_mode, wide;
    int render_thread, depth24;
} GlPassConditions;

PSX_BEGIN_DECLS

/* Forces every kind to answer 2 (on) or clears the forcing, overriding PSX_RENDER_PASS_REFUSE. */
PSX_EXPORT void gl_renderer_pass_force_refuse(int on);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gl {
// Kinds as the transaction's (0 pass, 1 stereo, 2 local view, 3 local pair): 0, 1, 2 or 6.
int pass_availability(int kind, const GlPassConditions& c);
// Refusal forced: the environment is read on the first question unless forcing came first.
bool pass_refuse_forced();
// Tests: the next question reads the environment again and may announce again.
void pass_refuse_forget();
} // namespace psx::gl
#endif

#endif
