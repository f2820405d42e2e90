// The batching layer's settings (applied to the draw programs at once when a context
// exists) and its diagnostics.
#include "render_gl/draw/gl_batch_settings.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_state.h"

namespace psx::gl {
namespace {

// Keeps the drawing options in one struct that the batching code reads through the batch_
// accessors and the debug server through the exported getters. A setter whose value reaches the
// shaders first flushes what was collected, then stores the value, then uploads the uniform;
// without a context it just stores. The counter functions at the end copy out totals kept in
// s_batch_counters and change none of them.
struct {
    int dithering = 1;
    bool accurate_blending = true;
    bool texture_lod = false;
    int anisotropy = 1;
    bool texture_window_batching = false;
} s_settings;

// The draw programs see the new value only after what was batched under the old one.
void flush_before_change() {
    // Batches go first because drawing one can add mirrored draws to the windows' queue, which the
    // second call then empties.
    flush_batches(kSiteSettings);
    hiw_flush_queue();
}

// Sets an integer uniform on a program, leaving the bound program as it was.
void set_program_int(GLuint program, const char* name, int value) {
    // A program of 0 has not been built, so there is nothing to set.
    if (!program) return;
    GLint bound = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &bound);
    // glUniform1i writes to the program in use, so this one is bound for the call and the caller's
    // is put back after it.
    gl.UseProgram(program);
    gl.Uniform1i(uniform_loc(program, name), value);
    gl.UseProgram(static_cast<GLuint>(bound));
}

// Uniform values belong to one program, so the flat and textured programs each need their own
// upload.
void dither_apply_uniforms() {
    set_program_int(s_prog_flat, "u_dither", s_settings.dithering);
    set_program_int(s_prog_tex, "u_dither", s_settings.dithering);
}

void accurate_apply_uniforms() {
    set_program_int(s_prog_flat, "u_accurate", s_settings.accurate_blending ? 1 : 0);
    set_program_int(s_prog_tex, "u_accurate", s_settings.accurate_blending ? 1 : 0);
}

} // namespace

int batch_dithering() { return s_settings.dithering; }
bool batch_accurate_blending() { return s_settings.accurate_blending; }
bool batch_texture_lod() { return s_settings.texture_lod; }
int batch_anisotropy() { return s_settings.anisotropy; }
bool batch_texture_window_batching() { return s_settings.texture_window_batching; }

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

void gl_renderer_set_dithering(int mode) {
    gl_entry("dithering");
    // Anything but 1 or 2 means off, so 3 and -1 both become 0. Normalising before the comparison
    // lets such a value return without a flush when dithering is already off.
    if (mode != 1 && mode != 2) mode = 0;
    if (mode == s_settings.dithering) return;
    // Must run before the store: primitives already collected are drawn with the old setting and
    // the old uniform.
    if (s_gl_ready) flush_before_change();
    s_settings.dithering = mode;
    if (s_gl_ready) dither_apply_uniforms();
}
int gl_renderer_dithering(void) { return s_settings.dithering; }

void gl_renderer_set_accurate_blending(int on) {
    gl_entry("accurate_blending");
    if (s_gl_ready) flush_before_change();
    s_settings.accurate_blending = on != 0;
    if (s_gl_ready) accurate_apply_uniforms();
}
int gl_renderer_accurate_blending(void) { return s_settings.accurate_blending ? 1 : 0; }

void gl_renderer_set_texture_lod(int on, int anisotropy) {
    gl_entry("texture_lod");
    // Keeps the stored value and the uniform within 1 to 16: 0 becomes 1 and 32 becomes 16.
    anisotropy = std::clamp(anisotropy, 1, 16);
    if (s_gl_ready) flush_before_change();
    s_settings.texture_lod = on != 0;
    s_settings.anisotropy = anisotropy;
    // Only the anisotropy is uploaded here; the on flag reaches drawing through batch_texture_lod.
    if (s_gl_ready) set_program_int(s_prog_tex, "u_aniso", anisotropy);
}
int gl_renderer_texture_lod(void) { return s_settings.texture_lod ? 1 : 0; }
int gl_renderer_anisotropy(void) { return s_settings.anisotropy; }

void gl_renderer_set_texture_window_batching(int on) {
    gl_entry("set_texture_window_batching");
    // No uniform depends on this one here, so it is stored without a flush.
    s_settings.texture_window_batching = on != 0;
}
int gl_renderer_get_texture_window_batching(void) { return s_settings.texture_window_batching ? 1 : 0; }
int gl_renderer_texture_window_batching(void) { return gl_renderer_get_texture_window_batching(); }

void gl_renderer_batch_diag(uint64_t* out9) {
    gl_entry("batch_diag");
    if (!out9) return;
    out9[0] = s_batch_counters.tex_flushes;
    // The reasons fill out9[1] to out9[8], so the caller must supply nine entries.
    for (int i = 0; i < 8; ++i) out9[1 + i] = s_batch_counters.break_reasons[i];
}

int gl_renderer_batch_sites(int flat, int* sites, uint64_t* counts, int capacity) {
    gl_entry("batch_sites");
    if (capacity <= 0) return 0;
    return batch_sites_copy(flat ? 1 : 0, sites, counts, capacity);
}

uint64_t gl_renderer_perf_prim_split(double* fraction) {
    gl_entry("perf_prim_split");
    const uint64_t marked = s_batch_counters.prims_marked;
    if (fraction)
        *fraction = marked ? static_cast<double>(s_batch_counters.tex_triangles) / static_cast<double>(marked) : 0.0;
    return marked;
}

void gl_renderer_scene_prim_counts(uint64_t* prims, uint64_t* textured_triangles) {
    gl_entry("scene_prim_counts");
    if (prims) *prims = s_batch_counters.prims_marked;
    if (textured_triangles) *textured_triangles = s_batch_counters.tex_triangles;
}

int gl_renderer_perf_aggregate(double* out18) {
    gl_entry("perf_aggregate");
    if (out18) std::memset(out18, 0, 18 * sizeof(double));
    return 0;
}

uint64_t gl_renderer_perf_ticks(void) { return psx::platform::perf_counter(); }
uint64_t gl_renderer_perf_frequency(void) { return psx::platform::perf_frequency(); }

} // extern "C"
