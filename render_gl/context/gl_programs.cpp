/*
 * Builds the renderer's shader programs and vertex arrays, looks up their uniform locations once
 * and keeps both in shared globals that drawing code reads. The build functions come first, then
 * init_draw_uniforms gives the programs their starting values, and delete_programs_and_arrays
 * undoes it all. The textured program exists in two forms: tex_nearest_begin and tex_nearest_end
 * swap s_prog_tex and g_tex_uniforms together and carry the uniform values across. Functions that
 * set uniforms put the caller's bound program back. All of it needs the context current and the gl
 * table loaded.
 */
#include "render_gl/context/gl_programs.h"

#include <utility>

#include <cstddef>
#include <initializer_list>

#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/gl_vertex_layouts.h"
#include "render_gl/context/shader_sources.h"

namespace psx::gl {

namespace {

// -1 is what GL returns for a uniform a program does not have, so these sets mean "no uniforms".
// Each list must have an entry for every field: one left out would not become -1, and 0 can be a
// real location.
constexpr FlatUniforms kNoFlat = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr TexUniforms kNoTex = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr CopyUniforms kNoCopy = {-1, -1, -1, -1, -1, -1, -1, -1};
constexpr PackUniforms kNoPack = {-1, -1, -1};
constexpr StencilUniforms kNoStencil = {-1, -1};
constexpr PresentUniforms kNoPresent = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr BlendUniforms kNoBlend = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Uniforms are set on the bound program; callers must find their own program still bound.
class KeepProgram {
  public:
    // Must be constructed before the first UseProgram of a scope, or it would remember the wrong
    // program.
    KeepProgram() { gl.GetIntegerv(GL_CURRENT_PROGRAM, &previous_); }
    ~KeepProgram() { gl.UseProgram(static_cast<GLuint>(previous_)); }
    // Not copyable, because a copy would restore the program a second time when it is destroyed.
    KeepProgram(const KeepProgram&) = delete;
    KeepProgram& operator=(const KeepProgram&) = delete;

  private:
    // 0 is a valid value to restore: it means that no program was bound.
    GLint previous_ = 0;
};

// Program 0 gives -1 without asking GL, which would raise an error for it. An optional program
// that failed to build thus gets a full set of -1 locations.
GLint at(GLuint program, const char* name) { return program ? gl.GetUniformLocation(program, name) : -1; }

// Writes to the currently bound program, so the caller binds the owner of the location first. A
// uniform that is absent, or that the linker dropped as unused, has location -1 and is skipped.
void set1i(GLint location, int value) {
    if (location >= 0) gl.Uniform1i(location, value);
}
void set1f(GLint location, float value) {
    if (location >= 0) gl.Uniform1f(location, value);
}

// DeleteProgram may be null even with a loaded table. The name is zeroed in any case, so the rest
// of the renderer sees the program as gone.
void delete_program(GLuint& program) {
    if (program && gl.DeleteProgram) gl.DeleteProgram(program);
    program = 0;
}
// The entry point is a required one, so the null check matters only while the table is empty,
// before a load or after gl_procs_clear.
void delete_array(GLuint& vao) {
    if (vao && gl.DeleteVertexArrays) gl.DeleteVertexArrays(1, &vao);
    vao = 0;
}
void delete_buffer(GLuint& vbo) {
    if (vbo && gl.DeleteBuffers) gl.DeleteBuffers(1, &vbo);
    vbo = 0;
}

// Records into the bound vertex array and ties the attribute to the buffer bound to
// GL_ARRAY_BUFFER at this moment, so both must be bound first, as make_array leaves them. With a
// buffer bound, GL takes the pointer argument as a byte offset into it, hence the cast.
void float_attribute(GLuint location, int components, GLsizei stride, std::size_t offset) {
    gl.EnableVertexAttribArray(location);
    gl.VertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
}

// Leaves the new array and buffer bound so that the float_attribute calls that follow apply to
// them. The buffer has no storage yet; it must be given data before a draw.
void make_array(GLuint* vao, GLuint* vbo) {
    gl.GenVertexArrays(1, vao);
    gl.BindVertexArray(*vao);
    gl.GenBuffers(1, vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, *vbo);
}

// The values fill the struct by position, so their order must match its field order. Two swapped
// names would still compile, as all are plain locations, and would send values to the wrong
// uniforms.
PresentUniforms present_uniforms(GLuint p) {
    return {at(p, "u_tex"),          at(p, "u_uv_rect"),           at(p, "u_tex_size"),
            at(p, "u_sharp_scale"),  at(p, "u_sharp"),             at(p, "u_gamma"),
            at(p, "u_chroma"),       at(p, "u_scanline"),          at(p, "u_scanline_strength"),
            at(p, "u_scanline_lines"), at(p, "u_scanline_scale")};
}

CopyUniforms copy_uniforms(GLuint program) {
    return {at(program, "u_shift"),   at(program, "u_src"),     at(program, "u_stp_pass"), at(program, "u_maskset"),
            at(program, "u_src_div"), at(program, "u_src_off"), at(program, "u_xoff"),     at(program, "u_xhalf")};
}

} // namespace

// These start at -1, so setting a uniform through them before the programs are built does nothing.
FlatUniforms g_flat_uniforms = kNoFlat;
TexUniforms g_tex_uniforms = kNoTex;
CopyUniforms g_copy_uniforms = kNoCopy;
CopyUniforms g_copy_wide_uniforms = kNoCopy;
PackUniforms g_pack_uniforms = kNoPack;
StencilUniforms g_stencil_uniforms = kNoStencil;
PresentUniforms g_present_uniforms = kNoPresent;
PresentUniforms g_present_plain_uniforms = kNoPresent;
BlendUniforms g_blend_uniforms = kNoBlend;

namespace {

// The whole textured program and the one without filters and replacements.
GLuint s_prog_tex_whole = 0, s_prog_tex_nearest = 0;
// Kept for each program separately, because the linker assigns locations and the same name may get
// a different one in each.
TexUniforms s_whole_uniforms = kNoTex, s_nearest_uniforms = kNoTex;

// Used for both forms of the textured program. A uniform the reduced one does not have comes back
// as -1 and is skipped when values are copied.
TexUniforms tex_uniforms(GLuint t) {
    return {at(t, "u_shift"),      at(t, "u_xoff"),     at(t, "u_xhalf"),    at(t, "u_xscale"),
            at(t, "u_xcenter"),    at(t, "u_zbias"),    at(t, "u_vram"),     at(t, "u_palette"),
            at(t, "u_hd_texture"), at(t, "u_semipass"), at(t, "u_semimode"), at(t, "u_maskset"),
            at(t, "u_aniso"),      at(t, "u_dither"),   at(t, "u_accurate"), at(t, "u_bcls")};
}

// Every value one program holds into the other; a uniform either left out is skipped.
void copy_tex_uniforms(GLuint from, const TexUniforms& f, GLuint to, const TexUniforms& t) {
    // The split into two lists follows the uniforms' types: Uniform1f on an int or sampler uniform
    // is a GL error and sets nothing. A new uniform must be added to the matching list, or its
    // value is lost at each switch.
    const GLint floats[][2] = {{f.shift, t.shift}, {f.xoff, t.xoff},       {f.xhalf, t.xhalf},
                               {f.xscale, t.xscale}, {f.xcenter, t.xcenter}, {f.zbias, t.zbias}};
    // The sampler units travel in this list too. The reduced program gets its units from here,
    // since build_draw_programs sets them only on the whole one.
    const GLint ints[][2] = {{f.vram, t.vram},         {f.palette, t.palette},   {f.hd_texture, t.hd_texture},
                             {f.semipass, t.semipass}, {f.semimode, t.semimode}, {f.maskset, t.maskset},
                             {f.aniso, t.aniso},       {f.dither, t.dither},     {f.accurate, t.accurate},
                             {f.bcls, t.bcls}};
    KeepProgram keep;
    // Only the destination has to be bound, because Uniform1f and Uniform1i write to the current
    // program while the GetUniform calls name theirs.
    gl.UseProgram(to);
    for (const auto& [src, dst] : floats) {
        if (src < 0 || dst < 0) continue;
        GLfloat value = 0;
        gl.GetUniformfv(from, src, &value);
        gl.Uniform1f(dst, value);
    }
    for (const auto& [src, dst] : ints) {
        if (src < 0 || dst < 0) continue;
        GLint value = 0;
        gl.GetUniformiv(from, src, &value);
        gl.Uniform1i(dst, value);
    }
}

} // namespace

// Makes the reduced program the current textured one, or returns false and leaves the whole one in
// place. It also refuses while the reduced one is already in, so a true result needs exactly one
// tex_nearest_end. The GL binding does not change: bind s_prog_tex again before drawing, and use
// the locations in g_tex_uniforms as they are after the call.
bool tex_nearest_begin() {
    if (!s_prog_tex_nearest || s_prog_tex != s_prog_tex_whole || !gl.GetUniformfv || !gl.GetUniformiv) return false;
    // Copied before the swap so that the first batch sees the current values, whichever uniforms
    // changed since the last switch.
    copy_tex_uniforms(s_prog_tex_whole, s_whole_uniforms, s_prog_tex_nearest, s_nearest_uniforms);
    s_prog_tex = s_prog_tex_nearest;
    g_tex_uniforms = s_nearest_uniforms;
    return true;
}

void tex_nearest_end() {
    // Does nothing unless the reduced program is in use. The second test covers the state after
    // deletion, when both names are 0 and therefore equal.
    if (s_prog_tex != s_prog_tex_nearest || !s_prog_tex_nearest) return;
    // Uniforms set between begin and end went to the reduced program only. Without this copy the
    // whole program would go on with the values from before the switch.
    copy_tex_uniforms(s_prog_tex_nearest, s_nearest_uniforms, s_prog_tex_whole, s_whole_uniforms);
    s_prog_tex = s_prog_tex_whole;
    g_tex_uniforms = s_whole_uniforms;
}

// On failure, a program that did build stays in its global with its locations still unset;
// delete_programs_and_arrays releases it.
bool build_present_programs() {
    s_prog_present = build_program_ex(shaders::kPresentVertex, shaders::kPresentFragment, 0);
    s_prog_blend = build_program_ex(shaders::kPresentVertex, shaders::kBlendFragment, 0);
    if (!s_prog_present || !s_prog_blend) return false;
    // A core context refuses to draw without a vertex array bound, even when the shader takes no
    // attributes. An array that already exists is kept.
    if (!s_present_vao) gl.GenVertexArrays(1, &s_present_vao);

    g_present_uniforms = present_uniforms(s_prog_present);
    // Optional: without it every picture is drawn with the whole program.
    s_prog_present_plain = build_program_ex(shaders::kPresentVertex, shaders::kPresentPlainFragment, 0);
    // If the plain program failed, its name is 0 and all these locations become -1.
    g_present_plain_uniforms = present_uniforms(s_prog_present_plain);
    const GLuint b = s_prog_blend;
    // Positional like present_uniforms, but in a different field order, so the two lists cannot be
    // swapped or shared.
    g_blend_uniforms = {
        at(b, "u_prev"),           at(b, "u_curr"),          at(b, "u_alpha"),    at(b, "u_blend_mode"),
        at(b, "u_gamma"),          at(b, "u_uv_rect"),       at(b, "u_scanline"), at(b, "u_scanline_strength"),
        at(b, "u_scanline_lines"), at(b, "u_scanline_scale")};
    return true;
}

// Compiles everything first and looks up locations only when all six needed programs exist. On
// false the ones that did link remain in their globals for delete_programs_and_arrays, and the
// uniform sets keep their previous values.
bool build_draw_programs() {
    s_prog_flat = build_program_ex(shaders::kFlatVertex, shaders::kFlatFragment, 0);
    // The only needed program here built with dual_source set: its fragment shader has a second
    // output for the blend factor.
    s_prog_tex = build_program_ex(shaders::kTexVertex, shaders::kTexFragment, 1);
    s_prog_copy = build_program_ex(shaders::kCopyVertex, shaders::kCopyFragment, 0);
    // Shares the fragment shader with the program above and differs in the vertex stage, so the
    // uniform names are the same but the locations need their own lookup.
    s_prog_copy_wide = build_program_ex(shaders::kCopyWideVertex, shaders::kCopyFragment, 0);
    s_prog_pack = build_program_ex(shaders::kFullscreenVertex, shaders::kPackFragment, 0);
    s_prog_stencil = build_program_ex(shaders::kFullscreenVertex, shaders::kStencilFragment, 0);
    if (!s_prog_flat || !s_prog_tex || !s_prog_copy || !s_prog_copy_wide || !s_prog_pack || !s_prog_stencil)
        return false;

    const GLuint f = s_prog_flat;
    g_flat_uniforms = {at(f, "u_shift"), at(f, "u_xoff"), at(f, "u_xhalf"), at(f, "u_xscale"), at(f, "u_xcenter"),
                       at(f, "u_zbias"), at(f, "u_bcls"), at(f, "u_badd"),  at(f, "u_dither"), at(f, "u_accurate")};
    g_tex_uniforms = tex_uniforms(s_prog_tex);
    // Remembered separately because s_prog_tex changes while the reduced program is in use;
    // tex_nearest_end needs the name and locations to go back to.
    s_prog_tex_whole = s_prog_tex;
    s_whole_uniforms = g_tex_uniforms;
    // Optional: without it every batch draws with the whole program.
    s_prog_tex_nearest = build_program_ex(shaders::kTexVertex, shaders::kTexFragmentNearest, 1);
    s_nearest_uniforms = tex_uniforms(s_prog_tex_nearest);
    g_copy_uniforms = copy_uniforms(s_prog_copy);
    g_copy_wide_uniforms = copy_uniforms(s_prog_copy_wide);
    g_pack_uniforms = {at(s_prog_pack, "u_hr"), at(s_prog_pack, "u_scale"), at(s_prog_pack, "u_off")};
    g_stencil_uniforms = {at(s_prog_stencil, "u_src"), at(s_prog_stencil, "u_off")};

    KeepProgram keep;
    // Sampler uniforms start at 0, so without these settings all three would read texture unit 0.
    // They are part of the program's state and need setting only once after linking.
    gl.UseProgram(s_prog_tex);
    set1i(g_tex_uniforms.vram, kUnitVram);
    set1i(g_tex_uniforms.palette, kUnitPalette);
    set1i(g_tex_uniforms.hd_texture, kUnitHdTexture);
    return true;
}

// Gives the whole textured, flat and copy programs their starting values. It reads s_vram_scale,
// so the scale must be settled before the call. A program that is not built is skipped. The
// reduced textured program is not written here; it receives these values by copy at the next
// tex_nearest_begin.
void init_draw_uniforms(int anisotropy, int accurate_blending, int dithering) {
    KeepProgram keep;
    const float shift = gl_shift_for_scale(s_vram_scale);
    if (s_prog_tex) {
        gl.UseProgram(s_prog_tex);
        // The locations belong to whichever program s_prog_tex names, so the pair is always used
        // together.
        const TexUniforms& u = g_tex_uniforms;
        set1i(u.aniso, anisotropy);
        set1i(u.accurate, accurate_blending);
        set1i(u.dither, dithering);
        set1f(u.xscale, 1.0f);
        set1f(u.xcenter, 0.0f);
        set1f(u.shift, shift);
        set1f(u.xoff, 0.0f);
        set1f(u.xhalf, 512.0f);
    }
    if (s_prog_flat) {
        gl.UseProgram(s_prog_flat);
        const FlatUniforms& u = g_flat_uniforms;
        set1i(u.accurate, accurate_blending);
        set1i(u.dither, dithering);
        set1f(u.xscale, 1.0f);
        set1f(u.xcenter, 0.0f);
        set1f(u.shift, shift);
        set1f(u.xoff, 0.0f);
        set1f(u.xhalf, 512.0f);
    }
    if (s_prog_copy) {
        gl.UseProgram(s_prog_copy);
        set1f(g_copy_uniforms.shift, shift);
    }
}

// Changes the shift alone and leaves the other uniforms as they are. During a tex_nearest_begin
// section the value goes to the reduced program, and tex_nearest_end carries it back to the whole
// one.
void set_draw_program_shift(float shift) {
    KeepProgram keep;
    // The pairs are read when the loop starts, so each program is matched with the location that
    // belongs to it at that moment.
    for (const auto& [program, location] : {std::pair{s_prog_tex, g_tex_uniforms.shift},
                                            std::pair{s_prog_flat, g_flat_uniforms.shift},
                                            std::pair{s_prog_copy, g_copy_uniforms.shift}}) {
        if (!program) continue;
        gl.UseProgram(program);
        set1f(location, shift);
    }
}

// Describes the vertex formats once, so that a draw only has to bind the array and fill its
// buffer. The locations used here must agree with the inputs of the vertex shaders, and the
// offsets with the vertex structs.
void make_vertex_arrays() {
    make_array(&s_vao_flat, &s_vbo_flat);
    float_attribute(0, 2, sizeof(FlatVertex), offsetof(FlatVertex, x));
    // Reads four floats in a row starting at r, so the members after r must follow it without
    // gaps.
    float_attribute(1, 4, sizeof(FlatVertex), offsetof(FlatVertex, r));

    make_array(&s_vao_tex, &s_vbo_tex);
    std::size_t offset = 0;
    // The attributes are taken as packed floats in location order, each starting where the last
    // one ended: if the first two sizes were 2 and 4, locations 0, 1 and 2 would start at bytes 0,
    // 8 and 24. A change to TexVertex therefore needs the same change in kTexAttribSizes, and in
    // this count if an attribute is added or removed.
    for (GLuint location = 0; location < 14; ++location) {
        float_attribute(location, kTexAttribSizes[location], sizeof(TexVertex), offset);
        offset += sizeof(float) * static_cast<std::size_t>(kTexAttribSizes[location]);
    }

    make_array(&s_vao_quad, &s_vbo_quad);
    float_attribute(0, 2, sizeof(QuadVertex), offsetof(QuadVertex, x));

    // Has no attributes; it can be bound for draws whose vertex shader needs no vertex input,
    // which a core context still refuses without an array.
    gl.GenVertexArrays(1, &s_vao_empty);
    // Unbound so that later attribute or buffer calls cannot alter the last array by accident.
    gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

// Returns the globals to their state before any build. Run it with the context current, before
// gl_procs_clear, and outside a tex_nearest_begin section, so that s_prog_tex names the whole
// program and the loop deletes that one. Calling it again is harmless, as all names are 0 by then.
void delete_programs_and_arrays() {
    for (GLuint* program : {&s_prog_flat, &s_prog_tex, &s_prog_copy, &s_prog_copy_wide, &s_prog_pack, &s_prog_stencil,
                            &s_prog_present, &s_prog_blend})
        delete_program(*program);
    delete_program(s_prog_tex_nearest);
    delete_program(s_prog_present_plain);
    g_present_plain_uniforms = kNoPresent;
    // Only a second copy of the name in s_prog_tex, which the loop above has deleted, so it is
    // zeroed without another delete.
    s_prog_tex_whole = 0;
    s_whole_uniforms = kNoTex;
    s_nearest_uniforms = kNoTex;
    for (GLuint* vao : {&s_vao_flat, &s_vao_tex, &s_vao_quad, &s_vao_empty, &s_present_vao}) delete_array(*vao);
    for (GLuint* vbo : {&s_vbo_flat, &s_vbo_tex, &s_vbo_quad}) delete_buffer(*vbo);
    // Old locations could match unrelated uniforms in programs built later; at -1, the setters
    // here skip them.
    g_flat_uniforms = kNoFlat;
    g_tex_uniforms = kNoTex;
    g_copy_uniforms = kNoCopy;
    g_copy_wide_uniforms = kNoCopy;
    g_pack_uniforms = kNoPack;
    g_stencil_uniforms = kNoStencil;
    g_present_uniforms = kNoPresent;
    g_blend_uniforms = kNoBlend;
}

} // namespace psx::gl
