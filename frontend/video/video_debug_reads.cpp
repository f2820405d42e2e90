// The video settings in the flat form the debug server reads through its seam
// (debug/seams/frontend.h), which cannot name the front end's records.
#include <cstdint>

#include "debug/seams/frontend.h"
#include "frontend/video/dynamic_resolution.h"
#include "frontend/video/internal_resolution.h"
#include "frontend/video/live_video.h"
#include "gpu/display_state.h"
#include "gpu/renderer.h"
#include "render_gl/present/gl_picture_settings.h"
#include "render_gl/present/gl_presenter.h"

extern "C" {

// Starts from the current record, so fields the caller does not name go through unchanged. It uses
// the same apply as a normal request, which also saves the window and renderer choices to the
// player's settings.
int psx_debug_video_set(int has_resolution, int32_t resolution, int has_supersample, int32_t supersample,
                        int32_t out[7]) {
    PsxHostVideoSettings v{};
    psx_video_current(&v);
    if (has_resolution) v.internal_resolution = resolution;
    if (has_supersample) v.supersample = supersample;
    const int restart = psx_video_apply_live(&v);
    int32_t code = 0;
    uint32_t ss = 0;
    int live = 0, pending = 0;
    // Read after the apply: out then holds the requested resolution and supersample in words 1 and
    // 2 and the ones in effect in words 3 and 4.
    psx_video_resolution_applied(&code, &ss, &live, &pending);
    if (out) {
        const int32_t words[7] = {restart, v.internal_resolution, v.supersample, code, static_cast<int32_t>(ss),
                                  live,    pending};
        for (int i = 0; i < 7; ++i) out[i] = words[i];
    }
    return restart;
}

void psx_debug_video_info(int32_t out[PSX_DEBUG_VIDEO_INFO_WORDS]) {
    if (!out) return;
    int active = 0, level = 0, floor = 0, ceiling = 0;
    psx_dynres_summary(&active, &level, &floor, &ceiling);
    GlScaleInfo gl{};
    const int gl_up = gl_renderer_scale_info(&gl);
    int32_t request = 0;
    int reference = 0, start = 0, measured = 0, ww = 0, wh = 0, pw = 0, ph = 0;
    psx_video_resolution_info(&request, &reference, &start, &measured, &ww, &wh, &pw, &ph);
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    // The scale the renderer draws at, after its own clamps (the request is "requested_scale").
    const int backend_scale = gr_scale();
    // A backend scale of 0 or less falls back to the configured internal scale.
    const int effective = backend_scale > 0 ? backend_scale : psx::frontend::internal_scale();
    // The reader knows these words by position alone, so the order must stay. Too many entries
    // fail to compile, but too few leave zeros at the end unnoticed. The display height is
    // multiplied by the effective scale, 240 lines at 4 giving 960, and one flag is 1 when the
    // window's pixel size differs from its window size.
    const int32_t words[PSX_DEBUG_VIDEO_INFO_WORDS] = {
        active, level, floor, gl_up ? gl.alloc_scale : 0, gr_backend(), request, reference, start, effective,
        gr_texture_filter(), static_cast<int32_t>(d.height) * (effective > 1 ? effective : 1), gl_up ? 1 : 0,
        gl.max_dim, gl.max_scale, gl_up ? gl_renderer_get_swap_interval() : 0, gl.clamp_reasons, gl.alloc_retries,
        gl.budget_mib, gl.fbo_w, gl.fbo_h, pw != ww || ph != wh ? 1 : 0, ww, wh, pw, ph,
        static_cast<int32_t>(d.vram_x), static_cast<int32_t>(d.vram_y), static_cast<int32_t>(d.width),
        static_cast<int32_t>(d.height), gl.hr_scale, gl.windowed, gl.hires_window_x, gl.hires_window_w,
        gl.hires_fbo_w, gl.hires_fbo_h, gl.hires_window_grows, gl.hires_window_tiles, gl.hires_window_mib};
    for (int i = 0; i < PSX_DEBUG_VIDEO_INFO_WORDS; ++i) out[i] = words[i];
}

} // extern "C"
