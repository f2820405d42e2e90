/*
 * Holds the correction switches in one static record and turns each change into PGXP settings.
 * Projection tracking stays on while either render_projective or nw_projection_correction is set;
 * derive_pgxp works out separately whether PGXP itself runs. Triangle preparation and shaded quads
 * write counts and records through the psx::gpu functions, and the C functions read them back. A
 * projective scope is opened by gpu_render_projective_begin and has to be closed by
 * gpu_render_projective_end.
 */
#include "gpu/correction_switches.h"

#include <algorithm>

#include "gpu/renderer.h"
#include "gpu/seams/enhance.h"
#include "gpu/seams/render_gl.h"
#include "gpu/sw/sw_renderer.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/gte/precision_queries.h"
#include "machine/seams/devices.h"
#include "machine/seams/render.h"

namespace {

struct CorrectionSwitches {
    bool render_projective = false;
    bool scope_open = false;
    PgxpProjectiveScope scope{};
    bool nw_projection_correction = false;
    uint64_t restored_vertices = 0;
    bool texture_correction = false;
    psx::gpu::CorrectionStats stats{};
    bool capture_armed = false;
    GpuShadedQuadRecord capture[GPU_SHADED_QUAD_CAPTURE_MAX] = {};
    int capture_count = 0;
};
CorrectionSwitches s_corr;

// PGXP runs whenever something reads its data; native-wide correction alone decides
// otherwise.
void derive_pgxp() {
    const bool wanted =
        s_corr.texture_correction || gte_geometry_correction_enabled() || psx::gpu_enhance_seams.precise_nclip();
    pgxp_set_enabled(wanted || s_corr.nw_projection_correction ? 1 : 0);
}

} // namespace

namespace psx::gpu {

bool nw_projection_correction() { return s_corr.nw_projection_correction; }
bool texture_correction() { return s_corr.texture_correction; }
// Hands out a live reference, so increments made through it are what gpu_texture_correction_stats
// reports.
CorrectionStats& correction_stats() { return s_corr.stats; }
void count_restored_vertex() { ++s_corr.restored_vertices; }

void capture_shaded_quad(const int32_t xs[4], const int32_t ys[4], const uint32_t colours[4]) {
    // Quads beyond the first 32 after arming are dropped, not written over older ones.
    if (!s_corr.capture_armed || s_corr.capture_count >= GPU_SHADED_QUAD_CAPTURE_MAX) return;
    GpuShadedQuadRecord& r = s_corr.capture[s_corr.capture_count++];
    for (int i = 0; i < 4; ++i) {
        r.x[i] = xs[i];
        r.y[i] = ys[i];
        r.colour[i] = colours[i] & 0xFFFFFFu;
    }
}

} // namespace psx::gpu

extern "C" {

void psx_mod_set_render_projective(int on) {
    s_corr.render_projective = on != 0;
    pgxp_set_projection_tracking(s_corr.render_projective || s_corr.nw_projection_correction ? 1 : 0);
}

int gpu_render_projective_enabled(void) {
    return s_corr.render_projective && s_corr.scope_open && g_psx_render_pass_active ? 1 : 0;
}

// Returns 1 also when nothing had to be opened: the switch is off or a scope is already open.
// Scopes do not nest, so after two begins the first end closes the scope. On 0 scope_open stays
// false and the matching end does nothing.
int gpu_render_projective_begin(void) {
    if (!s_corr.render_projective || s_corr.scope_open) return 1;
    if (!pgxp_projective_scope_begin(&s_corr.scope)) return 0;
    s_corr.scope_open = true;
    return 1;
}

void gpu_render_projective_end(void) {
    // Tests the open scope, not the switch, so a scope opened before render_projective was turned
    // off is still closed.
    if (!s_corr.scope_open) return;
    pgxp_projective_scope_end(&s_corr.scope);
    s_corr.scope_open = false;
}

void psx_mod_set_native_wide_projection_correction(int on) {
    s_corr.nw_projection_correction = on != 0;
    // The count restarts on every call, even when the switch keeps its value.
    s_corr.restored_vertices = 0;
    pgxp_set_projection_tracking(s_corr.nw_projection_correction || s_corr.render_projective ? 1 : 0);
    derive_pgxp();
}

int gpu_ws_native_wide_projection_correction(uint64_t* corrected_vertices) {
    if (corrected_vertices) *corrected_vertices = s_corr.restored_vertices;
    return s_corr.nw_projection_correction ? 1 : 0;
}

void psx_mod_set_native_wide_near_clip(int) {}

void gpu_texture_correction_set(int on) {
    s_corr.texture_correction = on != 0;
    derive_pgxp();
}

int gpu_texture_correction_enabled(void) { return s_corr.texture_correction ? 1 : 0; }

// Comes from the software renderer's own triangle count, not from the successes in the statistics.
int gpu_texture_correction_hits(void) { return static_cast<int>(sw_perspective_triangle_count()); }

void gpu_texture_correction_stats(uint64_t* calls, uint64_t* successes, uint64_t* off, uint64_t* no_packet,
                                  uint64_t* missing) {
    const auto& s = s_corr.stats;
    if (calls) *calls = s.calls;
    if (successes) *successes = s.successes;
    if (off) *off = s.off;
    if (no_packet) *no_packet = s.no_packet;
    if (missing) *missing = s.missing;
}

void gpu_arm_shaded_quad_capture(void) {
    s_corr.capture_armed = true;
    s_corr.capture_count = 0;
}

int gpu_get_shaded_quad_capture(GpuShadedQuadRecord* out) {
    // Reading disarms the capture but keeps the records until the next arming, so a first call
    // with null can fetch the count and a second the data. The buffer needs room for that count,
    // at most 32.
    s_corr.capture_armed = false;
    if (out) std::copy_n(s_corr.capture, s_corr.capture_count, out);
    return s_corr.capture_count;
}

int psx_mod_texture_banks_supported(void) {
    return gr_backend() == GR_BACKEND_OPENGL && psx::gpu_render_gl_seams.gl_renderer_texture_banks_supported() ? 1 : 0;
}

void gpu_pgxp_rederive_enable(void) { derive_pgxp(); }

} // extern "C"
