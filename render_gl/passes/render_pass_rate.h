/* Render-pass-driven temporal blending for mod plugins: the rate taken from a plugin's
 * option, and one guest frame's in-between passes with the cross-fade fall-back when passes
 * cannot run. Emulator thread only. */
#ifndef VDZ_RENDER_GL_RENDER_PASS_RATE_H
#define VDZ_RENDER_GL_RENDER_PASS_RATE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "render_gl/passes/render_transaction.h"

/* What psx_mod_render_pass_frame is asked for; size at least 20. */
typedef struct PsxRenderPassFrameRequest {
    uint32_t size;
    uint32_t pass_count; /* frames of psx_mod_render_pass_plan, non-zero */
    uint32_t plan_mode;  /* its offset */
    uint16_t x, y, w, h; /* every pass's rectangle; w and h non-zero */
} PsxRenderPassFrameRequest;

PSX_BEGIN_DECLS

/* Hold blending from guest frame flips at the rate the plugin's option names (a decimal
 * number; "display" or anything else: the display's refresh); the setters' result. */
PSX_EXPORT int psx_mod_activate_render_pass_rate(const char* plugin, const char* feature, const char* option,
                                                 int flip_shown);
/* Plans this frame's passes and runs each; how many were drawn. */
PSX_EXPORT int psx_mod_render_pass_frame(CPUState* ctx, const PsxRenderPassFrameRequest* request,
                                         RenderPassGuestFn callback, void* user);

PSX_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(PsxRenderPassFrameRequest) == 20, "the plugin's request layout");
#endif

#endif
