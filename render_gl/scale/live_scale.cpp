// Changing the internal scale while the game runs without losing what VRAM holds: the
// surface is reduced to a native copy, re-created at the new scale and re-seeded from it,
// and the display and drawing areas are carried over at full quality. Serves dynamic
// resolution (the host steps to the level its controller picks) and the live resolution
// setting.
#include "render_gl/scale/live_scale.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "platform/platform.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/postfx/frame_blend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/gl_swap_parts.h"
#include "render_gl/context/gl_window.h"
#include "render_gl/draw/mask_stencils.h"
#include "render_gl/passes/pass_generations.h"
#include "render_gl/draw/pgxp_depth.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/thread/render_thread.h"
#include "render_gl/thread/rt_backend.h"
#include "render_gl/thread/rt_executor.h"
#include "render_gl/vram/vram_coherence.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

namespace {

// Upper bound of the live setting only, before the GPU limit and the budget lower it. Steps are
// bounded by s_ceiling instead.
constexpr int kMaxLevel = 32;

// ---- Module state

bool s_on = false;
// Highest level a step may reach. It becomes non-zero only once dyn_resources has succeeded, so a
// positive value also means that the step programs and the native copy exist; at 0 dyn_apply
// refuses.
int s_ceiling = 0;
// Level waiting for the argument-free dyn_apply, 0 for none. It is set by a request and also by a
// step that met an open pass.
int s_pending = 0;
// Level last sent through the ring. It filters out repeats and stands in for the current level
// when the statistics are read while the render thread is at work.
int s_last_recorded = 0;

// Program names with their uniform locations. A location of -1 is ignored by glUniform calls, so a
// uniform that was not found does no harm.
struct StepPrograms {
    GLuint down = 0, up = 0, rescale = 0;
    GLint down_hr = -1, down_s = -1;
    GLint up_src = -1, up_s = -1;
    GLint re_src = -1, re_old = -1, re_new = -1, re_off = -1, re_src_off = -1;
};
StepPrograms s_prog;
// VRAM at 1x, 1024x512 texels. It is made once and reused, so a step need not allocate it.
GLuint s_native_copy_tex = 0, s_native_copy_fbo = 0;

// Filled by operation 36 while the render thread applies a recorded step.
struct ApplyState {
    // True only inside dyn_exec_recorded. It tells areas_to_keep that the fields below hold the
    // display as it was when the step was recorded.
    bool recorded = false;
    int display_disabled = 0;
    int x = 0, y = 0, w = 0, h = 0;
};
ApplyState s_apply;


// The statistics are read on the emulator thread while the render thread applies steps.
std::atomic<uint8_t> s_stats_lock{0};
// Touched only between stats_lock and stats_unlock, so a reader copies one consistent set of
// values.
DynresStats s_stats{};

// Spins until the previous value was 0; the acquire pairs with the release in stats_unlock. The
// lock is not recursive: taking it twice on one thread would spin for ever. Keep the work done
// under it to a few assignments.
void stats_lock() {
    while (s_stats_lock.exchange(1, std::memory_order_acquire) != 0) {
    }
}
void stats_unlock() { s_stats_lock.store(0, std::memory_order_release); }

// Independent counters with relaxed ordering: no update is lost, but a snapshot of several entries
// may mix slightly different moments.
std::atomic<uint64_t> s_ledger[DYNRES_LEDGER_SIZE];

// The presented row range of each wide slot, kept while a ceiling exists.
struct WideRows {
    int first = 0, end = 0;
};
// Rows are native and half-open. An entry with end <= first is empty, and carry_wide then carries
// all 512 rows.
WideRows s_wide_rows[kWideSlots];
// Can be larger than the slot's own scale: a surface made at 8x that is kept for a step to 4x
// still reads 8 here, which shows that a later 6x would fit.
int s_wide_alloc[kWideSlots]; // the scale each slot's surface was allocated at

// ---- Programs

constexpr const char* kVertex = R"(#version 330 core
void main() {
    vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The top-left sample of each native pixel.
constexpr const char* kDown = R"(#version 330 core
uniform sampler2D u_hr;
uniform int u_s;
out vec4 frag;
void main() { frag = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_s, 0); }
)";

// Each native pixel repeated over its block.
constexpr const char* kUp = R"(#version 330 core
uniform sampler2D u_src;
uniform int u_s;
out vec4 frag;
void main() { frag = texelFetch(u_src, ivec2(gl_FragCoord.xy) / u_s, 0); }
)";

// Each sub-pixel at the new scale takes the matching sub-pixel of the same native pixel at
// the old scale.
constexpr const char* kRescale = R"(#version 330 core
uniform sampler2D u_src;
uniform int u_old;
uniform int u_new;
uniform ivec2 u_off;
uniform ivec2 u_src_off;
out vec4 frag;
void main() {
    ivec2 d = ivec2(gl_FragCoord.xy) - u_off;
    ivec2 b = d / u_new;
    ivec2 r = d - b * u_new;
    frag = texelFetch(u_src, u_src_off + b * u_old + (r * u_old) / u_new, 0);
}
)";

// A program that already exists is kept, so the call can be repeated and only builds what is
// absent.
bool build_one(GLuint* program, const char* fragment) {
    if (*program) return true;
    *program = build_program_ex(kVertex, fragment, 0);
    return *program != 0;
}

// The function pointers are tested first, so this can run when the GL entry points were not
// loaded; the names are reset either way.
void delete_resources() {
    if (gl.DeleteProgram) {
        for (GLuint* p : {&s_prog.down, &s_prog.up, &s_prog.rescale})
            if (*p) gl.DeleteProgram(*p);
    }
    s_prog = StepPrograms{};
    if (gl.DeleteTextures) {
        delete_fbo(s_native_copy_fbo);
        delete_tex(s_native_copy_tex);
    }
    s_native_copy_fbo = s_native_copy_tex = 0;
}

// Can be called again at no great cost: finished programs and a finished copy are reused. After a
// failure the programs already built stay for the next attempt. Success is what allows s_ceiling
// to be set.
bool dyn_resources() {
    if (!build_one(&s_prog.down, kDown) || !build_one(&s_prog.up, kUp) || !build_one(&s_prog.rescale, kRescale))
        return false;
    s_prog.down_hr = gl.GetUniformLocation(s_prog.down, "u_hr");
    s_prog.down_s = gl.GetUniformLocation(s_prog.down, "u_s");
    s_prog.up_src = gl.GetUniformLocation(s_prog.up, "u_src");
    s_prog.up_s = gl.GetUniformLocation(s_prog.up, "u_s");
    s_prog.re_src = gl.GetUniformLocation(s_prog.rescale, "u_src");
    s_prog.re_old = gl.GetUniformLocation(s_prog.rescale, "u_old");
    s_prog.re_new = gl.GetUniformLocation(s_prog.rescale, "u_new");
    s_prog.re_off = gl.GetUniformLocation(s_prog.rescale, "u_off");
    s_prog.re_src_off = gl.GetUniformLocation(s_prog.rescale, "u_src_off");
    if (s_native_copy_tex && s_native_copy_fbo) return true;
    s_native_copy_tex = make_tex(GL_RGBA8, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE);
    if (!s_native_copy_tex) return false;
    // make_fbo prints "vavadadiz: GL FBO incomplete (0x%X)" and deletes the framebuffer.
    if (!make_fbo(&s_native_copy_fbo, s_native_copy_tex, 0)) {
        delete_tex(s_native_copy_tex);
        s_native_copy_fbo = s_native_copy_tex = 0;
        return false;
    }
    // glClear obeys the scissor test and the colour mask, so both are opened first to make the
    // zeros reach every texel.
    gl.BindFramebuffer(GL_FRAMEBUFFER, s_native_copy_fbo);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

// Full-surface draws: nothing but the colour of every covered texel.
void plain_draw_state(GLuint fbo, int x, int y, int w, int h) {
    // Sets state without restoring it, so later drawing has to set its own. The viewport alone
    // confines the draw to its rectangle, because the triangle is clipped to it and the scissor is
    // off.
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.Viewport(x, y, w, h);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_STENCIL_TEST);
    gl.Disable(GL_DEPTH_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ActiveTexture(GL_TEXTURE0);
}

// The vertex shader makes the corners (-1,-1), (3,-1) and (-1,3) from gl_VertexID, one triangle
// that covers the whole viewport. There are no vertex attributes, but a core profile still needs a
// vertex array bound. Program, uniforms and texture must be set before the call.
void draw_triangle_and_unbind() {
    gl.BindVertexArray(s_vao_empty);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The destination rectangle is in native pixels, while sx and sy are texels of the source at the
// old scale. Going from 2 to 3, sub-pixels 0, 1, 2 read old sub-pixels 0, 0, 1; going from 4 to 2,
// sub-pixels 0, 1 read 0, 2. The source must not be the texture attached to dst_fbo, since GL
// leaves reading and writing the same texels undefined.
void dyn_rescale_rect(GLuint src, int sx, int sy, int old_scale, GLuint dst_fbo, int x, int y, int w, int h,
                      int new_scale) {
    plain_draw_state(dst_fbo, new_scale * x, new_scale * y, new_scale * w, new_scale * h);
    gl.UseProgram(s_prog.rescale);
    gl.BindTexture(GL_TEXTURE_2D, src);
    gl.Uniform1i(s_prog.re_src, 0);
    gl.Uniform1i(s_prog.re_old, old_scale);
    gl.Uniform1i(s_prog.re_new, new_scale);
    gl.Uniform2i(s_prog.re_off, new_scale * x, new_scale * y);
    gl.Uniform2i(s_prog.re_src_off, sx, sy);
    draw_triangle_and_unbind();
}

bool timing_on() { return switches::kDynresTiming.get(); }

// A frequency of 0 gives 0.0 instead of a division by zero.
double ms_since(uint64_t t0) {
    const uint64_t f = platform::perf_frequency();
    const uint64_t t1 = platform::perf_counter();
    return f ? static_cast<double>(t1 - t0) * 1000.0 / static_cast<double>(f) : 0.0;
}

void count_refused() {
    stats_lock();
    ++s_stats.refused;
    stats_unlock();
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Parts outside the 1024x512 area are cut off, not wrapped: x = 1000 with w = 320 leaves 24
// columns. A rectangle wholly outside ends with a width or height of 0 or less and is rejected.
bool clip_to_vram(Rect* r) {
    const int x0 = std::max(r->x, 0), y0 = std::max(r->y, 0);
    const int x1 = std::min(r->x + r->w, 1024), y1 = std::min(r->y + r->h, 512);
    *r = Rect{x0, y0, x1 - x0, y1 - y0};
    return r->w > 0 && r->h > 0;
}

// Edges may touch, so two equal rectangles contain each other.
bool contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// The display and drawing areas, kept at full quality across the step.
int areas_to_keep(int old_scale, Rect out[2]) {
    bool have_display = false;
    Rect display;
    // On the render thread the display comes from the recorded words, because the emulator thread
    // may have moved its own display state on since then. Elsewhere the state is asked for
    // directly.
    if (rt_is_render_thread()) {
        if (s_apply.recorded && !s_apply.display_disabled && s_apply.w > 0 && s_apply.h > 0) {
            display = Rect{s_apply.x, s_apply.y, s_apply.w, s_apply.h};
            have_display = true;
        }
    } else {
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        if (!info.disabled && info.width > 0 && info.height > 0) {
            display = Rect{static_cast<int>(info.vram_x), static_cast<int>(info.vram_y), static_cast<int>(info.width),
                           static_cast<int>(info.height)};
            have_display = true;
        }
    }
    if (have_display) have_display = clip_to_vram(&display);
    bool have_area = false;
    Rect area;
    // The corners are inclusive, hence the + 1 below: 0 to 319 is 320 columns. A reversed pair
    // means that there is no drawing area.
    if (s_draw.area_x1 >= s_draw.area_x0 && s_draw.area_y1 >= s_draw.area_y0) {
        area = Rect{s_draw.area_x0, s_draw.area_y0, s_draw.area_x1 - s_draw.area_x0 + 1,
                    s_draw.area_y1 - s_draw.area_y0 + 1};
        // An area inside the display is left out, as the display's pixels already carry it.
        have_area = clip_to_vram(&area) && !(have_display && contains(display, area));
    }
    Rect list[2];
    int n = 0;
    if (have_display) list[n++] = display;
    if (have_area) list[n++] = area;
    const int limit = s_gpu_max_dim;
    int kept = 0;
    if (n > 0 && limit > 0 && (list[0].w * old_scale > limit || list[0].h * old_scale > limit)) {
        // The display does not fit: the drawing area takes its place.
        list[0] = list[1];
        n -= 1;
    }
    for (int i = 0; i < n; ++i) {
        // The two areas lie side by side in one scratch texture, so widths add up and the taller
        // height counts. Two 640-wide areas at 8x need 10240 texels; with a limit of 8192 only the
        // first is kept.
        if (i == 1 && limit > 0 &&
            ((list[0].w + list[1].w) * old_scale > limit || std::max(list[0].h, list[1].h) * old_scale > limit))
            break;
        out[kept++] = list[i];
    }
    return kept;
}

// Builds a second surface while the current one stays untouched, so a failure costs nothing but
// the attempt. On success the three names belong to the caller; on failure whatever was created is
// deleted again.
bool alloc_hr(int scale, GLuint* tex, GLuint* rb, GLuint* fbo) {
    drain_gl_errors();
    const int w = 1024 * scale, h = 512 * scale;
    if (s_gpu_max_dim > 0 && w > s_gpu_max_dim) return false;
    *tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    gl.GenRenderbuffers(1, rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, *rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    if (gl.GetError() == GL_NO_ERROR && *tex && *rb && make_fbo(fbo, *tex, *rb)) {
        // New renderbuffer storage has undefined contents, and the write masks limit glClear, so
        // they are opened first. Colour is not cleared because reseed_from_native writes every
        // texel of it.
        gl.BindFramebuffer(GL_FRAMEBUFFER, *fbo);
        gl.Disable(GL_SCISSOR_TEST);
        gl.StencilMask(0xFF);
        gl.DepthMask(GL_TRUE);
        gl.ClearStencil(0);
        gl.ClearDepth(1.0);
        gl.Clear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }
    delete_tex(*tex);
    if (*rb) gl.DeleteRenderbuffers(1, rb);
    *rb = 0;
    *fbo = 0;
    return false;
}

struct Phases {
    uint64_t t0 = 0;
    bool finish = false;
    // With timing on, glFinish waits for the GPU, so each phase is charged with its own work. With
    // timing off nothing waits, and the times cover little more than issuing the commands.
    void end() {
        if (finish) gl.Finish();
    }
};

// A wide slot whose larger surface is kept: its rows are rescaled where they are, 64 native
// rows at a time through the scratch, in the order that never overwrites rows still unread.
bool rescale_wide_in_place(WideSlot& slot, int from, int target, int W, int M, bool margins_only, int first,
                           int end) {
    // This fails before any row has been touched; the caller then frees the slot.
    if (!stage_tex_grow(&s_hr_copy_scratch, &s_hr_copy_scratch_fbo, &s_hr_copy_scratch_w, &s_hr_copy_scratch_h,
                        W * from, 64 * from, "copy/stencil scratch", &s_hr_copy_scratch_refused))
        return false;
    // Rounds up: rows 0 to 240 make 4 bands, the last with 48 rows.
    const int bands = (end - first + 63) / 64;
    for (int k = 0; k < bands; ++k) {
        // Growing from 2 to 4, rows 64 to 127 move from texel rows 128-255 to 256-511, on top of
        // the source of the two bands after them. Starting at the last band means those were
        // already read. Shrinking moves rows the other way and so starts at the first band.
        const int band = target < from ? k : bands - 1 - k;
        const int y = first + 64 * band;
        const int h = std::min(64, end - y);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, slot.fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hr_copy_scratch_fbo);
        gl.Disable(GL_SCISSOR_TEST);
        // Source and destination have the same size, so this is an exact copy. It takes the band
        // out of the slot's texture before the draws below write to that texture.
        gl.BlitFramebuffer(0, y * from, W * from, (y + h) * from, 0, 0, W * from, h * from, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        if (margins_only) {
            dyn_rescale_rect(s_hr_copy_scratch, 0, 0, from, slot.fbo, 0, y, M, h, target);
            dyn_rescale_rect(s_hr_copy_scratch, (W - M) * from, 0, from, slot.fbo, W - M, y, M, h, target);
        } else {
            dyn_rescale_rect(s_hr_copy_scratch, 0, 0, from, slot.fbo, 0, y, W, h, target);
        }
    }
    return true;
}

// Clears the configured target if it is this slot's framebuffer, so that no draw goes to a deleted
// name.
void free_wide_slot(WideSlot& slot) {
    // Made again when its display buffer is next targeted.
    if (s_wide_cfg.target_fbo == slot.fbo) s_wide_cfg.target_fbo = 0;
    delete_fbo(slot.fbo);
    delete_tex(slot.tex);
    if (slot.rb) gl.DeleteRenderbuffers(1, &slot.rb);
    slot = WideSlot{};
    slot.scale = 0;
}

// Each slot ends in one of three ways: a new surface at the target scale, its old and large enough
// surface rescaled in place, or freed when neither works. A freed slot loses its picture but does
// not stop the step.
void carry_wide(int old_scale, int target) {
    const int W = s_wide_cfg.width, M = s_wide_cfg.margin;
    if (W <= 0) return;
    // The wide fast path blits the centre from VRAM again: only the margins need carrying.
    const bool margins_only = M > 0 && wide_fast_applies();
    for (int i = 0; i < kWideSlots; ++i) {
        WideSlot& slot = s_wide[i];
        if (!slot.fbo) continue;
        // A slot may carry a scale of its own; only without one is the old VRAM scale used to read
        // it.
        const int from = slot.scale > 0 ? slot.scale : old_scale;
        int first = s_wide_rows[i].first, end = s_wide_rows[i].end;
        if (end <= first) first = 0, end = 512;
        GLuint tex = 0, rb = 0, fbo = 0;
        if (wide_alloc_surface(target, &tex, &rb, &fbo)) {
            if (margins_only) {
                dyn_rescale_rect(slot.tex, 0, from * first, from, fbo, 0, first, M, end - first, target);
                dyn_rescale_rect(slot.tex, from * (W - M), from * first, from, fbo, W - M, first, M, end - first,
                                 target);
            } else {
                dyn_rescale_rect(slot.tex, 0, from * first, from, fbo, 0, first, W, end - first, target);
            }
            // Compared before slot.fbo is replaced, so that drawing aimed at the old framebuffer
            // follows to the new one.
            if (s_wide_cfg.target_fbo == slot.fbo) s_wide_cfg.target_fbo = fbo;
            delete_fbo(slot.fbo);
            delete_tex(slot.tex);
            if (slot.rb) gl.DeleteRenderbuffers(1, &slot.rb);
            slot.fbo = fbo;
            slot.tex = tex;
            slot.rb = rb;
            slot.scale = target;
            s_wide_alloc[i] = target;
            stats_lock();
            ++s_stats.wide_reallocs;
            stats_unlock();
        } else if (s_wide_alloc[i] < target ||
                   !rescale_wide_in_place(slot, from, target, W, M, margins_only, first, end)) {
            // Reached when the kept surface is too small for the target or the scratch could not
            // grow.
            free_wide_slot(slot);
            s_wide_alloc[i] = 0;
            continue;
        } else {
            slot.scale = target;
        }
        slot.x0 = 0;
        slot.y0 = 0;
        slot.x1 = W;
        slot.y1 = 512;
    }
}

} // namespace

// ---- Applying a step

namespace {

// At scale 4, native pixel (10, 5) is read from texel (40, 20). This must run before
// swap_in_surface, which may delete s_hr_tex.
void copy_to_native(int old) {
    plain_draw_state(s_native_copy_fbo, 0, 0, 1024, 512);
    gl.UseProgram(s_prog.down);
    gl.BindTexture(GL_TEXTURE_2D, s_hr_tex);
    gl.Uniform1i(s_prog.down_hr, 0);
    gl.Uniform1i(s_prog.down_s, old);
    draw_triangle_and_unbind();
}

// Areas kept at full quality go side by side into the scratch at the old scale; none when it cannot grow.
int save_kept_areas(int old, Rect areas[2], int scratch_x[2]) {
    // scratch_x receives where each area starts, in texels at the old scale: after a 320-wide
    // display at 4x the second area starts at 1280. The caller needs these offsets to bring the
    // areas back.
    int kept = areas_to_keep(old, areas);
    if (kept > 0) {
        const int total_w = kept == 2 ? areas[0].w + areas[1].w : areas[0].w;
        const int max_h = kept == 2 ? std::max(areas[0].h, areas[1].h) : areas[0].h;
        if (stage_tex_grow(&s_hr_copy_scratch, &s_hr_copy_scratch_fbo, &s_hr_copy_scratch_w, &s_hr_copy_scratch_h,
                           total_w * old, max_h * old, "copy/stencil scratch", &s_hr_copy_scratch_refused)) {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hr_copy_scratch_fbo);
            gl.Disable(GL_SCISSOR_TEST);
            int x = 0;
            for (int i = 0; i < kept; ++i) {
                const Rect& r = areas[i];
                scratch_x[i] = x;
                gl.BlitFramebuffer(r.x * old, r.y * old, (r.x + r.w) * old, (r.y + r.h) * old, x, 0, x + r.w * old,
                                   r.h * old, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                x += r.w * old;
            }
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        } else {
            // The step still goes on; these areas then come back from the 1x copy like the rest of
            // VRAM, with less detail.
            kept = 0;
        }
    }
    return kept;
}

// Re-allocation, or the surface kept when it is already large enough; false when neither.
bool swap_in_surface(int old, int target, bool& reallocated) {
    // The new surface is complete before the old one is deleted, so for a moment both take up
    // memory. If allocation fails, a surface already as large as the target needs is kept and only
    // part of it is used: one made for 8x can serve 4x.
    GLuint tex = 0, rb = 0, fbo = 0;
    if (alloc_hr(target, &tex, &rb, &fbo)) {
        delete_fbo(s_hr_fbo);
        delete_tex(s_hr_tex);
        if (s_hr_rb) gl.DeleteRenderbuffers(1, &s_hr_rb);
        s_hr_fbo = fbo;
        s_hr_tex = tex;
        s_hr_rb = rb;
        s_surface_scale_allocated = target;
        reallocated = true;
        pgxp_depth_surface_lost();
    } else if (s_surface_scale_allocated < target) {
        count_refused();
        std::printf("vavadadiz: dynamic resolution %dx -> %dx refused (the surface could not be allocated)\n", old,
                    target);
        std::fflush(stdout);
        // Up to here the old surface and s_vram_scale are unchanged, so drawing can continue at
        // the old scale.
        return false;
    }
    return true;
}

// Overwrites the whole used surface, so it must come before the kept areas are drawn back on top.
void reseed_from_native(int target) {
    plain_draw_state(s_hr_fbo, 0, 0, 1024 * target, 512 * target);
    gl.UseProgram(s_prog.up);
    gl.BindTexture(GL_TEXTURE_2D, s_native_copy_tex);
    gl.Uniform1i(s_prog.up_src, 0);
    gl.Uniform1i(s_prog.up_s, target);
    draw_triangle_and_unbind();
}

// The scratch never exceeds what the new scale needs.
void fit_scratch(int target) {
    // These are the sizes scratch_width_for and scratch_height_for give. The scratch is only made
    // smaller here, never larger. A failed attempt records size 0, so the sizes do not describe a
    // texture that is gone.
    const int sw = std::min(1024 * target, 2048), sh = std::min(512 * target, 2048);
    if (s_scratch_w > sw || s_scratch_h > sh) {
        delete_fbo(s_scratch_fbo);
        delete_tex(s_scratch_tex);
        drain_gl_errors();
        s_scratch_tex = make_tex(GL_RGBA8, sw, sh, GL_RGBA, GL_UNSIGNED_BYTE);
        if (gl.GetError() != GL_NO_ERROR) delete_tex(s_scratch_tex);
        if (s_scratch_tex && !make_fbo(&s_scratch_fbo, s_scratch_tex, 0)) delete_tex(s_scratch_tex);
        s_scratch_w = s_scratch_tex ? sw : 0;
        s_scratch_h = s_scratch_tex ? sh : 0;
    }
}

// Everything that held pictures at the old scale.
void forget_old_scale(int target) {
    // Runs last in a step, because the copies before it still read at the old scale. From here on
    // new drawing uses the target.
    s_scale = s_vram_scale = target;
    // A step applied here must not make a later recording of the old level look like a repeat;
    // on the render thread the recorded level is the emulator thread's.
    if (!rt_is_render_thread()) s_last_recorded = target;
    s_shift_vram = s_shift_display = gl_shift_for_scale(target);
    set_draw_program_shift(s_shift_vram);
    // Stencil contents belong to the old surface, so all of VRAM (inclusive corners 0,0 to
    // 1023,511) is marked stale. The rebuild happens at once only while the mask test is on.
    s_stencil_valid = false;
    s_main_stencil_stale = MainStencilStale{true, 0, 0, 1023, 511};
    if (s_draw.check_mask) rebuild_mask_stencils();
    pass_gen_invalidate_all();
    interp_drop_captures();
    present_dirty_mark_all();
    s_present_cache_valid = false;
}

} // namespace

// Returns 1 when the scale is in force, including when it already was, and 0 when the step was
// refused, put off or failed. The order is fixed: finish queued work, copy VRAM to 1x, save the
// kept areas, swap the surface, seed it, restore the areas, carry the wide slots, then switch the
// scale variables.
int dyn_apply(int scale) {
    if (s_hiw_mode || s_cpu_auth_dual || s_ceiling <= 0 || !s_gl_ready || !gl_context_exists()) {
        count_refused();
        return 0;
    }
    const int target = std::clamp(scale, 1, s_ceiling);
    const int old = s_vram_scale;
    if (target == old) return 1;
    // The surface cannot be exchanged under an open pass. The level is kept in s_pending, so this
    // 0 means later, not lost.
    if (pass_open()) {
        s_pending = target;
        stats_lock();
        ++s_stats.deferred;
        stats_unlock();
        return 0;
    }
    Phases ph;
    ph.finish = timing_on();
    const uint64_t t_start = platform::perf_counter();

    // Drain.
    flush_batches(kSiteDynStep);
    flush_cpu_upload();
    hiw_flush_queue();
    pack_flush();
    ph.end();
    const double drain_ms = ms_since(t_start);
    const uint64_t t_copy = platform::perf_counter();

    // Native copy.
    copy_to_native(old);

    Rect areas[2];
    int scratch_x[2] = {0, 0};
    const int kept = save_kept_areas(old, areas, scratch_x);
    ph.end();
    const double copy_ms = ms_since(t_copy);
    const uint64_t t_seed = platform::perf_counter();

    bool reallocated = false;
    // swap_in_surface has already counted and printed the refusal.
    if (!swap_in_surface(old, target, reallocated)) return 0;

    // Re-seed the whole surface from the native copy.
    reseed_from_native(target);
    ph.end();
    const double seed_ms = ms_since(t_seed);
    const uint64_t t_rects = platform::perf_counter();

    // Areas back at the new scale.
    for (int i = 0; i < kept; ++i)
        dyn_rescale_rect(s_hr_copy_scratch, scratch_x[i], 0, old, s_hr_fbo, areas[i].x, areas[i].y, areas[i].w,
                         areas[i].h, target);
    ph.end();
    const double rects_ms = ms_since(t_rects);
    const uint64_t t_wide = platform::perf_counter();

    // Must follow the loop above: rescaling a wide slot in place reuses s_hr_copy_scratch and
    // would overwrite the saved areas.
    carry_wide(old, target);
    fit_scratch(target);
    ph.end();
    const double wide_ms = ms_since(t_wide);

    forget_old_scale(target);
    const double total_ms = ms_since(t_start);

    stats_lock();
    ++s_stats.steps;
    if (reallocated) ++s_stats.hr_reallocs;
    s_stats.last_from = old;
    s_stats.last_to = target;
    s_stats.last_ms = total_ms;
    s_stats.last_prep_ms = drain_ms;
    // Copy and seed are added up here, while the printed line shows them separately.
    s_stats.last_seed_ms = copy_ms + seed_ms;
    s_stats.last_rects_ms = rects_ms;
    s_stats.last_wide_ms = wide_ms;
    s_stats.areas_saved = kept;
    stats_unlock();

    if (ph.finish) {
        std::printf("vavadadiz: dynamic resolution %dx -> %dx in %.2f ms (drain %.2f, 1x+rects %.2f, reseed %.2f, "
                    "rects back %.2f, wide %.2f)\n",
                    old, target, total_ms, drain_ms, copy_ms, seed_ms, rects_ms, wide_ms);
        std::fflush(stdout);
    }
    return 1;
}

namespace {

// Sends the step through the ring when the render thread owns the context.
int dyn_record_step(int level) {
    // Returns 1 when the ring takes care of the step and 0 when the caller has to apply it itself.
    // With no render thread, or when the caller is that thread or holds it, there is nothing to
    // record.
    if (!rt_running() || rt_is_render_thread() || rt_held_by_caller()) return 0;
    if (gpu_display_is_depth24()) {
        gl_rth_acquire("depth24");
        return 0;
    }
    // Asking for the level already recorded succeeds without using ring space.
    if (level == s_last_recorded) return 1;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // The order is a contract with dyn_exec_recorded: level, disabled, x, y, width, height. The
    // display is captured now because the step runs later.
    const uint32_t words[6] = {static_cast<uint32_t>(level), info.disabled, info.vram_x, info.vram_y, info.width,
                               info.height};
    // The level is remembered only once the ring has accepted it; otherwise a retry would be
    // mistaken for a repeat.
    if (rth_rec_ints(kRtDynApply, 0, 6, words)) {
        s_last_recorded = level;
        return 1;
    }
    gl_rth_acquire("dyn_step");
    return 0;
}

} // namespace

// Drops the names without deleting anything in GL, unlike dyn_release_objects. Used on names that
// are still alive, it would leak them.
void dyn_forget_for_context() {
    s_prog = StepPrograms{};
    s_native_copy_tex = s_native_copy_fbo = 0;
    s_ceiling = 0;
    s_pending = 0;
    s_last_recorded = 0;
    for (WideRows& r : s_wide_rows) r = WideRows{};
    for (int& a : s_wide_alloc) a = 0;
    stats_lock();
    s_stats = DynresStats{}; // counts of this context's steps
    stats_unlock();
}

// Deletes through GL, so the context that owns the objects must be current. With the ceiling at 0
// later steps are refused.
void dyn_release_objects() {
    delete_resources();
    s_ceiling = 0;
    s_pending = 0;
}

// The scale in force at this point becomes the ceiling. At 1x there is no lower level to step to,
// so nothing is set up.
void dyn_context_ready() {
    if (!s_on || !gl_context_exists() || s_hiw_mode || s_cpu_auth_dual || s_vram_scale <= 1) return;
    const int v = s_vram_scale;
    if (dyn_resources()) {
        s_ceiling = v;
        s_last_recorded = v;
        std::printf("vavadadiz: GL dynamic resolution: levels 1x..%dx (surfaces allocated at the level, ceiling %dx)\n",
                    v, v);
    } else {
        std::printf("vavadadiz: GL dynamic resolution unavailable (step resources failed); the scale stays %dx\n", v);
    }
    std::fflush(stdout);
}

// A record with fewer than 6 words is ignored. s_apply is filled just for this call, so
// areas_to_keep cannot pick up an old display later.
void dyn_exec_recorded(const uint32_t* words, uint32_t count) {
    if (count < 6) return;
    s_apply = ApplyState{true, static_cast<int>(words[1]), static_cast<int>(words[2]), static_cast<int>(words[3]),
                         static_cast<int>(words[4]), static_cast<int>(words[5])};
    dyn_apply(static_cast<int>(words[0]));
    s_apply = ApplyState{};
}

// An index out of range is ignored, and nothing is counted while dynamic resolution is off.
void dynres_ledger_add(int index, uint64_t value) {
    if (index < 0 || index >= DYNRES_LEDGER_SIZE || !dynres_ledger_on()) return;
    s_ledger[index].fetch_add(value, std::memory_order_relaxed);
}

bool dynres_ledger_on() { return s_on; }

bool dyn_apply_pending() { return s_pending != 0; }

void dyn_apply() {
    const int level = s_pending;
    // Cleared before the step, because dyn_apply(level) may store the level again when a pass is
    // open. Clearing afterwards would lose that step.
    s_pending = 0;
    if (level) dyn_apply(level);
}

// Grows the slot's range to the union: 16-100 followed by 40-240 gives 16-240. An empty range, or
// an x without a slot, changes nothing.
void wide_slot_widen_rows(int x, int y0, int y1) {
    const int i = wide_slot_of_x(x);
    if (i < 0 || i >= kWideSlots || y1 <= y0) return;
    WideRows& r = s_wide_rows[i];
    if (r.end <= r.first) {
        r = WideRows{y0, y1};
    } else {
        r.first = std::min(r.first, y0);
        r.end = std::max(r.end, y1);
    }
}

// Takes the scale from the slot, which must therefore be filled in before this call.
void dyn_wide_slot_made(int slot) {
    if (slot < 0 || slot >= kWideSlots) return;
    s_wide_rows[slot] = WideRows{};
    s_wide_alloc[slot] = s_wide[slot].scale;
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

void gl_renderer_set_dynamic_resolution(int on) {
    gl_entry("set_dynamic_resolution");
    // Stored even without a context, as dyn_context_ready looks at it once there is one.
    s_on = on != 0;
    if (!gl_context_exists() || !s_gl_ready) return;
    if (s_on) {
        // Nothing to do when a ceiling already exists; below 2x there is no level to step down to.
        if (s_ceiling > 0 || s_hiw_mode || s_cpu_auth_dual || s_vram_scale < 2) return;
        if (dyn_resources()) {
            s_ceiling = s_vram_scale;
            s_last_recorded = s_vram_scale;
        }
    } else if (s_ceiling > 0) {
        // s_ceiling stays positive although the feature is off, since dyn_apply would refuse this
        // last step at 0.
        s_pending = s_ceiling; // the next present returns to full scale
        s_last_recorded = s_ceiling;
    }
}

int gl_renderer_dynamic_resolution_ceiling(void) { return s_gl_ready && s_on ? s_ceiling : 0; }

// A return of 1 means accepted, not applied. The level is clamped, so a request above the ceiling
// gives the ceiling.
int gl_renderer_request_internal_scale(int level) {
    if (s_ceiling <= 0 || !s_gl_ready) return 0;
    const int n = std::clamp(level, 1, s_ceiling);
    if (dyn_record_step(n)) return 1;
    // Asking for the scale already in force cancels a step that was still waiting.
    s_pending = n == s_vram_scale ? 0 : n;
    return 1;
}

int gl_renderer_step_internal_scale_now(int level) {
    if (s_ceiling <= 0 || !s_gl_ready) return 0;
    const int n = std::clamp(level, 1, s_ceiling);
    // The step is only in the ring at this point; the render thread may not have applied it yet.
    if (dyn_record_step(n)) return 1;
    // An older waiting request must not undo this step at a later present.
    s_pending = 0;
    return dyn_apply(n) && s_vram_scale == n ? 1 : 0;
}

int gl_renderer_internal_scale_live_capable(void) {
    return s_gl_ready && gl_context_exists() && !s_hiw_mode && !s_cpu_auth_dual ? 1 : 0;
}

// Returns the scale now in force, which may be lower than asked, or 0 when nothing changed. With a
// limit of 4096 a request for 8 becomes 4, and a budget of 40 MiB lowers it further to 3 (36 MiB).
int gl_renderer_set_internal_scale_live(int scale) {
    gl_entry("set_internal_scale_live");
    if (!gl_context_exists() || !s_gl_ready || s_hiw_mode || s_cpu_auth_dual || pass_open()) return 0;
    int n = std::clamp(scale, 1, kMaxLevel);
    if (n > 1) {
        while (n > 1 && s_gpu_max_dim > 0 && 1024 * n > s_gpu_max_dim) --n;
        while (n > 1 && s_vram_budget > 0 && static_cast<uint64_t>(n) * n * (uint64_t{4} << 20) > s_vram_budget) --n;
    }
    if (n < 2) n = 1;
    // Live changes also work with dynamic resolution off, so the step resources may have to be
    // built here first.
    if (s_ceiling <= 0) {
        if (!dyn_resources()) return 0;
        s_ceiling = s_vram_scale;
    }
    const int previous = s_ceiling;
    // Set before the step because dyn_apply clamps to the ceiling: going from 2x to 4x would
    // otherwise stay at 2x. The old value comes back if the step fails.
    s_ceiling = n;
    if (!dyn_apply(n) || s_vram_scale != n) {
        s_ceiling = previous;
        return 0;
    }
    s_pending = 0;
    s_last_recorded = n;
    // The next initialisation then starts from the same scale.
    s_scale_requested = n;
    s_ceiling = n;
    return n;
}

void gl_renderer_dynres_stats(DynresStats* out) {
    if (!out) return;
    stats_lock();
    *out = s_stats;
    stats_unlock();
    // While the render thread is at work, s_vram_scale changes there, so the last recorded level
    // is reported and pending reads 0.
    const bool off_thread = rt_running() && !rt_is_render_thread() && !rt_held_by_caller();
    out->level = !s_gl_ready ? 0 : (off_thread ? s_last_recorded : s_vram_scale);
    out->ceiling = gl_renderer_dynamic_resolution_ceiling();
    out->pending = off_thread ? 0 : s_pending;
}

// The caller's array must have room for DYNRES_LEDGER_SIZE values. Reading does not reset the
// counters.
void gl_renderer_host_ledger(uint64_t* out) {
    if (!out) return;
    for (int i = 0; i < DYNRES_LEDGER_SIZE; ++i) out[i] = s_ledger[i].load(std::memory_order_relaxed);
}

} // extern "C"
