// The draw, copy, pack, stencil, present and blend programs, their uniform locations and
// the vertex arrays that feed them.
#pragma once

#include <GL/glcorearb.h>

namespace psx::gl {

// Builds s_prog_present and s_prog_blend, the present vertex array and their uniform
// locations. False when either program fails.
bool build_present_programs();
// Builds s_prog_flat, s_prog_tex (dual-source), s_prog_copy, s_prog_copy_wide, s_prog_pack
// and s_prog_stencil. False when any fails.
bool build_draw_programs();
// Looks up the draw programs' uniforms and sets their first values: anisotropy, accurate
// blending, dithering, no stretch, u_shift at s_vram_scale, the full-VRAM transform.
void init_draw_uniforms(int anisotropy, int accurate_blending, int dithering);
// s_vao_flat, s_vao_tex, s_vao_quad with their buffers, and s_vao_empty.
void make_vertex_arrays();
// Deletes every program, vertex array and buffer made above.
void delete_programs_and_arrays();

} // namespace psx::gl
