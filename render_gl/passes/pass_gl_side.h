/* The GL side of render passes: backups of the pass rectangle in every VRAM copy, the
 * journal of writes outside it, pass-image generations for temporal blending, the two stereo
 * stages and their publication. GL context thread only. */
#ifndef VDZ_RENDER_GL_PASS_GL_SIDE_H
#define VDZ_RENDER_GL_PASS_GL_SIDE_H

#include <stdint.h>

#include "machine/exported.h"

/* What the last begin found; the reason is one of "gl_status", "gl_active", "rect_range",
 * "present_crop", "capture_size", "generation_reserve", "generation_state" or the name of the
 * GL resource that could not be made (also in resource), null when it opened. */
typedef struct GlPassBeginDiag {
    const char* reason;
    const char* resource;
    int32_t status;
    uint32_t fbo_status, gl_error_before, gl_error;
    int32_t active, open_gen, generation, valid, promoted;
    int32_t hr_scale, out_scale, source_path, wide;
    int32_t capture_w, capture_h, requested_w, requested_h;
    int32_t generation_rect[4];
} GlPassBeginDiag;

/* The generation counters. */
typedef struct GlPassGenDiag {
    uint64_t promotions, pass_presents, blended_presents, expired, unmatched, service_presents;
    uint64_t cost_us;
    uint32_t presented_images;
    uint64_t late_presents, cost_rewarms;
} GlPassGenDiag;

/* The stereo stages as the present path sees them. */
typedef struct GlStereoDiag {
    uint64_t pair_id, guest_cycle, presents;
    uint32_t published_valid, staged_mask, presentation_mode, width, height;
} GlStereoDiag;

PSX_BEGIN_DECLS

/* Availability of each kind: 0, 1, 2 or 6. */
PSX_EXPORT int gl_renderer_pass_unavailable(void);
PSX_EXPORT int gl_renderer_stereo_unavailable(void);
PSX_EXPORT int gl_renderer_local_view_unavailable(void);
PSX_EXPORT int gl_renderer_local_pair_unavailable(void);
PSX_EXPORT int gl_renderer_pass_ready(void);

/* Begins: 1 when the transaction is open on the GL side. */
PSX_EXPORT int gl_renderer_pass_begin(int x, int y, int w, int h, int planned, int plan_frames, int reuse);
PSX_EXPORT int gl_renderer_stereo_begin(int x, int y, int w, int h, int reuse);
PSX_EXPORT int gl_renderer_local_pair_begin(int x, int y, int w, int h, int reuse);
PSX_EXPORT int gl_renderer_local_view_begin(int x, int y, int w, int h);
/* Ends: every end restores the rectangle. */
PSX_EXPORT void gl_renderer_pass_end(int32_t phase, int commit);
PSX_EXPORT int gl_renderer_stereo_end(int eye, int commit);
PSX_EXPORT int gl_renderer_local_view_end(int keep);
PSX_EXPORT void gl_renderer_pass_begin_diag(GlPassBeginDiag* out);

PSX_EXPORT uint64_t gl_renderer_pass_leaks(void);
PSX_EXPORT int gl_renderer_pass_verify_vram(void);
PSX_EXPORT void gl_renderer_pass_note_cost(uint64_t ticks);
PSX_EXPORT void gl_renderer_pass_service_presents(void);
PSX_EXPORT void gl_renderer_pass_set_flip_shown(int shown);
PSX_EXPORT void gl_renderer_pass_gen_diag(GlPassGenDiag* out);

PSX_EXPORT void gl_renderer_stereo_stage_reset(void);
PSX_EXPORT int gl_renderer_stereo_stage_readback_pair(int w, int h, uint8_t* destination);
PSX_EXPORT int gl_renderer_stereo_publish(uint64_t pair_id, uint64_t guest_cycle, const int32_t views[2][3]);
PSX_EXPORT int gl_renderer_stereo_set_presentation(int mode);
PSX_EXPORT int gl_renderer_local_pair_set_presentation(int on);
PSX_EXPORT void gl_renderer_stereo_reset(void);
PSX_EXPORT void gl_renderer_stereo_diag_ex(GlStereoDiag* out);

/* 0 performs the VRAM write, 1 skips it (only while a transaction is open). */
PSX_EXPORT int gl_renderer_pass_refuse_write(const char* name, int x, int y, int w, int h);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gl {
// Makes slot (0..2) hold n RGBA8 images of w x h; false past 17 images or the 256 MiB cap.
bool pass_gen_reserve(int slot, int n, int w, int h);
// The images of a slot and their phases (phase 0 is the real frame).
int pass_gen_images(int slot, uint32_t* phases, int max);
// The slot the current plan writes, -1 none.
int pass_gen_plan_slot();
// The context goes away: every object of this side is deleted.
void pass_release_objects();
} // namespace psx::gl
#endif

#endif
