// The draw, copy, pack, stencil, present and blend programs, their uniform locations and
// the vertex arrays that feed them.
#pragma once

#include <GL/glcorearb.h>

namespace psx::gl {

// Uniform locations, looked up once after linking; -1 until the program exists.
struct FlatUniforms {
    GLint shift, xoff, xhalf, xscale, xcenter, zbias, bcls, badd, dither, accurate;
};
struct TexUniforms {
    GLint shift, xoff, xhalf, xscale, xcenter, zbias;
    GLint vram, palette, hd_texture;
    GLint semipass, semimode, maskset, aniso, dither, accurate, bcls;
};
// s_prog_copy and s_prog_copy_wide (xoff and xhalf only on the wide one).
struct CopyUniforms {
    GLint shift, src, stp_pass, maskset, src_div, src_off, xoff, xhalf;
};
struct PackUniforms {
    GLint hr, scale, off;
};
struct StencilUniforms {
    GLint src, off;
};
struct PresentUniforms {
    GLint tex, uv_rect, tex_size, sharp_scale, sharp, gamma, chroma;
    GLint scanline, scanline_strength, scanline_lines, scanline_scale;
};
struct BlendUniforms {
    GLint prev, curr, alpha, blend_mode, gamma, uv_rect;
    GLint scanline, scanline_strength, scanline_lines, scanline_scale;
};

extern FlatUniforms g_flat_uniforms;
extern TexUniforms g_tex_uniforms;
extern CopyUniforms g_copy_uniforms;
extern CopyUniforms g_copy_wide_uniforms;
extern PackUniforms g_pack_uniforms;
extern StencilUniforms g_stencil_uniforms;
extern PresentUniforms g_present_uniforms;
extern PresentUniforms g_present_plain_uniforms;
extern BlendUniforms g_blend_uniforms;

// Texture units of the textured program's samplers.
inline constexpr int kUnitVram = 0;
inline constexpr int kUnitPalette = 1;
inline constexpr int kUnitHdTexture = 2;

// Builds s_prog_present and s_prog_blend, the present vertex array and their uniform
// locations, and s_prog_present_plain when it builds. False when either of the first two
// fails.
bool build_present_programs();
// Builds s_prog_flat, s_prog_tex (dual-source), s_prog_copy, s_prog_copy_wide, s_prog_pack
// and s_prog_stencil, looks their uniforms up and binds the textured program's samplers to
// their units. False when any fails.
bool build_draw_programs();
// Sets the draw programs' first values: anisotropy, accurate blending, dithering, no
// stretch, u_shift at s_vram_scale, the full-VRAM transform; keeps the bound program.
void init_draw_uniforms(int anisotropy, int accurate_blending, int dithering);
// u_shift on the flat, textured and copy programs (a new scale); keeps the bound program.
void set_draw_program_shift(float shift);
// While a textured batch draws only nearest, unreplaced texels: s_prog_tex and g_tex_uniforms
// name the textured program built without its filters and replacements, holding the
// uniform values of the whole one. False (nothing changed) without that program.
bool tex_nearest_begin();
// Back to the whole program, with the values the batch set.
void tex_nearest_end();
// s_vao_flat, s_vao_tex, s_vao_quad with their buffers, and s_vao_empty.
void make_vertex_arrays();
// Deletes every program, vertex array and buffer made above; harmless when none exists.
void delete_programs_and_arrays();

} // namespace psx::gl
