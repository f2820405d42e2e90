// The picture settings with their clamps, the widescreen fit to the texture limit and the
// scale information record.
#include "render_gl/present/gl_picture_settings.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "hdassets/fmv_hd.h"
#include "render_gl/vram/coherence_neighbours.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/present/gl_present.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/present_neighbours.h"

namespace psx::gl {

// Most setters only store here, and the present path picks the values up at its next draw. A gamma
// change also forces a redraw and drops the held image through present_state_gamma_changed.
PictureSettings s_picture;

namespace {
constexpr uint64_t kMiB = 1ull << 20;
// A surface at scale t takes t x t x 4 MiB (1024 x 512 RGBA8 at 1x is 2 MiB, with stencil 4).
bool within_budget(int t, uint64_t budget) { return budget == 0 || uint64_t(t) * t * 4 * kMiB <= budget; }
} // namespace

int max_usable_scale(int max_dim, uint64_t budget) {
    if (max_dim < 1) {
        // Scale 32 takes 32 x 32 x 4 MiB, exactly 4 GiB, so a budget of that size or more needs no
        // search.
        if (budget == 0 || budget >= (4ull << 30)) return 32;
        // Starts at 1 so that even a budget below 4 MiB yields a valid scale. A budget of 256 MiB
        // gives 8, since 8 x 8 x 4 is 256.
        int t = 1;
        for (int c = 1; c <= 32; ++c)
            if (within_budget(c, budget)) t = c;
        return t;
    }
    int t = 1;
    for (int c = 1; c <= 32; ++c)
        if (int64_t{c} * 1024 <= max_dim && within_budget(c, budget)) t = c;
    // The scale at which 512 rows still fit the limit, at most 32, is a lower bound on the result:
    // for a limit of 16384 the loop reaches 16 and this line returns 32.
    return std::max(t, std::min(max_dim / 512, 32));
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

void gl_renderer_set_display_aspect(int num, int den) {
    gl_entry("set_display_aspect");
    // One bad value replaces both, so a valid half is never paired with a default.
    if (num <= 0 || den <= 0) {
        num = 4;
        den = 3;
    }
    s_picture.aspect_num = num;
    s_picture.aspect_den = den;
}

void gl_renderer_set_scanlines(int on, float strength) {
    gl_entry("set_scanlines");
    s_picture.scanlines = on != 0;
    // NaN fails both comparisons; it keeps neither edge, so it becomes the lower one.
    if (!(strength >= 0.0f)) strength = 0.0f;
    if (strength > 1.0f) strength = 1.0f;
    s_picture.scanline_strength = strength;
}

int gl_renderer_get_scanlines(float* strength_out) {
    if (strength_out) *strength_out = s_picture.scanline_strength;
    return s_picture.scanlines ? 1 : 0;
}

void gl_renderer_set_post_gamma(float gamma) {
    gl_entry("set_post_gamma");
    // Checked before the clamp, which would let NaN through and turn infinity into 3.0 instead of
    // 1.0.
    if (!std::isfinite(gamma)) gamma = 1.0f;
    gamma = std::clamp(gamma, 0.5f, 3.0f);
    // Snapping comes before the comparison, so 1.004 set over 1.0 counts as no change and causes
    // no redraw.
    if (std::fabs(gamma - 1.0f) <= 0.005f) gamma = 1.0f;
    if (gamma == s_picture.post_gamma) return;
    s_picture.post_gamma = gamma;
    present_state_gamma_changed();
}

float gl_renderer_get_post_gamma(void) { return s_picture.post_gamma; }

void gl_renderer_set_fmv_filter(int filter) {
    gl_entry("set_fmv_filter");
    if (filter >= 0 && filter <= 3) s_picture.fmv_filter = filter;
}

void gl_renderer_set_fmv_chroma_smoothing(int on) {
    gl_entry("fmv_chroma");
    s_picture.chroma_smoothing = on != 0;
}

int gl_renderer_fmv_chroma_smoothing(void) { return s_picture.chroma_smoothing ? 1 : 0; }

uint64_t gl_renderer_fmv_chroma_frames(void) {
    gl_entry("fmv_chroma_stats");
    return s_picture.chroma_frames;
}

void gl_renderer_note_present_depth24(int on) {
    gl_entry("present_d24");
    s_picture.depth24 = on != 0;
}

int gl_renderer_fmv_hd_debug_json(char* buffer, size_t size) {
    gl_entry("fmv_hd_debug_json");
    return gpu_fmv_hd_debug_json(buffer, size);
}

// Returns 0 and leaves num and den untouched when the renderer is not ready, an argument is
// unusable or the aspect already fits.
int gl_renderer_fit_wide_aspect(int display_width, int* num, int* den) {
    const int limit = s_gpu_max_dim;
    if (!s_gl_ready || limit < 1) return 0;
    // Uses the largest scale the surface may reach, so the aspect still fits after dynamic
    // resolution raises the scale.
    const int s = std::max({s_scale, gl_renderer_dynamic_resolution_ceiling(), 1});
    const int widest = limit >= 512 * s ? std::max(limit / s, 1) : 1;
    if (display_width < 1 || !num || !den) return 0;
    // The surface is the display width plus an equal, rounded margin on both sides. For 320
    // columns at 16:9 the margin is 53, giving 426; at 21:9 it is 120, giving 560.
    int64_t g = display_width;
    const int64_t n = *num, d = *den;
    if (n >= 1 && d >= 1 && 3 * n > 4 * d)
        g = display_width + 2 * ((4 * d + display_width * (3 * n - 4 * d)) / (8 * d));
    if (g <= widest) return 0;
    if (widest - 1 > display_width) {
        // Solves for an aspect whose surface is one column under the limit, which leaves room for
        // margin rounding. With 320 columns and a widest of 512, the result is 511:240, and its
        // margins of 96 give exactly 512.
        const int a = 4 * (widest - 1), b = 3 * display_width;
        const int common = std::gcd(a, b);
        *num = a / common;
        *den = b / common;
    } else {
        *num = 4;
        *den = 3;
    }
    return 1;
}

int gl_renderer_scale_info(GlScaleInfo* info) {
    if (!info) return 0;
    gl_entry("scale_info");
    *info = GlScaleInfo{};
    // While the renderer is not ready, the surface sizes stay 0, but the requested scale, limits
    // and window data are still reported.
    const bool ready = s_gl_ready;
    info->requested_scale = s_scale_requested;
    info->scale = ready ? s_scale : 0;
    info->max_scale = max_usable_scale(s_gpu_max_dim, s_vram_budget);
    info->max_dim = s_gpu_max_dim;
    info->clamp_reasons = s_scale_clamp_reasons;
    info->alloc_retries = s_surface_retries;
    info->budget_mib = static_cast<int32_t>(s_vram_budget >> 20);
    if (ready) {
        // Sized by the allocated scale, which can be larger than the scale in use.
        info->fbo_w = s_surface_scale_allocated * 1024;
        info->fbo_h = s_surface_scale_allocated * 512;
        info->hr_scale = s_vram_scale;
        info->alloc_scale = gl_renderer_dynamic_resolution_ceiling();
    }
    int w = 0, h = 0;
    if (present_window_size(&w, &h)) {
        info->window_w = w;
        info->window_h = h;
    }
    info->windowed = s_hiw_mode ? 1 : 0;
    HiwWindowView windows[64];
    const int count = hiw_windows(windows, 64);
    if (count > 0) {
        int start = 0, end = 0;
        hiw_last_span(&start, &end);
        // Reports the window that covers the whole last span, both ends included, or the first
        // window if none does.
        const HiwWindowView* chosen = &windows[0];
        for (int i = 0; i < count; ++i) {
            if (windows[i].x0 <= start && windows[i].x0 + windows[i].width - 1 >= end) {
                chosen = &windows[i];
                break;
            }
        }
        info->hires_window_x = chosen->x0;
        info->hires_window_w = chosen->width;
        info->hires_fbo_w = chosen->width * s_scale;
        info->hires_fbo_h = s_scale * 512;
    }
    info->hires_window_grows = hiw_window_grows();
    info->hires_window_tiles = count;
    uint64_t bytes = 0;
    const uint64_t s = static_cast<uint64_t>(std::max(s_scale, 1));
    // A window of 1024 columns at 1x counts 4 MiB, the same figure within_budget uses. The sum is
    // kept in 64 bits because a single large scale can pass 4 GiB.
    for (int i = 0; i < count; ++i) bytes += static_cast<uint64_t>(windows[i].width) * s * s * 4096;
    info->hires_window_mib = static_cast<int32_t>(bytes >> 20);
    return ready ? 1 : 0;
}

} // extern "C"
