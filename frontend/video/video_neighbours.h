// What the video settings call outside the front end: the renderer, netplay, the mod
// runtime's requests, the window and the clock. Each starts as the real one; tests stand
// in for the renderer (its dynamic resolution above all) and for netplay.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "modrt/hooks/host_enhancements.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/thread/render_ring.h"

namespace psx::frontend {

struct VideoNeighbours {
    // Renderer.
    int (*backend)(); // active backend: 0 software, 1 OpenGL, 2 Vulkan
    int (*scale_live_capable)();
    int (*set_scale_live)(int scale);
    int (*dynres_ceiling)();
    void (*dynres_stats)(DynresStats* out);
    int (*step_scale_now)(int level);
    void (*host_ledger)(uint64_t* out); // DYNRES_LEDGER_SIZE counters
    int (*render_thread_active)();
    void (*render_thread_measure)(int on);
    void (*render_thread_costs)(RenderThreadCosts* out);
    void (*ring_stats)(RenderThreadStats* out);
    void (*frame_gen_hold)(int reason, double seconds);
    // Generated frames, the cost samples taken from their GPU timings and those samples' total.
    void (*frame_gen_costs)(uint64_t* generated, uint64_t* samples, uint64_t* total_ns);
    void (*set_frame_generation)(int on);
    void (*set_scanlines)(int on, float strength);
    void (*set_fmv_filter)(int filter);
    void (*set_texture_filter)(int filter);
    void (*set_screen_kind)(int kind);
    // Netplay and mods.
    int (*netplay_active)();
    int (*netplay_resimulating)();
    void (*host_enh_requests)(PsxHostEnhRequests* out);
    int (*mod_resolution_request)();
    // What holds the dynamic-resolution step back this frame.
    int (*display_blocked)(); // the display is off or 24-bit, or a movie decoded in the last 2 frames
    int (*fast_forward)();
    int (*game_started)();
    int (*autocompile_busy)();
    // The game window (null in headless runs), its size in pixels and the performance counter.
    platform::Window* (*window)();
    bool (*window_pixels)(int* width, int* height);
    uint64_t (*perf_counter)();
    uint64_t (*perf_frequency)();
};

VideoNeighbours& video_neighbours();
void video_neighbours_reset(); // tests

} // namespace psx::frontend
