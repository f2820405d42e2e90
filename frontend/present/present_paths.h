// The end of a presented host frame: the adaptive display aspect, the present holds, and
// the picture itself, straight from the OpenGL or Vulkan renderer's VRAM, from a wide
// framebuffer, or as a CPU picture handed to the OpenGL presenter or drawn through the
// window's 2D renderer. Every present goes into the present ring.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform_renderer.h"
#include "frontend/present/present_records.h"
#include "gpu/display_state.h"
#include "hdassets/fmv_hd.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
/* Software presents that took 251 ms or more. */
PSX_EXPORT extern unsigned g_present_slow_count;
PSX_END_DECLS

namespace psx::frontend {

inline constexpr uint32_t kRendererVsync = 2; // flag bit of psx_sdl_create_renderer

// A renderer for the window; with the vsync flag, driver vsync on. Null on failure.
platform::Renderer* psx_sdl_create_renderer(platform::Window* window, uint32_t flags, int ignored);
// 1 when the pixel buffer holds count pixels (grown to exactly count when it did not).
int ensure_sdl_pixel_buf_capacity(size_t count);
// 0 when a texture at least width x height exists (made when it did not), -1 on failure.
int ensure_sdl_present_texture(int width, int height);
// Start-up's software present path: the window's 2D renderer (owned from now on, replacing
// any earlier one) and its letterboxed logical size, the width kept as the logical width.
void present_install_renderer(platform::Renderer* renderer, int logical_width, int logical_height);
// The software present path made ready: the window's 2D renderer (driver vsync only where
// it keeps the guest's rate) with its letterboxed logical size, the present texture and
// the staging pixels at the effective scale. 0 when ready, -1 on failure (logged).
int ensure_sw_sdl_present();
// Its first step alone, what each software present needs (start-up made the texture and
// the staging pixels): the renderer and its logical size. 0 when ready, -1 on failure.
int ensure_sw_sdl_renderer();
// Reads back a pending shot into its PNG, then presents.
void software_present_with_telemetry(platform::Renderer* renderer);

// The adaptive aspect a window of w x h gives under the limit a:b (0:0 none).
void adaptive_display_aspect(int w, int h, int limit_w, int limit_h, int* num, int* den);

// Start-up's settings of the present paths.
struct PresentConfig {
    bool present_filter = true; // linear filtering of the presented picture
    int ws_mode_setting = 0;    // 1: projection
    bool ws_mode_second = false;
};
void set_present_config(const PresentConfig& config);

// Host frame steps: the aspect refresh (every frame) and the present of a frame that is
// not skipped.
void present_frame();
// A save-state or snapshot load: the next blank shows and the next picture flushes.
void present_note_state_loaded();
// The debug aspect: the 2D renderer's logical presentation follows at once.
void software_present_set_aspect(int width, int height);

// One picture of lines x width pixels, each through the GPU's colour table.
void cpu_picture_plain(const GpuDisplayInfo& info, uint32_t* out, int width, int lines);

struct PresentStats {
    uint64_t software_presents = 0;
    uint64_t blank_presents = 0;
    int texture_width = 0;
    int texture_height = 0;
    int logical_width = 640;
    int aspect_num = 4, aspect_den = 3;
    platform::Rect last_source, last_destination;
};
const PresentStats& present_stats();
// The CPU picture of the last present (tests, shots).
const uint32_t* present_pixels();

// What the present paths call outside the front end; each starts as the real one. Tests
// stand in for the OpenGL and Vulkan presenters and netplay.
struct PresentNeighbours {
    GpuDisplayInfo* (*display_info)(GpuDisplayInfo* out);
    int (*depth24_hold_tick)();
    int (*mdec_recently_active)(int frames);
    // Netplay.
    int (*netplay_resimulating)();
    uint32_t (*netplay_sim_tick)(); // 0 or all ones: unknown
    int (*netplay_fmv_media_active)();
    int (*netplay_catchup_live_present)();
    void (*netplay_hold_last_present)();
    int (*netplay_local_view)(platform::Rect* crop);
    int (*netplay_local_viewport_slot)(); // negative: none
    int (*netplay_sw_gpu_mode)();
    int (*netplay_gl_dual_quality)();
    void (*netplay_note_present)();
    int (*ws_viewport_width)();
    int (*ws_viewport_base_x)();
    // Widescreen and the renderer backend.
    int (*ws_native_wide_active)();
    int (*ws_nw_extra)();
    int (*ws_display_width)();
    int (*ws_present_native_43)();
    int (*wide_supported)();
    int (*gr_scale)();
    int (*render_wide_display)(uint32_t* out, int stride_bytes, int x, int y, int h);
    int (*render_display_hires)(uint32_t* out, int stride_bytes, int x, int y, int w, int h);
    void (*smooth_60_present)(uint32_t* pixels, int stride, int rows, int allowed);
    // OpenGL.
    void (*gl_present_vram)(int x, int y, int w, int h, int filter, int widescreen);
    int (*gl_present_wide_fbo)(int x, int y, int h, int filter);
    void (*gl_present)(const uint32_t* pixels, int w, int h, int is24, int fit43, int active_width,
                       const GpuFmvMovieContext* movie);
    void (*gl_present_blank)();
    void (*gl_sync_cpu)();
    void (*gl_flush_cpu_uploads)();
    void (*gl_set_fmv_filter)(int filter);
    void (*gl_note_depth24)(int depth24);
    void (*gl_set_display_aspect)(int num, int den);
    int (*gl_fit_wide_aspect)(int display_width, int* num, int* den);
    void (*gl_set_interpolation_suspended)(int suspended);
    // Vulkan.
    void (*vk_set_display_aspect)(int num, int den);
    void (*vk_present_blank)();
    void (*vk_present_cpu)(const uint32_t* pixels, int w, int h, int filter, int native_43);
    int (*vk_present_wide)(int x, int y, int h, int filter);
    void (*vk_present_vram)(int x, int y, int w, int h, int filter, int native_43);
    void (*vk_sync_cpu)();
    // The window in logical units; false without one.
    bool (*window_size)(int* w, int* h);
    // The clock that times software presents, and its ticks per second.
    uint64_t (*perf_counter)();
    uint64_t (*perf_frequency)();
};
PresentNeighbours& present_neighbours();
void present_neighbours_reset(); // tests

// A pause's held frame on the 2D renderer: black, the last picture where it was shown, the
// on-screen display, a present. False without the window's renderer.
bool present_hold_software_frame();
// The netplay hold's re-present: as above, but false unless a frame was presented.
bool present_hold_last_software_frame();
// After a pause the texture no longer stands for the current picture.
void present_forget_held_frame();
// The 2D renderer, its present texture and the staging pixels are all in place.
bool present_software_path_ready();
// The window's 2D renderer once the software path made it (tests read it back).
platform::Renderer* present_software_renderer();

// Session tear-down: the renderer, texture and buffers go.
void present_paths_release();
void present_paths_reset(); // tests

} // namespace psx::frontend
