// Availability of render transactions on the GL side.
#include "render_gl/passes/pass_availability.h"

#include <cstdio>

#include "render_gl/context/render_gl_switches.h"
#include "render_gl/passes/render_transaction.h"

namespace psx::gl {
namespace {
int s_pass_force_refuse = -1; // -1 until decided
} // namespace

bool pass_refuse_forced() {
    if (s_pass_force_refuse < 0) {
        s_pass_force_refuse = switches::kRenderPassRefuse.get() ? 1 : 0;
        if (s_pass_force_refuse)
            std::fprintf(stderr, "vavadadiz: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n");
    }
    return s_pass_force_refuse == 1;
}

void pass_refuse_forget() { s_pass_force_refuse = -1; }

int pass_availability(int kind, const GlPassConditions& c) {
    const bool forced = pass_refuse_forced();
    if (kind == PSX_RT_KIND_PASS) {
        if (!c.context || !c.ready || !c.blending_enabled || c.blending_suspended || !c.flip_aware ||
            !(c.guest_rate > 0))
            return PSX_RT_GL_UNAVAILABLE;
        if ((c.dual_cpu_authority && !c.netplay_passes) || forced || c.hires_window_mode) return PSX_RT_GL_REFUSED;
        return c.blending_holds_frame ? PSX_RT_AVAILABLE : PSX_RT_BUSY;
    }
    // Eyes and views draw into the high-resolution surface; a 24-bit display has none to
    // draw (the render thread checks that itself, except for local views).
    const bool local = kind == PSX_RT_KIND_LOCAL_VIEW || kind == PSX_RT_KIND_LOCAL_PAIR;
    if (!c.context || !c.ready || !c.hr_fbo || (c.depth24 && (local || !c.render_thread)))
        return PSX_RT_GL_UNAVAILABLE;
    bool refused = forced || c.hires_window_mode;
    if (kind == PSX_RT_KIND_STEREO) refused = refused || c.wide || c.dual_cpu_authority || c.hd_mode;
    if (kind == PSX_RT_KIND_LOCAL_VIEW) refused = refused || !c.dual_cpu_authority;
    if (kind == PSX_RT_KIND_LOCAL_PAIR) refused = refused || c.hd_mode;
    return refused ? PSX_RT_GL_REFUSED : PSX_RT_AVAILABLE;
}

} // namespace psx::gl

extern "C" void gl_renderer_pass_force_refuse(int on) { psx::gl::s_pass_force_refuse = on ? 1 : 0; }
