// Hands the GPU the calls it makes through its seam table, as the program (or a test
// program linking this layer) starts.
#include "gpu/seams/render_gl.h"

namespace {
const bool filled = [] {
    psx::GpuRenderGlSeams& s = psx::gpu_render_gl_seams;
    s.gl_backend_get = gl_backend_get;
    s.gl_renderer_texture_banks_supported = gl_renderer_texture_banks_supported;
    s.gl_renderer_select_texture_bank = gl_renderer_select_texture_bank;
    s.gl_renderer_select_texture_bank_live_clut = gl_renderer_select_texture_bank_live_clut;
    s.gl_renderer_pgxp_render_wanted = gl_renderer_pgxp_render_wanted;
    s.gl_renderer_note_wide_triangle_recovery = gl_renderer_note_wide_triangle_recovery;
    s.gl_renderer_frame_generation = gl_renderer_frame_generation;
    s.gl_renderer_fg_source = gl_renderer_fg_source;
    s.gl_renderer_projective_supported = gl_renderer_projective_supported;
    s.gl_renderer_draw_projected_triangle = gl_renderer_draw_projected_triangle;
    return true;
}();
} // namespace
