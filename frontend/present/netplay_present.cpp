/*
 * Connects the netplay glue to the front end and moves a match onto a present path where the
 * software rasteriser owns VRAM. install_netplay_glue_neighbours fills the callback table;
 * psx_frontend_netplay_force_sw_gpu picks the path from the session's presenter flags. With OpenGL
 * in use it runs both rasterisers and presents the scaled one, otherwise it falls back to software
 * at scale 1. The shared present flags remember the outcome, so repeated calls take a short route.
 */
#include "frontend/present/netplay_present.h"

#include <algorithm>
#include <cstdio>

#include "debug/rings/debug_hooks.h"
#include "debug/timing/frame_timing.h"
#include "frontend/input/events/event_drain.h"
#include "frontend/input/pads/netplay_local_pad.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_paths.h"
#include "frontend/session/host_window.h"
#include "frontend/video/internal_resolution.h"
#include "gpu/renderer.h"
#include "netplay/host_glue.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_vk/vk_context.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

bool gl_in_use() { return psx::startup::session_values().gl_presenter; }
bool vk_in_use() { return psx::startup::session_values().vk_presenter; }
int gl_scale() { return std::clamp(internal_scale(), 1, 32); }

} // namespace

void install_netplay_glue_neighbours() {
    // Starts from the table as it stands, so entries not assigned here keep their present values.
    psx::netplay::GlueNeighbours n = psx::netplay::glue_neighbours();
    n.pump_host_events = [] {
        if (!host_window()) return;
        platform::pump_events();
        platform::discard_quit_events();
    };
    n.heartbeat_paused = freeze_heartbeat_set_paused;
    n.starvation_heartbeat = starvation_watchdog_heartbeat;
    // A headless session reports no window even when one exists.
    n.has_window = [] { return host_window() && !psx::startup::session_values().headless ? 1 : 0; };
    n.drain_window_events = netplay_barrier_drain_events;
    n.update_gamepads = platform::gamepad_update;
    n.stage_local_pad = netplay_stage_local_pad;
    // Read at each call rather than copied once, so a change of the guest's video standard during
    // the session reaches the glue.
    n.frame_interval_ms = [] { return present_cadence().guest_interval_ms; };
    n.gl_in_use = [] { return gl_in_use() ? 1 : 0; };
    n.vk_in_use = [] { return vk_in_use() ? 1 : 0; };
    n.gl_suspend_interpolation = [] { gl_renderer_set_interpolation_suspended(1); };
    n.gl_hold_last = gl_renderer_present_hold_last;
    n.software_hold_last = [] { return present_hold_last_software_frame() ? 1 : 0; };
    n.gl_cpu_auth_dual = gl_renderer_cpu_auth_dual;
    psx::netplay::set_glue_neighbours(n);
}

} // namespace psx::frontend

using psx::frontend::gl_in_use;
using psx::frontend::gl_scale;
using psx::frontend::vk_in_use;

// Can be called repeatedly: once a path is ready it only reasserts backend or scale, and otherwise
// it does the full set-up. An active Vulkan presenter matches neither short route and so goes
// through the full one.
void psx_frontend_netplay_force_sw_gpu(void) {
    psx::netplay::NetplayPresentFlags& f = psx::netplay::present_flags();
    if (f.present_ready) {
        // Dual raster already runs, so its backend, mode and scale are set again without the VRAM
        // restage that the full set-up needs.
        if (f.dual_raster && gl_in_use() && !f.sw_forced && gl_renderer_cpu_auth_dual()) {
            gr_set_backend(GR_BACKEND_OPENGL);
            gl_renderer_set_cpu_auth_dual(1);
            gr_set_scale(gl_scale());
            f.scale_pinned = true;
            return;
        }
        if ((gl_in_use() && f.sw_forced) || (!gl_in_use() && !vk_in_use() && psx::frontend::present_software_path_ready())) {
            gr_set_scale(1);
            f.scale_pinned = true;
            return;
        }
    }
    // VRAM has to be brought back before the software side becomes its authority. In
    // CPU-authoritative dual mode it already is, so the sync is skipped.
    if (gl_in_use() && !gl_renderer_cpu_auth_dual()) gl_renderer_sync_cpu();
    if (vk_in_use()) {
        // Vulkan keeps no CPU-authoritative mode: its VRAM comes back and it stops.
        vk_renderer_sync_cpu();
        vk_renderer_shutdown();
        // From here on vk_in_use() is false, so later calls can take the short software route once
        // its present path is ready.
        psx::startup::session_values().vk_presenter = false;
        f.dual_raster = false;
    }
    if (gl_in_use()) {
        const int scale = gl_scale();
        gr_set_backend(GR_BACKEND_OPENGL);
        gl_renderer_set_cpu_auth_dual(1);
        gr_set_scale(scale);
        f.sw_forced = false;
        f.dual_raster = true;
        f.scale_pinned = true;
        // The switch began with the picture in the CPU's VRAM, so OpenGL's copy is staged anew and
        // the old present dropped before the path is marked ready.
        gl_renderer_restage_vram_after_savestate();
        gl_renderer_invalidate_present();
        f.present_ready = true;
        latency_ring_set_backend("opengl");
        std::fprintf(stderr,
                     "vavadadiz: netplay dual-raster (SW@1x CPU-auth + OpenGL@%dx present; no FBO readback)\n",
                     scale);
        return;
    }
    f.sw_forced = true;
    gl_renderer_set_cpu_auth_dual(0);
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gr_set_scale(1);
    f.scale_pinned = true;
    f.dual_raster = false;
    if (psx::frontend::ensure_sw_sdl_present() != 0) {
        // Left false so that the next call skips the short routes and tries the whole set-up
        // again.
        f.present_ready = false;
        std::fprintf(stderr, "vavadadiz: netplay SW GPU forced but present path failed (expect black/empty window "
                             "\u2014 will retry)\n");
        return;
    }
    f.present_ready = true;
    latency_ring_set_backend("software");
    std::fprintf(stderr, "vavadadiz: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n");
}
