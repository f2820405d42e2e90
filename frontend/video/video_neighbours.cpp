/*
 * Connects the front end's video settings to the real renderer, netplay, mod requests, window and
 * clock through one mutable table of function pointers. The accessor hands out that table by
 * reference, so a replaced entry affects later calls made through it until the reset.
 */
#include "frontend/video/video_neighbours.h"

#include "codegen/capture/autocapture.h"
#include "devices/mdec/mdec.h"
#include "frontend/frame/fast_forward.h"
#include "frontend/session/host_window.h"
#include "gpu/display_state.h"
#include "machine/memory/bus_context.h"
#include "gpu/display_pixels.h"
#include "gpu/renderer.h"
#include "machine/seams/netplay.h"
#include "codegen/seams/netplay.h"
#include "render_gl/present/gl_presenter.h"

namespace psx::frontend {

namespace {

// The || chain yields exactly 0 or 1, and the movie check runs only when the display is on and not
// 24-bit.
int display_blocked() {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return info.disabled || info.depth24 || mdec_recently_active(2);
}

int fast_forward() { return fast_forward_active() ? 1 : 0; }

bool window_pixels(int* width, int* height) { return platform::window_size_pixels(host_window(), width, height); }

// Filled by position: entries must keep the field order of VideoNeighbours. Swapping two of the
// same signature, such as perf_counter and perf_frequency, still compiles.
const VideoNeighbours kReal{
    gr_backend,
    gl_renderer_internal_scale_live_capable,
    gl_renderer_set_internal_scale_live,
    gl_renderer_dynamic_resolution_ceiling,
    gl_renderer_dynres_stats,
    gl_renderer_step_internal_scale_now,
    gl_renderer_host_ledger,
    gl_renderer_render_thread_active,
    gl_renderer_render_thread_measure,
    gl_renderer_render_thread_costs,
    rt_get_stats,
    gl_renderer_frame_gen_hold,
    gl_renderer_frame_gen_costs,
    gl_renderer_set_frame_generation,
    gl_renderer_set_scanlines,
    gl_renderer_set_fmv_filter,
    gr_set_texture_filter,
    gpu_set_screen_kind,
    psx_netplay_active,
    psx_netplay_is_resimulating,
    psx_host_enh_requests,
    psx_mod_internal_resolution_request,
    display_blocked,
    fast_forward,
    fntrace_is_game_started,
    autocompile_busy,
    host_window,
    window_pixels,
    platform::perf_counter,
    platform::perf_frequency,
};

VideoNeighbours s_neighbours = kReal;

} // namespace

VideoNeighbours& video_neighbours() { return s_neighbours; }
// Assigns in place, so references handed out earlier remain valid.
void video_neighbours_reset() { s_neighbours = kReal; }

} // namespace psx::frontend
